#!/usr/bin/env bash
# Installs the Debian packages the launcher, its tools and its tests need; with the argument
# "windows", only those that scripts/build-windows.sh needs.
# Safe to run again: apt-get skips what is already there. apt-get's own output goes to a log
# file; what went wrong, and what to do about it, is said in one line on standard error.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qtbase5-dev qtbase5-dev-tools libqt5svg5-dev libqt5svg5
    # httplib.h is compiled with the OpenSSL, zlib and Brotli support its pkg-config flags switch on
    libcpp-httplib-dev libssl-dev zlib1g-dev libbrotli-dev
    libxcb1-dev libfontconfig-dev  # the X11 platform layer: its own X connection; the font warm-up
    libxcb-damage0-dev  # bench: the first-frame grab waits for the window's first paint
    xvfb xauth  # xvfb-run, which makes its X authority file with xauth
    xdotool  # the end-to-end test of the binary types and clicks with it
    procps  # pkill: the demo ends the launcher under xvfb-run by its parent
    util-linux  # setpriv: tests run the launcher's file handling as an ordinary user
    fonts-dejavu-core  # the asset painter's font
    fonts-liberation2  # "Arial" with its own metrics, so server names measure as on Windows
    libbenchmark-dev
    clang libclang-rt-14-dev  # the fuzz targets: libFuzzer and its sanitizers
    libqt5gui5 libqt5svg5  # image plug-ins of the resources: jpeg, gif, ico; svg
    dpkg-dev file  # cpack -G DEB: dpkg-shlibdeps computes the dependencies, file finds the binaries
    appstream desktop-file-utils  # the install test validates the metainfo and the desktop file
    g++-mingw-w64-x86-64-posix  # cross-compiles the Win32 core, its stand-in and driver (with windres)
    wine wine64  # runs them: the test label wine
    qtwebengine5-dev  # the Flash emulator's web view (PLIMO_WITH_EMULATOR)
    npm  # the build fetches the emulator's package with npm ci
)
# The Windows build: Qt and OpenSSL from Debian's source packages, cross-built; the installer.
windows_packages=(
    build-essential cmake ninja-build perl patch xz-utils dpkg-dev
    g++-mingw-w64-x86-64-posix
    nsis
)
case ${1:-} in
'') packages+=("${windows_packages[@]}") ;;  # the tests of label windows run that build
windows) packages=("${windows_packages[@]}") ;;
*) echo "install-deps: the only argument is 'windows', not '$1'" >&2; exit 2 ;;
esac

say() { echo "install-deps: $*" >&2; }

# Read whole before it is searched: grep -q leaving early would end dpkg-query by SIGPIPE, which
# pipefail counts as a failed search.
provided=$(dpkg-query -W -f='${Provides}\n' 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
    # Another Node.js package that provides npm (and conflicts with Debian's) serves as well.
    [ "$p" = npm ] && grep -qE '(^|, )npm( |,|$)' <<< "$provided" && continue
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if ! command -v apt-get >/dev/null 2>&1; then
    say "no apt-get here, and these Debian packages are missing: ${missing[*]}; install them with this system's package manager"
    exit 1
fi
sudo=()
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
        say "installing the missing packages needs root and there is no sudo: run this script as root, or have root run: apt-get install ${missing[*]}"
        exit 1
    fi
    if ! sudo -v; then
        say "sudo did not let $(id -un) install packages: run this script as root, or have root run: apt-get install ${missing[*]}"
        exit 1
    fi
    sudo=(sudo)
fi

log=$(mktemp -t plimo-install-deps.XXXXXX.log)
echo "install-deps: installing ${missing[*]} (apt-get's output: $log)"
export DEBIAN_FRONTEND=noninteractive
if ! "${sudo[@]}" apt-get update -q >"$log" 2>&1; then
    say "apt-get update failed ($(grep -m1 '^E: ' "$log" || echo "see $log")): fix that and run this again"
    exit 1
fi
# Unreachable package servers are only a warning to apt-get update; the installation would then
# fail package by package.
if grep -q -e '^W: Failed to fetch' -e '^W: Some index files failed to download' -e '^Err:' "$log"; then
    say "the package lists could not be fetched (no network, or a package source that cannot be reached; details in $log): check the connection and the sources in /etc/apt/sources.list*, then run this again"
    exit 1
fi
if ! "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" >"$log" 2>&1; then
    say "apt-get could not install the packages ($(grep -m1 '^E: ' "$log" || echo "see $log")): fix that and run this again"
    exit 1
fi
rm -f "$log"

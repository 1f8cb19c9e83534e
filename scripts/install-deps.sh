#!/usr/bin/env bash
# Installs the Debian packages the launcher, its tools and its tests need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qtbase5-dev qtbase5-dev-tools libqt5svg5-dev libqt5svg5
    libcpp-httplib-dev libssl-dev zlib1g-dev
    libxcb1-dev libxcb-icccm4-dev
    xvfb xauth xdotool x11-utils
    procps  # pkill: the demo ends the launcher under xvfb-run by its parent
    fonts-dejavu-core
    fonts-liberation2  # "Arial" with its own metrics, so server names measure as on Windows
    libbenchmark-dev
    clang libclang-rt-14-dev  # the fuzz targets: libFuzzer and its sanitizers
    libqt5gui5 libqt5svg5  # image plug-ins of the resources: jpeg, gif, ico; svg
    g++-mingw-w64-x86-64-posix  # cross-compiles the Win32 core, its stand-in and driver (with windres)
    wine wine64  # runs them: the test label wine
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"

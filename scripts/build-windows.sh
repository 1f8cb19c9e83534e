#!/usr/bin/env bash
# Builds the launcher for 64-bit Windows and its installer, on Debian, from Debian's packages only.
#
# Qt 5.15 (qtbase, qtsvg) and OpenSSL come from Debian's source packages, fetched through apt
# with a sources list of this script's own (the system's package sources, as deb-src), and are
# cross-built with mingw-w64 once into a cache folder of this machine, keyed by their versions
# and this recipe; later runs reuse it. Then plimo-launcher.exe is cross-built against them, laid
# out as a folder that runs as it is, and packed by NSIS into PlimoLauncher-<version>-Setup.exe.
#
# Output: ${PLIMO_WINDOWS_BUILD_DIR:-build-windows}/ (deploy/, the installer, logs/ with one log
# per stage). The cache: ${PLIMO_MINGW_QT_CACHE:-${XDG_CACHE_HOME:-~/.cache}/plimo}. Jobs:
# PLIMO_JOBS (default: every core).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${PLIMO_WINDOWS_BUILD_DIR:-$root/build-windows}
mkdir -p "$out" && out=$(cd "$out" && pwd)
cache=${PLIMO_MINGW_QT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/plimo}
jobs=${PLIMO_JOBS:-$(nproc)}
logs=$out/logs
mkdir -p "$logs" "$cache"
cross=x86_64-w64-mingw32
started=$SECONDS

say() { echo "build-windows: $*"; }
# Runs one stage, in a subshell of its own (stages change folders), with its output in its own
# log; a failure names the stage and the log.
stage() {
    local name=$1 t0=$SECONDS
    shift
    say "$name ..."
    if ! ("$@") >"$logs/$name.log" 2>&1; then
        say "stage '$name' failed; its log: $logs/$name.log" >&2
        tail -n 25 "$logs/$name.log" | sed 's/^/    /' >&2
        exit 1
    fi
    say "$name done in $((SECONDS - t0)) s"
}

# --- Debian's source packages -------------------------------------------------------------
apt_dir=$cache/apt
apt_opts=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
          -o "Debug::NoLocking=1" -o "APT::Sandbox::User=root")
# (apt's download user could not write into the cache folder; these are lists and source
# archives that dpkg-source checks against their signed .dsc.)

# The system's own Debian sources (those of this release: its codename and codename-updates,
# -security and so on), each as a deb-src entry too; other archives rarely serve sources.
write_sources() {
    mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    local codename f
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    [ -n "$codename" ] || { echo "no VERSION_CODENAME in /etc/os-release"; return 1; }
    : >"$apt_dir/sources.list.d/plimo-src.list"
    : >"$apt_dir/sources.list.d/plimo-src.sources"
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        awk -v release="$codename" '
            $1 == "deb" {
                i = 2; if ($2 ~ /^\[/) while (i <= NF && $i !~ /\]$/) i++; if ($2 ~ /^\[/) i++
                if ($(i + 1) == release || index($(i + 1), release "-") == 1) { $1 = "deb-src"; print }
            }' "$f" >>"$apt_dir/sources.list.d/plimo-src.list"
    done
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        awk -v release="$codename" 'BEGIN { RS = ""; ORS = "\n\n" }
            /(^|\n)Types:[^\n]*deb/ && !/(^|\n)Enabled:[[:space:]]*no/ {
                if (!match($0, /(^|\n)Suites:[^\n]*/)) next
                n = split(substr($0, RSTART, RLENGTH), suites, /[[:space:]]+/); ours = 0
                for (j = 1; j <= n; j++) if (suites[j] == release || index(suites[j], release "-") == 1) ours = 1
                if (!ours) next
                sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f" \
            >>"$apt_dir/sources.list.d/plimo-src.sources"
    done
    if [ ! -s "$apt_dir/sources.list.d/plimo-src.list" ] && [ ! -s "$apt_dir/sources.list.d/plimo-src.sources" ]; then
        echo "no package sources of $codename in /etc/apt/sources.list*"
        return 1
    fi
    cat "$apt_dir/sources.list.d"/plimo-src.*
    # A source that serves no sources is not fatal: the packages may come from the others.
    apt-get "${apt_opts[@]}" update || echo "some package lists could not be fetched; going on with the others"
}

# The versions of a source package apt knows, newest first.
source_versions() {
    apt-cache "${apt_opts[@]}" showsrc "$1" | sed -n 's/^Version: //p' | sort -u |
        while read -r v; do echo "$v"; done | sort -r -V
}

# Downloads and unpacks the newest version of a source package that the archive serves (a
# mirror's newest can be missing for a while; the one before it serves as well).
fetch_source() {
    local pkg=$1 v
    for v in $(source_versions "$pkg"); do
        rm -rf "$src/$pkg" "$src/dl-$pkg"
        mkdir -p "$src/dl-$pkg"
        if (cd "$src/dl-$pkg" && apt-get "${apt_opts[@]}" source --download-only "$pkg=$v"); then
            echo "$v" >"$src/$pkg.version"
            return 0
        fi
        echo "$pkg $v could not be downloaded; trying the version before it"
    done
    echo "no version of $pkg could be downloaded"
    return 1
}

# --- the cross-built Qt and OpenSSL --------------------------------------------------------
# The mingw-w64 compilers with POSIX threads, under the names the Qt and OpenSSL builds call.
toolbin=$cache/toolbin
mkdir -p "$toolbin"
for tool in gcc g++ c++ cpp; do
    [ -x "/usr/bin/$cross-$tool-posix" ] && ln -sf "/usr/bin/$cross-$tool-posix" "$toolbin/$cross-$tool"
done

qt_features=(
    -xplatform win32-g++ -device-option CROSS_COMPILE=$cross-
    -opensource -confirm-license -release -shared -silent
    -nomake examples -nomake tests
    -qt-zlib -qt-libpng -qt-libjpeg -qt-pcre -qt-freetype -qt-harfbuzz -no-icu -no-fontconfig
    -no-opengl -no-dbus -no-feature-sql -no-feature-testlib -no-feature-concurrent
    -no-feature-xml -no-feature-printer
    # Nothing here needs Qt 5's bearer management (deprecated), its plug-in or the thread that
    # watches the network interfaces for it.
    -no-feature-bearermanagement
    # Debian's source has no src/3rdparty/wintab, which the tablet events need.
    -no-feature-tabletevent
    -openssl-linked -no-pkg-config
)
# Configuration files are read from OPENSSLDIR, and a path of the build machine would name a folder
# that any user of a Windows machine can create: the folder Windows protects, as OpenSSL's own
# default for Windows is.
openssl_options=(mingw64 shared no-tests "--openssldir=C:/Program Files/Common Files/SSL")
recipe_version=1

build_openssl() {
    rm -rf "$work/openssl"
    dpkg-source -x "$src/dl-openssl"/*.dsc "$work/openssl"
    cd "$work/openssl"
    ./Configure "${openssl_options[@]}" --cross-compile-prefix=$cross- \
        --prefix="$qtdir/openssl" --libdir=lib
    make -j"$jobs"
    make install_sw
}

build_qtbase() {
    rm -rf "$work/qtbase"
    dpkg-source -x --skip-patches "$src/dl-qtbase-opensource-src"/*.dsc "$work/qtbase"
    cd "$work/qtbase"
    # Debian's backports of upstream fixes (OpenSSL 3, the security fixes) apply to every
    # platform; the patches after them are about Debian's own build and are left out.
    local p
    sed -n '1,/^# Debian specific/p' debian/patches/series | grep -v -e '^#' -e '^[[:space:]]*$' |
        while read -r p; do
            echo "applying $p"
            patch -p1 --forward --quiet <"debian/patches/$p"
        done
    # A build folder beside the source: inside it, qmake's install rules lose their way.
    rm -rf "$work/qtbase-build"
    mkdir "$work/qtbase-build" && cd "$work/qtbase-build"
    # configure builds qmake with a plain make.
    MAKEFLAGS=-j$jobs "$work/qtbase/configure" -prefix "$qtdir/qt" "${qt_features[@]}" \
        -I "$qtdir/openssl/include" -L "$qtdir/openssl/lib" OPENSSL_LIBS="-lssl -lcrypto"
    make -j"$jobs"
    make install
}

build_qtsvg() {
    rm -rf "$work/qtsvg" "$work/qtsvg-build"
    dpkg-source -x "$src/dl-qtsvg-opensource-src"/*.dsc "$work/qtsvg"
    mkdir "$work/qtsvg-build" && cd "$work/qtsvg-build"
    "$qtdir/qt/bin/qmake" "$work/qtsvg"
    make -j"$jobs"
    make install
}

fetch_all() {
    write_sources
    local p
    for p in qtbase-opensource-src qtsvg-opensource-src openssl; do fetch_source "$p"; done
}

# --- main ----------------------------------------------------------------------------------
stage packages bash "$root/scripts/install-deps.sh" windows
src=$cache/sources
mkdir -p "$src"
stage sources fetch_all
qtbase_v=$(cat "$src/qtbase-opensource-src.version")
qtsvg_v=$(cat "$src/qtsvg-opensource-src.version")
openssl_v=$(cat "$src/openssl.version")
key=$(printf '%s\n' "recipe $recipe_version" "qtbase $qtbase_v" "qtsvg $qtsvg_v" "openssl $openssl_v" \
          "$($cross-g++-posix --version | head -n 1)" "${openssl_options[*]}" "${qt_features[*]}" | sha256sum | cut -c1-12)
qtdir=$cache/mingw-qt-$key
work=$cache/work-$key
say "Qt $qtbase_v, qtsvg $qtsvg_v, OpenSSL $openssl_v for mingw-w64: $qtdir"

export PATH=$toolbin:$PATH
exec 9>"$qtdir.lock"
flock 9
if [ -f "$qtdir/complete" ]; then
    say "reusing the cross-built Qt in $qtdir"
else
    rm -rf "$qtdir" "$work"
    mkdir -p "$qtdir" "$work"
    stage openssl build_openssl
    stage qtbase build_qtbase
    stage qtsvg build_qtsvg
    rm -rf "$work"
    printf 'qtbase %s\nqtsvg %s\nopenssl %s\n' "$qtbase_v" "$qtsvg_v" "$openssl_v" >"$qtdir/complete"
fi
exec 9>&-
# Where the Qt and OpenSSL of this build are, for programs built against the same ones.
echo "$qtdir" >"$out/mingw-qt-prefix.txt"

# --- the launcher, its folder and its installer --------------------------------------------
build_launcher() {
    # CMake keeps the Qt it found first: a build folder made against another Qt starts afresh.
    if [ "$(cat "$out/launcher/plimo-qt" 2>/dev/null)" != "$qtdir" ]; then
        rm -rf "$out/launcher"
        mkdir -p "$out/launcher"
        echo "$qtdir" >"$out/launcher/plimo-qt"
    fi
    cmake -S "$root" -B "$out/launcher" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$qtdir/qt;$qtdir/openssl"
    cmake --build "$out/launcher" --parallel "$jobs"
}

deploy() {
    rm -rf "$out/deploy"
    cmake --install "$out/launcher" --prefix "$out/deploy" --strip
    find "$out/deploy" -name '*.dll' -exec $cross-strip --strip-unneeded {} +
}

# The installer's file lists, one line per file and folder of the deployed folder.
write_file_lists() {
    local lists=$out/nsis d f
    rm -rf "$lists" && mkdir -p "$lists"
    (
        cd "$out/deploy"
        find . -type d | sort | while read -r d; do
            d=${d#.}; d=${d#/}
            echo "SetOutPath \"\$INSTDIR${d:+\\${d//\//\\}}\""
            find "./$d" -maxdepth 1 -type f | sort | while read -r f; do
                echo "File \"$out/deploy/${f#./}\""
            done
        done >"$lists/install-files.nsh"
        find . -type f | sort | while read -r f; do
            f=${f#./}
            echo "Delete \"\$INSTDIR\\${f//\//\\}\""
        done >"$lists/uninstall-files.nsh"
        find . -mindepth 1 -type d | sort -r | while read -r d; do
            d=${d#./}
            echo "RMDir \"\$INSTDIR\\${d//\//\\}\""
        done >>"$lists/uninstall-files.nsh"
    )
}

make_installer() {
    write_file_lists
    makensis -V2 -DVERSION="$version" -DFILES="$out/nsis" -DICON="$root/assets/images/plimo.ico" \
        -DOUTFILE="$installer" "$root/packaging/windows/installer.nsi"
}

stage launcher build_launcher
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/launcher/CMakeCache.txt")
installer=$out/PlimoLauncher-$version-Setup.exe
stage deploy deploy
stage installer make_installer
say "deployed folder: $out/deploy ($(du -sh "$out/deploy" | cut -f1))"
say "installer: $installer ($(du -h "$installer" | cut -f1)); $((SECONDS - started)) s in all"

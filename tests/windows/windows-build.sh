#!/usr/bin/env bash
# The Windows build the windows tests run: scripts/build-windows.sh into OUT, then the tests' own
# Windows programs (checks/) against the same Qt, into OUT/checks.
#
#   windows-build.sh SOURCE OUT CHECKS
set -euo pipefail
source=$1 out=$2 checks=$3
PLIMO_WINDOWS_BUILD_DIR=$out bash "$source/scripts/build-windows.sh"
qt=$(cat "$out/mingw-qt-prefix.txt")
log=$out/logs/checks.log
# CMake keeps the Qt it found first: a build folder made against another Qt starts afresh.
if [ "$(cat "$out/checks/plimo-qt" 2>/dev/null)" != "$qt" ]; then
    rm -rf "$out/checks"
    mkdir -p "$out/checks"
    echo "$qt" >"$out/checks/plimo-qt"
fi
if ! { cmake -S "$checks" -B "$out/checks" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$source/cmake/mingw-w64-x86_64.cmake" \
           -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$qt/qt;$qt/openssl" &&
       PATH=$(dirname "$qt")/toolbin:$PATH cmake --build "$out/checks"; } >"$log" 2>&1; then
    echo "windows-build: the tests' Windows programs did not build; their log: $log" >&2
    tail -n 25 "$log" >&2
    exit 1
fi

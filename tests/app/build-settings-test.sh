#!/usr/bin/env bash
# Other ways a contributor configures the tree than scripts/build.sh does:
#   build-settings-test.sh SOURCE
# - without the tools, which leaves the tests out (they need the portal and the stand-in);
# - with CMake's default generator (Make), whose Win32 programs and their syntax stamps build.
set -euo pipefail
source=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/plimo-build-settings.XXXXXX")
trap 'rm -rf "$work"' EXIT

out=$(cmake -S "$source" -B "$work/no-tools" -G Ninja -DPLIMO_BUILD_TOOLS=OFF -DPLIMO_WITH_EMULATOR=OFF 2>&1) ||
    { echo "$out"; echo "FAIL: -DPLIMO_BUILD_TOOLS=OFF does not configure"; exit 1; }
grep -q '^ \* PLIMO_BUILD_TESTS, ' <<<"$(sed -n '/features have been disabled/,$p' <<<"$out")" ||
    { echo "$out"; echo "FAIL: the summary does not list the tests as left out"; exit 1; }

out=$(cmake -S "$source" -B "$work/make" -G "Unix Makefiles" -DPLIMO_WITH_EMULATOR=OFF 2>&1) ||
    { echo "$out"; echo "FAIL: the default generator does not configure"; exit 1; }
out=$(cmake --build "$work/make" --target plimo_win32 -- -j"$(nproc)" 2>&1) ||
    { echo "$out" | tail -n 30; echo "FAIL: the Win32 programs do not build with Make"; exit 1; }
echo PASS

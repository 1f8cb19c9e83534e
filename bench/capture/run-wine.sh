#!/usr/bin/env bash
# Capture latency (map -> reparent) of the Win32 stand-in run through Wine against the X11
# stand-in, both started by the real service, in a Wine prefix made for the run (its first
# wineboot takes many seconds), under a virtual X server of its own.
# Usage: bench/capture/run-wine.sh [build-dir] [launches]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-${PLIMO_BUILD_DIR:-build}}")
launches=${2:-20}
driver="$build/bin/plimo-bench-wine-capture"
[ -x "$driver" ] || { echo "build first: cmake --build $build --target plimo-bench-wine-capture" >&2; exit 1; }

scratch=$(mktemp -d)
cleanup() {
    WINEPREFIX="$scratch/prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT
mkdir -p "$scratch/x11/runtime" "$scratch/wine/runtime"
cp "$build/bin/runtime/flashplayer_sa.exe" "$scratch/x11/runtime/"
cp "$build/win32/bin/runtime/flashplayer_sa.exe" "$scratch/wine/runtime/"
export HOME="$scratch" APPDATA="$scratch/AppData/Roaming" XDG_RUNTIME_DIR="$scratch"
export WINEPREFIX="$scratch/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

xvfb-run -a -s "-screen 0 1920x1080x24" bash -c '
    /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1 && /usr/lib/wine/wineserver -w
    exec "$0" --launches "$1" --x11 "$2/x11" --wine "$2/wine"' "$driver" "$launches" "$scratch"

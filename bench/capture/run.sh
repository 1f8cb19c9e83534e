#!/usr/bin/env bash
# Projector capture latency (stand-in map -> reparent, 20 launches) and the launcher's idle CPU
# with a game embedded (30 s), under a virtual X server when there is no display.
# Usage: bench/capture/run.sh [build-dir] [launches] [idle-seconds] [driver options, e.g. --picture FILE]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-${PLIMO_BUILD_DIR:-build}}
launches=${2:-20}
idle=${3:-30}
driver="$build/bin/plimo-bench-capture"
[ -x "$driver" ] || { echo "build first: $driver is missing" >&2; exit 1; }

# Keep the trust file and the logs out of the real home.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch" APPDATA="$scratch/AppData/Roaming" XDG_RUNTIME_DIR="$scratch"

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24" "$driver" --launches "$launches" --idle "$idle" "${@:4}"
fi
"$driver" --launches "$launches" --idle "$idle" "${@:4}"

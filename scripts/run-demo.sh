#!/usr/bin/env bash
# Builds the launcher and starts it. Without a display it runs on a virtual X server.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
build=${PLIMO_BUILD_DIR:-build}
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24" "$build/bin/plimo-launcher" "$@"
fi
exec "$build/bin/plimo-launcher" "$@"

#!/usr/bin/env bash
# The whole test suite on a fresh Debian machine: packages, build, CTest under a virtual X server.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
build=${PLIMO_BUILD_DIR:-build}
xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" "$@"

#!/usr/bin/env bash
# Installs what the build needs, then configures and builds into ${PLIMO_BUILD_DIR:-build}.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${PLIMO_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${PLIMO_BUILD_TYPE:-RelWithDebInfo}"
cmake --build "$build" --parallel

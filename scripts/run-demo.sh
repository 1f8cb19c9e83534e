#!/usr/bin/env bash
# Builds everything, starts the development portal on a free port and runs the launcher against
# it, with the projector stand-in beside it. Without a display it runs on a virtual X server.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
build=$(cd "${PLIMO_BUILD_DIR:-build}" && pwd)

portal_out=$(mktemp)
"$build/bin/plimo-devportal" --port 0 > "$portal_out" &
portal_pid=$!
trap 'kill "$portal_pid" 2>/dev/null; rm -f "$portal_out"' EXIT
for _ in $(seq 100); do
    [ -s "$portal_out" ] && break
    kill -0 "$portal_pid" 2>/dev/null || { echo "the development portal did not start" >&2; exit 1; }
    sleep 0.1
done
base_url=$(head -n 1 "$portal_out")
sed -n '2,$p' "$portal_out"

# A settings folder of the demo's own, so a real configuration is never touched.
demo_config="$build/demo/config"
mkdir -p "$demo_config/PlimoMerovik"
printf '[launcher]\nbaseUrl=%s\n' "$base_url" > "$demo_config/PlimoMerovik/Plimo Launcher.ini"
echo "launcher -> $base_url"

run=("$build/bin/plimo-launcher" "$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    run=(xvfb-run -a -s "-screen 0 1920x1080x24" "${run[@]}")
fi
XDG_CONFIG_HOME="$demo_config" "${run[@]}"

#!/usr/bin/env bash
# Builds everything, starts the development portal on a free port and runs the launcher against
# it, with the projector stand-in beside it. The launcher's settings, log, caches and Flash files go
# under build/demo, never into the user's own folders. The portal stops when the launcher ends,
# however it ends. Without a display the launcher runs on a virtual X server.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
build=$(cd "${PLIMO_BUILD_DIR:-build}" && pwd)
standin=$build/bin/runtime/flashplayer_sa.exe
[ -x "$standin" ] || { echo "run-demo: the projector stand-in is missing: $standin" >&2; exit 1; }

portal_pid='' launcher_pid=''
stop() {
    if [ -n "$launcher_pid" ]; then
        # Under xvfb-run only the launcher is ended, so that xvfb-run still stops its X server.
        pkill -TERM -x -P "$launcher_pid" plimo-launcher || kill "$launcher_pid" 2>/dev/null || true
        wait "$launcher_pid" 2>/dev/null || true
    fi
    if [ -n "$portal_pid" ]; then
        kill "$portal_pid" 2>/dev/null || true
        wait "$portal_pid" 2>/dev/null || true
    fi
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

exec {portal_out}< <(exec "$build/bin/plimo-devportal" --port 0)
portal_pid=$!
read -r -t 30 -u "$portal_out" base_url || { echo "run-demo: the development portal did not start" >&2; exit 1; }
cat <&"$portal_out" & # the accounts it offers
exec {portal_out}<&-

demo=$build/demo
mkdir -p "$demo/config/PlimoMerovik"
printf '[launcher]\nbaseUrl=%s\n' "$base_url" > "$demo/config/PlimoMerovik/Plimo Launcher.ini"
echo "launcher -> $base_url (its files: $demo)"
# Settings, the log and the Flash trust file (data), caches, and the Flash folders "Xóa cache" clears.
export XDG_CONFIG_HOME=$demo/config XDG_DATA_HOME=$demo/data XDG_CACHE_HOME=$demo/cache \
    APPDATA=$demo/appdata LOCALAPPDATA=$demo/localappdata

run=("$build/bin/plimo-launcher" "$@")
if [ -z "${DISPLAY:-}" ]; then
    echo "run-demo: no DISPLAY, so the launcher runs under xvfb-run, on an invisible virtual screen" >&2
    run=(xvfb-run -a -s "-screen 0 1920x1080x24" "${run[@]}")
fi
# In the background, so that a signal to this script is handled at once, not after the launcher.
"${run[@]}" &
launcher_pid=$!
status=0
wait "$launcher_pid" || status=$?
launcher_pid=''
exit "$status"

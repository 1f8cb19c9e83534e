#!/usr/bin/env bash
# Builds everything, starts the development portal on a free port and runs the launcher against
# it, with the projector stand-in beside it. Everything the launcher, Qt and xvfb-run write per
# user (settings, data and log, caches, the Flash folders, temporary and runtime files) goes under
# build/demo, never into the user's own folders. The portal stops when the launcher ends, however
# it ends. Without a display the launcher runs on a virtual X server; Ctrl+C stops it.
# PLIMO_DEMO_NO_BUILD=1 runs the build as it is. PLIMO_DEMO_ENGINE=emulator plays the game with
# the Flash emulator instead of the stand-in (the launcher's runtime/engine setting: projector,
# emulator or auto).
set -euo pipefail
cd "$(dirname "$0")/.."
[ -n "${PLIMO_DEMO_NO_BUILD:-}" ] || bash scripts/build.sh
build=$(cd "${PLIMO_BUILD_DIR:-build}" && pwd)
engine=${PLIMO_DEMO_ENGINE:-projector}
case $engine in
projector | auto)
    standin=$build/bin/runtime/flashplayer_sa.exe
    [ -x "$standin" ] || { echo "run-demo: the projector stand-in is missing: $standin" >&2; exit 1; } ;;
emulator)
    [ -f "$build/bin/runtime/emulator/ruffle.js" ] ||
        { echo "run-demo: the Flash emulator's files are missing in $build/bin/runtime/emulator (a build with -DPLIMO_WITH_EMULATOR=ON makes them)" >&2; exit 1; } ;;
*)
    echo "run-demo: PLIMO_DEMO_ENGINE is projector, emulator or auto, not '$engine'" >&2; exit 1 ;;
esac

demo=$build/demo
portal_pid='' launcher_pid=''
stop() {
    # A second Ctrl+C (or the TERM of a supervisor sent to the whole group) must not cut the
    # cleaning short, nor kill the pgrep and pkill it runs: ignored here and in them.
    trap '' INT TERM
    if [ -n "$launcher_pid" ]; then
        local xserver
        xserver=$(pgrep -x -P "$launcher_pid" Xvfb || true)
        # Under xvfb-run only the launcher is ended, so that xvfb-run still stops its X server and
        # removes its folder.
        pkill -TERM -x -P "$launcher_pid" plimo-launcher || kill "$launcher_pid" 2>/dev/null || true
        wait "$launcher_pid" 2>/dev/null || true
        # xvfb-run does not wait for its X server to go.
        [ -z "$xserver" ] || timeout 10 tail --pid="$xserver" -s 0.05 -f /dev/null || true
    fi
    if [ -n "$portal_pid" ]; then
        kill "$portal_pid" 2>/dev/null || true
        wait "$portal_pid" 2>/dev/null || true
    fi
    rm -rf "$demo/tmp"
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

exec {portal_out}< <(exec "$build/bin/plimo-devportal" --port 0)
portal_pid=$!
read -r -t 30 -u "$portal_out" base_url || { echo "run-demo: the development portal did not start" >&2; exit 1; }
cat <&"$portal_out" & # the accounts it offers
exec {portal_out}<&-

mkdir -p "$demo/config/PlimoMerovik" "$demo/tmp"
printf '[launcher]\nbaseUrl=%s\n\n[runtime]\nengine=%s\n' "$base_url" "$engine" > "$demo/config/PlimoMerovik/Plimo Launcher.ini"
echo "launcher -> $base_url (game runtime: $engine; its files: $demo)"
# Settings; the log and the Flash trust file (data); caches; the Flash folders "Xóa cache" clears;
# temporary files, xvfb-run's among them.
export XDG_CONFIG_HOME=$demo/config XDG_DATA_HOME=$demo/data XDG_CACHE_HOME=$demo/cache \
    APPDATA=$demo/appdata LOCALAPPDATA=$demo/localappdata TMPDIR=$demo/tmp
# Without a session's runtime folder Qt would make one in the system's temporary folder.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    mkdir -p -m 0700 "$demo/runtime"
    export XDG_RUNTIME_DIR=$demo/runtime
fi

run=("$build/bin/plimo-launcher" "$@")
if [ -z "${DISPLAY:-}" ]; then
    echo "run-demo: no DISPLAY, so the launcher runs on a virtual screen (xvfb-run) that nothing shows; press Ctrl+C to stop it and the portal" >&2
    run=(xvfb-run -a -s "-screen 0 1920x1080x24" "${run[@]}")
fi
# In a session of its own, so that Ctrl+C reaches this script alone and stop() ends the launcher
# in order; in the background, so that a signal is handled at once, not after the launcher.
setsid "${run[@]}" &
launcher_pid=$!
status=0
wait "$launcher_pid" || status=$?
launcher_pid=''
exit "$status"

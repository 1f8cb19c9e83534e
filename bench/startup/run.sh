#!/usr/bin/env bash
# Start-up of the launcher (process start to its window mapped) and its memory at the login
# screen, each against a bare Qt window of the same size started the same way, in one run. The
# bare window runs twice: as Qt starts it by default (the baseline), and with the OpenGL
# integration switched off, as the launcher runs (the floor for a translucent Qt window).
# Usage: bench/startup/run.sh [build-dir] [rounds]   (needs a display; wraps itself in xvfb-run)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
rounds=${2:-15}
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$build" "$rounds"
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# HOME stays: the X authority file may live there.
mkdir -m 0700 "$scratch/runtime"
export XDG_DATA_HOME=$scratch/data XDG_CONFIG_HOME=$scratch/config XDG_CACHE_HOME=$scratch/cache \
    APPDATA=$scratch/roaming XDG_RUNTIME_DIR=$scratch/runtime

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
watch() { "$build/bin/plimo-bench-startwatch" 1000 "$@"; }

: > "$scratch/launcher"; : > "$scratch/bare"; : > "$scratch/raster"
for _ in $(seq "$rounds"); do
    # One second lets the first paint and the image decoding finish before memory is read.
    watch "$build/bin/plimo-bench-barewindow" >> "$scratch/bare"
    QT_XCB_GL_INTEGRATION=none watch "$build/bin/plimo-bench-barewindow" >> "$scratch/raster"
    watch "$build/bin/plimo-launcher" >> "$scratch/launcher"
done

for what in bare raster launcher; do
    read -r "${what}_map" < <(cut -d' ' -f1 "$scratch/$what" | median)
    read -r "${what}_rss" < <(cut -d' ' -f2 "$scratch/$what" | median)
done
awk -v lm="$launcher_map" -v bm="$bare_map" -v rm="$raster_map" -v lr="$launcher_rss" -v br="$bare_rss" \
    -v rr="$raster_rss" -v n="$rounds" 'BEGIN {
    printf "rounds %d (medians)\n", n
    printf "start to mapped: launcher %.1f ms, bare window %.1f ms, ratio %.2f\n", lm / 1000, bm / 1000, lm / bm
    printf "RSS at the login screen: launcher %.1f MB, bare window %.1f MB, ratio %.2f\n", lr / 1024, br / 1024, lr / br
    printf "bare window without OpenGL: %.1f ms (launcher %.2f x), %.1f MB (launcher %.2f x)\n", rm / 1000, lm / rm, rr / 1024, lr / rr
}'

#!/usr/bin/env bash
# Start-up of the launcher (process start to its window mapped) and its memory at the login
# screen, each against a bare Qt window of the same size started the same way, in one run.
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
export XDG_DATA_HOME=$scratch/data XDG_CONFIG_HOME=$scratch/config APPDATA=$scratch/roaming

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: > "$scratch/launcher"; : > "$scratch/bare"
for _ in $(seq "$rounds"); do
    # One second lets the first paint and the image decoding finish before memory is read.
    "$build/bin/plimo-bench-startwatch" 1000 "$build/bin/plimo-bench-barewindow" >> "$scratch/bare"
    "$build/bin/plimo-bench-startwatch" 1000 "$build/bin/plimo-launcher" >> "$scratch/launcher"
done

for what in bare launcher; do
    read -r "${what}_map" < <(cut -d' ' -f1 "$scratch/$what" | median)
    read -r "${what}_rss" < <(cut -d' ' -f2 "$scratch/$what" | median)
done
awk -v lm="$launcher_map" -v bm="$bare_map" -v lr="$launcher_rss" -v br="$bare_rss" -v n="$rounds" 'BEGIN {
    printf "rounds %d (medians)\n", n
    printf "start to mapped: launcher %.1f ms, bare window %.1f ms, ratio %.2f\n", lm / 1000, bm / 1000, lm / bm
    printf "RSS at the login screen: launcher %.1f MB, bare window %.1f MB, ratio %.2f\n", lr / 1024, br / 1024, lr / br
}'

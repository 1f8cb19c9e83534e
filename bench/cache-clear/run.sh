#!/usr/bin/env bash
# Clears a cache tree (2 000 folders, 20 000 small files spread over the listed folders) with the
# launcher's code and removes an identical tree with rm -rf, several rounds in one run, and prints
# the medians and their ratio.
#   bench/cache-clear/run.sh [build-dir] [rounds]
set -euo pipefail
build=${1:-build}
rounds=${2:-7}
driver="$build/bin/plimo-bench-cacheclear"
[ -x "$driver" ] || { echo "build $driver first" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/plimo-cacheclear.XXXXXX")
trap 'rm -rf "$work"' EXIT

now() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

clear_times=() process_times=() rm_times=()
for ((round = 0; round < rounds; round++)); do
    rm -rf "$work/a" "$work/b"
    "$driver" populate "$work/a"
    "$driver" populate "$work/b"
    sync
    # Alternate which goes first so neither always meets a warmer cache.
    for step in $( ((round % 2)) && echo "rm clear" || echo "clear rm"); do
        if [ "$step" = rm ]; then
            t0=$(now); rm -rf "$work/b/AppData" "$work/b/home" "$work/b/app"; t1=$(now)
            rm_times+=($((t1 - t0)))
        else
            t0=$(now); line=$("$driver" clear "$work/a"); t1=$(now)
            process_times+=($((t1 - t0)))
            clear_times+=($(sed -n 's/.*clear_ns=\([0-9]*\).*/\1/p' <<<"$line"))
            result=$(sed -n 's/.*result=\(-\?[0-9]*\).*/\1/p' <<<"$line")
            [ "$result" = 13 ] || { echo "unexpected result $result" >&2; exit 1; }
        fi
    done
    left=$(find "$work/a" -type f | wc -l)
    [ "$left" = 1 ] || { echo "clear left $left files (expected only settings.sol)" >&2; exit 1; }
done

clear_ns=$(printf '%s\n' "${clear_times[@]}" | median)
process_ns=$(printf '%s\n' "${process_times[@]}" | median)
rm_ns=$(printf '%s\n' "${rm_times[@]}" | median)
awk -v c="$clear_ns" -v p="$process_ns" -v r="$rm_ns" -v n="$rounds" 'BEGIN {
    printf "rounds: %d (medians)\n", n
    printf "rm -rf:                 %8.1f ms\n", r / 1e6
    printf "clear (the call):       %8.1f ms   ratio %.2f\n", c / 1e6, c / r
    printf "clear (whole process):  %8.1f ms   ratio %.2f\n", p / 1e6, p / r
}'

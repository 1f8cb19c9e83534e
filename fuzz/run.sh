#!/usr/bin/env bash
# Long fuzz runs of every target (or of those named), one after the other, from the build tree:
#   fuzz/run.sh [runs per target] [target...]     default 10000000 runs
# Findings are written as crash-*/timeout-* files into fuzz-findings/ of the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${PLIMO_BUILD_DIR:-build}" && pwd)
runs=${1:-10000000}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=($(cd fuzz/corpus && ls))
mkdir -p "$build/fuzz-findings"
failed=()
for target in "${targets[@]}"; do
    echo "== $target: $runs runs"
    mkdir -p "$build/fuzz-work/$target"
    before=$(ls "$build/fuzz-findings" | grep "^$target-" || true)
    status=0
    "$build/fuzz/$target" -runs="$runs" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$build/fuzz-findings/$target-" "$build/fuzz-work/$target" "fuzz/corpus/$target" \
        >"$build/fuzz-work/$target.log" 2>&1 || status=$?
    grep -E "^stat::number_of_executed_units|^==|ERROR|check failed|Done" "$build/fuzz-work/$target.log" || true
    if [ "$status" -ne 0 ]; then
        found=$(comm -13 <(echo "$before") <(ls "$build/fuzz-findings" | grep "^$target-" || true) | sed "s|^|$build/fuzz-findings/|")
        echo "== $target FAILED (exit $status); reproducer: ${found:-none written}; the whole output: $build/fuzz-work/$target.log"
        failed+=("$target")
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz/run.sh: findings in ${failed[*]}" >&2
    exit 1
fi

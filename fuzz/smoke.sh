#!/usr/bin/env bash
# One bounded, repeatable fuzz run of a target: its seeds, then the given number of mutated
# inputs. New inputs go to a work folder in the build tree, never into the committed seeds.
#   smoke.sh <fuzzer> <seed folder> <work folder> <runs>
set -euo pipefail
fuzzer=$1 seeds=$2 work=$3 runs=$4
mkdir -p "$work"
exec "$fuzzer" -runs="$runs" -seed=1 -timeout=10 -print_final_stats=1 "$work" "$seeds"

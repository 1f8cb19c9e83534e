#!/usr/bin/env bash
# fuzz/run.sh against stand-in fuzz targets in a build folder of this test's own: one that finds a
# crash (it writes the reproducer where libFuzzer would and exits as libFuzzer does), one that
# finds nothing. A finding must fail the run and name its reproducer; a clean run passes.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(mktemp -d "${TMPDIR:-/tmp}/plimo-fuzz-run.XXXXXX")
trap 'rm -rf "$build"' EXIT
mkdir -p "$build/fuzz"
cat >"$build/fuzz/fuzz_email" <<'TARGET'
#!/bin/sh
for a in "$@"; do case $a in -artifact_prefix=*) prefix=${a#-artifact_prefix=} ;; esac; done
echo "==1== ERROR: AddressSanitizer: heap-buffer-overflow"
echo crash >"${prefix}crash-0123abcd"
exit 1
TARGET
cat >"$build/fuzz/fuzz_boot_swf" <<'TARGET'
#!/bin/sh
echo "stat::number_of_executed_units: 10"
echo "Done 10 runs in 0 second(s)"
TARGET
chmod +x "$build/fuzz/fuzz_email" "$build/fuzz/fuzz_boot_swf"

status=0
out=$(PLIMO_BUILD_DIR=$build bash "$here/run.sh" 10 fuzz_boot_swf fuzz_email 2>&1) || status=$?
echo "$out"
[ "$status" -ne 0 ] || { echo "FAIL: a crash ended the run with exit 0"; exit 1; }
grep -q "fuzz_email FAILED.*$build/fuzz-findings/fuzz_email-crash-0123abcd" <<<"$out" ||
    { echo "FAIL: the reproducer is not named"; exit 1; }
grep -q "fuzz_boot_swf FAILED" <<<"$out" && { echo "FAIL: the clean target was reported"; exit 1; }
PLIMO_BUILD_DIR=$build bash "$here/run.sh" 10 fuzz_boot_swf >/dev/null ||
    { echo "FAIL: a clean run failed"; exit 1; }
echo "PASS"

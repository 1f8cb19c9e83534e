#!/usr/bin/env bash
# The unit and X11 tests once more, in a build with AddressSanitizer and UndefinedBehaviorSanitizer
# (into ${PLIMO_SANITIZE_BUILD_DIR:-build-asan}). Any report fails the test that caused it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${PLIMO_SANITIZE_BUILD_DIR:-build-asan}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLIMO_SANITIZE=ON \
    -DPLIMO_BUILD_FUZZ=OFF -DPLIMO_BUILD_BENCH=OFF
cmake --build "$build" --parallel
# Full stacks for allocations, so that leaks held by the Qt platform plug-ins and the system
# libraries can be told apart from ours (tests/sanitizer/lsan.supp).
export ASAN_OPTIONS=fast_unwind_on_malloc=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# intercept_tls_get_addr=0: GCC 12's runtime takes a dynamic TLS block that malloc put 16 bytes into
# a page for old glibc's layout, and its tracer crashes at exit on the bogus range it reads there.
export LSAN_OPTIONS=suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0:intercept_tls_get_addr=0
xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" -L 'unit|x11' "$@"

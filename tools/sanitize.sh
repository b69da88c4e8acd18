#!/bin/sh
# Builds with a sanitizer and runs the whole test suite under it; any finding
# fails the run, also one in a ringcast process that a test started.
# Usage: tools/sanitize.sh address|thread   (ASan + UBSan, or TSan)
# Builds in build-asan or build-tsan; CTEST_ARGS adds ctest options.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
supp="$root/tools/sanitizers"
case "${1:-}" in
address) build=${BUILD_DIR:-"$root/build-asan"} ;;
thread) build=${BUILD_DIR:-"$root/build-tsan"} ;;
*) echo "usage: $0 address|thread" >&2; exit 2 ;;
esac
"$root/tools/deps.sh"
cmake -S "$root" -B "$build" -DBUILD_TESTING=ON -DRINGCAST_SANITIZE="$1" ${CMAKE_ARGS:-}
cmake --build "$build" -j"$(nproc)"

# Reports go to files, so that one written by a child process that its test
# never reads, or that exits after the test has looked, still counts.
logs="$build/sanitizer-logs"
rm -rf "$logs"
mkdir -p "$logs"
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:log_path=$logs/asan"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$logs/ubsan"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export TSAN_OPTIONS="ignore_noninstrumented_modules=1:halt_on_error=1:second_deadlock_stack=1:suppressions=$supp/tsan.supp:print_suppressions=0:log_path=$logs/tsan"
# The program draws with the raster engine; the GLX probe only loads Mesa,
# whose driver leaks at exit from a library unloaded before the leak check,
# so no suppression could name it.
export QT_XCB_GL_INTEGRATION=none
# Sanitized processes start and run several times slower: test helpers
# stretch their waits by this factor.
export RINGCAST_TEST_SLOWDOWN=4

status=0
# shellcheck disable=SC2086
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" ${CTEST_ARGS:--LE long} || status=$?
for report in "$logs"/*; do
    grep -qE 'ERROR|WARNING|runtime error' "$report" 2>/dev/null || continue
    echo "==== sanitizer report $report" >&2
    cat "$report" >&2
    status=1
done
exit "$status"

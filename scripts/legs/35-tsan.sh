#!/usr/bin/env bash
# ThreadSanitizer over the code meant to run on several threads: reads ended
# by interruptRead from another thread, devices removed under a blocked read,
# DeviceMonitor::run / stop, hot-plug, the log, host operations side by side,
# host calls from inside callbacks (50 times over).
# The library and every test program are built with -fsanitize=thread; the
# tests run are chosen by name: every suite whose name ends in "Threads", in
# every test program. Any report stops the run and fails the leg, and so
# does a build in which no test at all matches.
set -euo pipefail
build="$TAVLO_BUILD_ROOT/tsan"
mkdir -p "$build"

cmake -S "$TAVLO_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVLO_SANITIZE=thread \
    -DTAVLO_BUILD_TOOLS=OFF -DTAVLO_BUILD_CAPI=ON -DTAVLO_BUILD_BENCH=OFF > "$build/configure.log" \
    || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j "$(nproc)"

filter='*Threads.*'
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 exitcode=66"
failed=()
total=0
while IFS= read -r binary; do
    program="$(basename "$binary")"
    count="$("$binary" --gtest_filter="$filter" --gtest_list_tests | grep -c '^  ' || true)"
    if [ "$count" -eq 0 ]; then
        continue
    fi
    total=$((total + count))
    echo "--- $program: $count tests"
    if ! "$binary" --gtest_filter="$filter" --gtest_brief=1; then
        failed+=("$program")
    fi
done < <(find "$build/tests" -name 'tavlo_tests_*' -type f -perm -u+x | sort)

# The host calls made from inside callbacks once hung in one run of three:
# their table runs 50 times over.
for binary in "$build/tests/tavlo_tests_native" "$build/tests/capi/tavlo_tests_capi"; do
    echo "--- $(basename "$binary"): re-entrant cases, 50 repetitions"
    if ! "$binary" --gtest_filter='*ReentrantCallsThreads.*' --gtest_repeat=50 --gtest_brief=1 > "$build/reentrant.log" 2>&1; then
        cat "$build/reentrant.log"
        failed+=("$(basename "$binary") (re-entrant cases)")
    fi
done

if [ "$total" -eq 0 ]; then
    echo "ThreadSanitizer leg: no test suite named *Threads in any test program" >&2
    exit 1
fi
if [ ${#failed[@]} -ne 0 ]; then
    echo "ThreadSanitizer leg failed: ${failed[*]}" >&2
    exit 1
fi

#!/usr/bin/env bash
# ThreadSanitizer over the code meant to run on several threads: reads ended
# by interruptRead from another thread, devices removed under a blocked read,
# DeviceMonitor::run / stop, and the fault tests (which include races of
# their own). The library and the chosen test programs are built with
# -fsanitize=thread; any report stops the run and fails the leg.
set -euo pipefail
build="$TAVLO_BUILD_ROOT/tsan"
mkdir -p "$build"

cmake -S "$TAVLO_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVLO_SANITIZE=thread \
    -DTAVLO_BUILD_TOOLS=OFF -DTAVLO_BUILD_CAPI=OFF -DTAVLO_BUILD_BENCH=OFF > "$build/configure.log" \
    || { cat "$build/configure.log"; exit 1; }

# Test program -> the tests of it that involve more than one thread.
declare -A selection=(
    [tavlo_tests_hid]='RawDeviceTest.*Interrupt*:RawDeviceTest.*Removal*:RawDeviceTest.ModelsMayQueueInputFromTheWritingThread:DeviceMonitorRunTest.*'
    [tavlo_tests_hidpp]='SimpleDispatcher.Interruption*'
    [tavlo_tests_linux]='Receiver.Interruption*:Receiver.ReportArrivingDuringAnUnlimitedReadIsReturned:Hotplug*'
    [tavlo_tests_win32]='Win32RawDevice.ANegativeTimeoutWaitsWithoutLimit:Win32RawDevice.TheInterruptionBeatsReportsThatKeepArriving:Win32RawDevice.Interrupt*:Enumerate.TheMonitorRunsOnceWithoutHotPlug:Emulation.ACancellationFromAnotherThread*'
    [tavlo_tests_faults]='*'
)
programs=(tavlo_tests_hid tavlo_tests_hidpp tavlo_tests_linux tavlo_tests_win32 tavlo_tests_faults)
cmake --build "$build" -j "$(nproc)" --target "${programs[@]}"

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 exitcode=66"
failed=()
for program in "${programs[@]}"; do
    binary="$(find "$build/tests" -name "$program" -type f -perm -u+x | head -n 1)"
    filter="${selection[$program]}"
    # A filter that no longer matches anything would pass silently.
    count="$("$binary" --gtest_filter="$filter" --gtest_list_tests | grep -c '^  ' || true)"
    if [ "$count" -eq 0 ]; then
        echo "$program: no test matches $filter" >&2
        failed+=("$program")
        continue
    fi
    echo "--- $program: $count tests"
    if ! "$binary" --gtest_filter="$filter" --gtest_brief=1; then
        failed+=("$program")
    fi
done
if [ ${#failed[@]} -ne 0 ]; then
    echo "ThreadSanitizer leg failed: ${failed[*]}" >&2
    exit 1
fi

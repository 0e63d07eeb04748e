#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer,
# UndefinedBehaviorSanitizer, leak checks) and runs each for FUZZ_SECONDS
# (default 30) from its seed corpus and its saved regression inputs. Any
# crash, sanitizer report, leak, time-out (10 s per input) or memory blow-up
# fails the leg; the input that caused it is kept under findings/.
set -euo pipefail
build="$TAVLO_BUILD_ROOT/fuzz"
seconds="${FUZZ_SECONDS:-30}"
mkdir -p "$build"

cmake -S "$TAVLO_ROOT/fuzz" -B "$build/cmake" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
    > "$build/configure.log" || { cat "$build/configure.log"; exit 1; }
cmake --build "$build/cmake" -j "$(nproc)"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
unset TAVLO_SIMULATE HIDPP_LOG

failed=()
summary=()
for seeds in "$TAVLO_ROOT"/fuzz/corpus/*/; do
    name="$(basename "$seeds")"
    binary="$build/cmake/tavlo_fuzz_$name"
    if [ ! -x "$binary" ]; then
        echo "no fuzz target for the corpus $name" >&2
        failed+=("$name")
        continue
    fi
    corpus="$build/corpus/$name"
    findings="$build/findings/$name"
    log="$build/logs/$name.log"
    mkdir -p "$corpus" "$findings" "$(dirname "$log")"
    rm -f "$findings"/*
    inputs=("$corpus" "$seeds")
    [ -d "$TAVLO_ROOT/fuzz/regressions/$name" ] && inputs+=("$TAVLO_ROOT/fuzz/regressions/$name")

    echo "--- $name: ${seconds}s"
    rc=0
    "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -detect_leaks=1 \
        -print_final_stats=1 -artifact_prefix="$findings/" "${inputs[@]}" > "$log" 2>&1 || rc=$?
    execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
    summary+=("$name: ${execs:-?} executions")
    if [ "$rc" -ne 0 ] || [ -n "$(ls -A "$findings")" ] ||
        grep -qE 'ERROR: (Address|Leak|Undefined)Sanitizer|runtime error:|^finding:' "$log"; then
        echo "$name FAILED (exit $rc); last lines of $log:" >&2
        tail -n 60 "$log" >&2
        ls "$findings" >&2 || true
        failed+=("$name")
    else
        grep -E '^(#[0-9]+ +DONE|Done [0-9]+ runs)' "$log" | tail -n 1 || true
    fi
done

printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -ne 0 ]; then
    echo "fuzz targets with findings: ${failed[*]}" >&2
    exit 1
fi

#!/usr/bin/env bash
# The guides hold: every runnable code block of README.md and docs/*.md is
# run (scripts/run-doc-blocks): shell blocks against the example scenarios'
# virtual devices, C and C++ programs built against the library installed by
# 10-install-consumer and run, C# programs built and run where the .NET SDK
# is installed, scenario files loaded.
#
# A block that is only shown says so in its info string: ```sh illustration
# (placeholders, real hardware, root, a command that runs until Ctrl-C) or
# ```sh output (what the block before it prints). Blocks without a language,
# and xml, cmake and text blocks, are shown only too.
set -euo pipefail
prefix="$TAVLO_BUILD_ROOT/install/prefix"
tavlo="$TAVLO_BUILD_ROOT/main/tools/tavlo/tavlo"
for needed in "$prefix/lib/pkgconfig/tavlo.pc" "$tavlo"; do
    [ -e "$needed" ] || { echo "no $needed: the first leg and 10-install-consumer.sh make it"; exit 1; }
done
TAVLO_PREFIX="$prefix" TAVLO="$tavlo" python3 "$TAVLO_ROOT/scripts/run-doc-blocks" \
    "$TAVLO_BUILD_ROOT/docs" "$TAVLO_ROOT/README.md" "$TAVLO_ROOT"/docs/*.md

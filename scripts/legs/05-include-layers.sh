#!/usr/bin/env bash
# The include layers: no #include "folder/..." of src/ or tools/ may run up a
# layer (rules in scripts/include-layers.txt). Needs no build; runs in well
# under a second. A small tree with known faults first shows that the check
# still finds them, so that it cannot pass by matching nothing.
set -euo pipefail
check="$TAVLO_ROOT/scripts/check-include-layers"

sample="$(mktemp -d)"
trap 'rm -rf "$sample"' EXIT
mkdir -p "$sample/src/low" "$sample/src/high" "$sample/src/stray"
printf '#include "high/Top.h"\n' > "$sample/src/low/Bottom.cpp"
printf '#pragma once\n#include "low/Bottom.h"\n' > "$sample/src/high/Top.h"
touch "$sample/src/low/Bottom.h" "$sample/src/stray/Loose.h"
printf 'low:\nhigh: low\n' > "$sample/rules.txt"
found="$("$check" "$sample" "$sample/rules.txt" || true)"
expected=$'src/low/Bottom.cpp:1: low may not include "high/Top.h" (rule rules.txt:1: low:)\nsrc/stray/Loose.h: no rule for stray in rules.txt'
if [ "$(sort <<< "$found")" != "$(sort <<< "$expected")" ]; then
    echo "The include check no longer finds the sample faults; it printed:" >&2
    echo "$found" >&2
    exit 1
fi

"$check" "$TAVLO_ROOT"
echo "Every include keeps to scripts/include-layers.txt."

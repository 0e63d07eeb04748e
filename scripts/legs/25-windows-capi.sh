#!/usr/bin/env bash
# tavlo.dll from the MinGW-w64 cross build that 20-windows.sh configured:
# its export list must be exactly the functions of src/capi/tavlo.h, it must
# import only Windows system DLLs, and the C check program runs over it under Wine
# on the managed tests' scenario.
set -euo pipefail
build="$TAVLO_BUILD_ROOT/windows"
if [ ! -f "$build/cmake/build.ninja" ]; then
    echo "no MinGW build in $build/cmake: 20-windows.sh configures it"
    exit 1
fi
cmake --build "$build/cmake" -j "$(nproc)" --target tavlo_capi
dll="$build/cmake/src/capi/tavlo.dll"
# The cross build has no tests/ folder of its own: the C program is built
# here, as plain C against the import library.
check="$build/capi-check"
mkdir -p "$check"
x86_64-w64-mingw32-gcc-posix -std=c99 -Wall -Wextra -pedantic -Werror -I"$TAVLO_ROOT/src" \
    "$TAVLO_ROOT/tests/capi/abi_check.c" "$build/cmake/src/capi/libtavlo.dll.a" -static \
    -o "$check/tavlo_capi_check.exe"

objdump=x86_64-w64-mingw32-objdump
expected="$(grep -o 'TAVLO_CALL \**tavlo_[a-z0-9_]*(' "$TAVLO_ROOT/src/capi/tavlo.h" \
    | sed 's/TAVLO_CALL \**//; s/($//' | sort)"
# The export table: "[ordinal] name" lines after "[Ordinal/Name Pointer] Table".
exported="$("$objdump" -p "$dll" | awk '/\[Ordinal\/Name Pointer\] Table/ {t = 1; next}
    t && /^[ \t]*\[ *[0-9]+\]/ {print $NF; next} t && NF == 0 {t = 0}' | sort)"
if [ "$expected" != "$exported" ]; then
    echo "tavlo.dll exports differ from tavlo.h:"
    diff <(echo "$expected") <(echo "$exported") || true
    exit 1
fi
echo "tavlo.dll exports the $(wc -l <<< "$exported") functions of tavlo.h and nothing else"

# Only DLLs every Windows has: no MinGW runtime (libstdc++, libgcc,
# winpthread) or other DLL that would have to ship beside it.
imports="$("$objdump" -p "$dll" | awk '/DLL Name:/ {print tolower($3)}' | sort -u)"
system='^(kernel32|advapi32|user32|shell32|ole32|setupapi|cfgmgr32|hid|ntdll|bcrypt|ws2_32|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+)\.dll$'
if [ -z "$imports" ] || grep -vE "$system" <<< "$imports"; then
    echo "tavlo.dll imports a DLL that is not part of Windows (above), or none at all"
    exit 1
fi
echo "tavlo.dll imports only Windows system DLLs: $(tr '\n' ' ' <<< "$imports")"

wine=wine64
command -v "$wine" > /dev/null || wine=/usr/lib/wine/wine64
export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
# The program finds tavlo.dll beside itself.
cp "$dll" "$check/"
TAVLO_SIMULATE="Z:$TAVLO_ROOT/dotnet/tests/devices.json" "$wine" "$check/tavlo_capi_check.exe"
"$wine" wineboot --end-session > /dev/null 2>&1 || true

#!/usr/bin/env bash
# Cross-builds the library, tavlo.exe and the Windows test program with
# MinGW-w64 (warnings as errors), then runs the test program under Wine, quiet,
# in a Wine prefix of its own under the build tree.
set -euo pipefail
build="$TAVLO_BUILD_ROOT/windows"
mkdir -p "$build"

# nlohmann-json is header-only: a package of its own for the cross build, so
# that the host's /usr/include never reaches the Windows compiler.
json="$build/nlohmann-json"
mkdir -p "$json/include"
ln -sfn /usr/include/nlohmann "$json/include/nlohmann"
cat > "$json/nlohmann_jsonConfig.cmake" <<CONFIG
if(NOT TARGET nlohmann_json::nlohmann_json)
    add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
    set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES "$json/include")
endif()
CONFIG
cat > "$json/nlohmann_jsonConfigVersion.cmake" <<CONFIG
set(PACKAGE_VERSION "$(dpkg-query -W -f='${Version}' nlohmann-json3-dev | sed 's/-.*//')")
if(PACKAGE_FIND_VERSION_MAJOR EQUAL 3)
    set(PACKAGE_VERSION_COMPATIBLE TRUE)
endif()
CONFIG

cmake -S "$TAVLO_ROOT" -B "$build/cmake" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$TAVLO_ROOT/cmake/mingw-w64-x86_64.cmake" \
    -DTAVLO_WERROR=ON -DTAVLO_BUILD_BENCH=OFF -Dnlohmann_json_DIR="$json" > "$build/configure.log" \
    || { cat "$build/configure.log"; exit 1; }
cmake --build "$build/cmake" -j "$(nproc)" --target tavlo tavlo_tool tavlo_tests_wine

wine=wine64 wineserver=wineserver
command -v "$wine" > /dev/null || wine=/usr/lib/wine/wine64
command -v "$wineserver" > /dev/null || wineserver=/usr/lib/wine/wineserver
export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
export WINEARCH=win64
tests="$build/cmake/tests/wine/tavlo_tests_wine.exe"
[ -d "$WINEPREFIX" ] || "$wine" wineboot --init > /dev/null 2>&1

# Without Wine's HID bus driver no HID interface exists; with it, Wine lists
# virtual HID devices of its own, without a parent node, whose collections
# show the Win32 reads and the preparsed data on a real implementation.
run() { "$wine" "$tests" --gtest_brief=1 "$@"; }
"$wineserver" -k > /dev/null 2>&1 || true
WINEDLLOVERRIDES="mscoree,mshtml=;winebus.sys=d" run

# tavlo.exe: the example scenario's receiver as preparsed data and back
# (Wine maps the host's root directory to drive Z:). The scenario and the
# folder have names outside the ANSI code page (Greek in 1252): tavlo.exe
# takes its arguments in UTF-16 and opens files by any name. Wine hands
# the arguments over in the host's UTF-8.
blobs="$build/preparsed-Ωμέγα"
rm -rf "$blobs" && mkdir -p "$blobs"
cp "$TAVLO_ROOT/examples/desk.json" "$blobs/σενάριο.json"
tavlo() {
    LC_ALL=C.UTF-8 WINEDLLOVERRIDES="mscoree,mshtml=;winebus.sys=d" \
        "$wine" "$build/cmake/tools/tavlo/tavlo.exe" "$@"
}
tavlo --simulate "Z:$blobs/σενάριο.json" hid --save-preparsed sim:desk-receiver "Z:$blobs" > /dev/null
# Saved again: each file is replaced in one step (a new file beside it,
# then moved over it), and no temporary file is left behind.
tavlo --simulate "Z:$blobs/σενάριο.json" hid --save-preparsed sim:desk-receiver "Z:$blobs" > /dev/null
left="$(cd "$blobs" && ls | grep -v -e '^collection-[0-9]*\.bin$' -e '^σενάριο\.json$' || true)"
[ -z "$left" ] || { echo "tavlo.exe hid --save-preparsed left: $left"; exit 1; }
shown="$(tavlo hid --preparsed "Z:$blobs/collection-3.bin" "Z:$blobs/collection-4.bin")"
grep -qx "HID++ reports: short, long" <<< "${shown//$'\r'/}" \
    || { echo "tavlo.exe hid --preparsed showed:"; echo "$shown"; exit 1; }
"$wineserver" -k > /dev/null 2>&1 || true
WINEDLLOVERRIDES="mscoree,mshtml=" run --gtest_filter='Enumeration.*:SystemHid.*'
"$wineserver" -k > /dev/null 2>&1 || true

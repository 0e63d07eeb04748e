#!/usr/bin/env bash
# The managed assembly under Mono: builds libtavlo.so and TavloNative.dll
# (mcs), runs the managed tests over the virtual devices of
# dotnet/tests/devices.json, then the example program, compiled with mcs
# against TavloNative.dll, over examples/desk.json.
set -euo pipefail
command -v mcs > /dev/null && command -v mono > /dev/null \
    || { echo "mcs and mono are needed (Debian: mono-mcs, mono-runtime)"; exit 1; }

build="$TAVLO_BUILD_ROOT/mono"
mkdir -p "$TAVLO_BUILD_ROOT"
cmake -S "$TAVLO_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTAVLO_BUILD_TESTS=OFF -DTAVLO_BUILD_TOOLS=OFF > "$build.configure.log" 2>&1 \
    || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j "$(nproc)" --target tavlo_managed
out="$build/dotnet"

# From another folder: the assembly finds libtavlo.so beside itself.
cd /
TAVLO_SIMULATE="$TAVLO_ROOT/dotnet/tests/devices.json" mono --debug "$out/TavloNativeTests.exe"

listing="$(TAVLO_SIMULATE="$TAVLO_ROOT/examples/desk.json" mono --debug "$out/ListDevices.exe")"
echo "$listing"
count="$(grep -c '^.* sim:' <<< "$listing" || true)"
if [ "$count" -lt 1 ]; then
    echo "the example listed no virtual device"
    exit 1
fi
echo "the example listed $count virtual devices"

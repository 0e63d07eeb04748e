#!/usr/bin/env bash
# The .NET side, where the .NET SDK is installed: TavloNative.dll for net48
# and netstandard2.0, its xunit tests on the SDK's own runtime, the same
# tests built for net48 under Mono, the NuGet package (with stripped Release
# builds of tavlo.dll, cross-built here with 20-windows' nlohmann-json
# package, and of libtavlo.so, checked in the package with their versions),
# and the example programs restoring that package from a folder feed and
# running over the virtual devices of examples/desk.json.
set -euo pipefail
if ! command -v dotnet > /dev/null; then
    echo "no .NET SDK (dotnet): the managed assembly, its tests and its package are not built"
    exit 0
fi
command -v mono > /dev/null || { echo "mono is needed (Debian: mono-runtime)"; exit 1; }
export DOTNET_NOLOGO=1 DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1
src="$TAVLO_ROOT/dotnet"
# The native library's file names, as the projects have them.
name() { dotnet msbuild "$src/TavloNative/TavloNative.csproj" -getProperty:"$1"; }
so="$(name TavloNativeLinuxFile)" dll="$(name TavloNativeWindowsFile)"
json="$TAVLO_BUILD_ROOT/windows/nlohmann-json"
if [ ! -f "$json/nlohmann_jsonConfig.cmake" ]; then
    echo "no nlohmann-json package for the cross build in $json: 20-windows.sh makes it"
    exit 1
fi

build="$TAVLO_BUILD_ROOT/dotnet"
mkdir -p "$build"
cmake -S "$TAVLO_ROOT" -B "$build/cmake" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTAVLO_BUILD_TESTS=OFF -DTAVLO_BUILD_TOOLS=OFF > "$build/configure.log" 2>&1 \
    || { cat "$build/configure.log"; exit 1; }
cmake --build "$build/cmake" -j "$(nproc)" --target tavlo_capi
cmake -S "$TAVLO_ROOT" -B "$build/windows" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$TAVLO_ROOT/cmake/mingw-w64-x86_64.cmake" -Dnlohmann_json_DIR="$json" \
    -DTAVLO_BUILD_TESTS=OFF -DTAVLO_BUILD_TOOLS=OFF > "$build/configure-windows.log" 2>&1 \
    || { cat "$build/configure-windows.log"; exit 1; }
cmake --build "$build/windows" -j "$(nproc)" --target tavlo_capi
windows_built="$build/windows/src/capi"
# The package carries stripped copies of both Release libraries.
linux="$build/native/linux" windows="$build/native/windows"
mkdir -p "$linux" "$windows"
strip --strip-unneeded -o "$linux/$so" "$build/cmake/src/capi/$so"
x86_64-w64-mingw32-strip --strip-unneeded -o "$windows/$dll" "$windows_built/$dll"

artifacts="$build/artifacts"
net() { dotnet "$@" -c Release --artifacts-path "$artifacts" -p:TavloNativeLinuxDir="$linux" -p:TavloNativeWindowsDir="$windows"; }

net build "$src/TavloNative/TavloNative.csproj"
# The XML documentation beside the assembly, for every target.
for tfm in net48 netstandard2.0; do
    test -f "$artifacts/bin/TavloNative/release_$tfm/TavloNative.xml" \
        || { echo "no TavloNative.xml beside the $tfm assembly"; exit 1; }
done
net test "$src/tests/TavloNative.Tests.csproj"

# The net48 build of the same tests, from another folder: the assembly finds
# libtavlo.so beside itself.
net build "$src/MonoTests/TavloNative.MonoTests.csproj"
(cd / && TAVLO_SIMULATE="$src/tests/devices.json" \
    mono --debug "$artifacts/bin/TavloNative.MonoTests/release/TavloNative.MonoTests.exe")

feed="$build/feed"
rm -rf "$feed"
net pack "$src/TavloNative/TavloNative.csproj" -o "$feed"
ls "$feed"
unzip -l "$feed"/TavloNative.*.nupkg | grep -q 'lib/net48/TavloNative.xml' \
    || { echo "the package carries no XML documentation"; exit 1; }

# What the package carries of the native libraries: the stripped Release
# builds of both platforms, each with the project's version.
version="$(sed -n 's/^project(TavloNative VERSION \([0-9.]*\) .*/\1/p' "$TAVLO_ROOT/CMakeLists.txt")"
unpacked="$build/package"
rm -rf "$unpacked"
mkdir -p "$unpacked"
unzip -q "$feed/TavloNative.$version.nupkg" -d "$unpacked"
packed_so="$unpacked/runtimes/linux-x64/native/$so" packed_dll="$unpacked/runtimes/win-x64/native/$dll"
cmp "$packed_so" "$linux/$so" || { echo "the package's $so is not the stripped Release build"; exit 1; }
cmp "$packed_dll" "$windows/$dll" || { echo "the package's $dll is not the stripped Release build"; exit 1; }
if readelf -S "$packed_so" | grep -qE '\.symtab|\.debug'; then
    echo "the package's $so is not stripped"; exit 1
fi
if x86_64-w64-mingw32-objdump -h "$packed_dll" | grep -q '\.debug'; then
    echo "the package's $dll is not stripped"; exit 1
fi
for cache in "$build/cmake/CMakeCache.txt" "$build/windows/CMakeCache.txt"; do
    grep -q "^CMAKE_BUILD_TYPE:STRING=Release$" "$cache" || { echo "$cache is no Release build"; exit 1; }
done
soname="$(readelf -d "$packed_so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')"
[ "$soname" = "$so.${version%%.*}" ] || { echo "the package's $so has the SONAME '$soname'"; exit 1; }
# The bytes themselves: the compiler may put a constant without a terminator
# right before the version text, which strings then shows joined to it.
LC_ALL=C grep -a -q -F -- "$version" "$packed_so" || { echo "the package's $so does not carry $version"; exit 1; }
# The version resource: FileVersion and ProductVersion, in UTF-16.
resource="$(strings -el "$packed_dll")"
grep -qx "FileVersion" <<< "$resource" && grep -qx "$version" <<< "$resource" \
    || { echo "the package's $dll has no file version $version"; exit 1; }
echo "the package carries the stripped Release $so ($soname) and $dll (file version $version)"

# The example restores the package just made: a folder of its own for the
# restored packages, without an older TavloNative of the same version.
packages="$build/consumer-packages"
rm -rf "$packages/tavlonative"
net build "$src/examples/ListDevices/ListDevices.csproj" \
    -p:RestoreAdditionalProjectSources="$feed" -p:RestorePackagesPath="$packages"
consumer="$artifacts/bin/ListDevices"
listing="$(cd / && TAVLO_SIMULATE="$TAVLO_ROOT/examples/desk.json" dotnet "$consumer"/release_net*.0/ListDevices.dll)"
echo "$listing"
count="$(grep -c ' sim:' <<< "$listing" || true)"
if [ "$count" -lt 1 ]; then
    echo "the example listed no virtual device"
    exit 1
fi
echo "the example listed $count virtual devices"
# The .NET Framework build carries the package's Windows library.
cmp "$windows/$dll" "$consumer/release_net48_win-x64/$dll"
echo "the net48 example got $dll from the package"

# One example per operation (dotnet/examples/Operations), from the same
# package, each run over the example scenario.
net build "$src/examples/Operations/Operations.csproj" \
    -p:RestoreAdditionalProjectSources="$feed" -p:RestorePackagesPath="$packages"
operations="$(echo "$artifacts"/bin/Operations/release_net*.0/Operations.dll)"
image="$build/example-image.bin"
head -c 100 /dev/zero > "$image"
example() {
    echo "Operations $*"
    (cd / && TAVLO_SIMULATE="$TAVLO_ROOT/examples/desk.json" dotnet "$operations" "$@")
}
example list > "$build/example-list.txt"
cat "$build/example-list.txt"
grep -q 'sim:aurora-headset index 0xFF' "$build/example-list.txt" || { echo "Operations list: no virtual headset"; exit 1; }
example battery sim:aurora-headset 0xff
# Reading the properties changes nothing; only set-model-name2 does.
example properties sim:aurora-headset 0xff | tee "$build/example-properties.txt"
grep -q '^model names ' "$build/example-properties.txt"
example set-model-name2 sim:aurora-headset 0xff EXAMPLE-2 | tee "$build/example-set.txt"
grep -q 'model name 2 is now EXAMPLE-2' "$build/example-set.txt"
# Each run loads the scenario afresh: properties shows the scenario's names.
example properties sim:aurora-headset 0xff | cmp - "$build/example-properties.txt"
# Bad input is answered with the usage (exit 2), never an unhandled exception.
for bad in "battery sim:aurora-headset zz" "battery sim:aurora-headset 256" "properties" "nosuch" \
           "update sim:aurora-headset 0x1g image.bin"; do
    # shellcheck disable=SC2086 # the words of one case
    set +e; example $bad > /dev/null 2> "$build/example-bad.txt"; code=$?; set -e
    if [ "$code" != 2 ] || ! grep -q '^usage: Operations' "$build/example-bad.txt"; then
        echo "Operations $bad: exit $code, not the usage"; cat "$build/example-bad.txt"; exit 1
    fi
done
set +e; example update sim:aurora-headset 0xff "$build/no-such-image.bin" > /dev/null 2> "$build/example-bad.txt"
code=$?; set -e
if [ "$code" != 1 ] || grep -q 'Unhandled' "$build/example-bad.txt"; then
    echo "Operations update with a missing file: exit $code"; cat "$build/example-bad.txt"; exit 1
fi
example update sim:aurora-headset 0xff "$image" | tee "$build/example-update.txt"
grep -q 'progress 100 %' "$build/example-update.txt"
example launch /bin/sh -c true
echo "every operation's example ran"

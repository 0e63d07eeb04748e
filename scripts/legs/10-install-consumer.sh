#!/usr/bin/env bash
# Installs the library into a prefix and builds a project outside the tree
# against the installed CMake package, then runs it.
set -euo pipefail
build="$TAVLO_BUILD_ROOT/install"
prefix="$build/prefix"
rm -rf "$prefix"
cmake -S "$TAVLO_ROOT" -B "$build/lib" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTAVLO_BUILD_TESTS=OFF -DTAVLO_BUILD_TOOLS=OFF -DCMAKE_INSTALL_PREFIX="$prefix"
cmake --build "$build/lib"
cmake --install "$build/lib" > /dev/null

# Only the public headers are installed, and they are complete: every header
# the installed ones include is installed too, and the internals are not.
include="$prefix/include/tavlo"
missing=0
while IFS= read -r header; do
    while IFS= read -r included; do
        if [ ! -f "$include/$included" ]; then
            echo "installed ${header#"$include"/} includes $included, which is not installed" >&2
            missing=1
        fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$header")
done < <(find "$include" -name '*.h')
for private in hid/linux/HidrawDevice.h hid/PlatformBackend.h sim/ScenarioNode.h sim/LineIndex.h \
               misc/windows/Win32Api.h native/DeviceFailures.h; do
    if [ -e "$include/$private" ]; then
        echo "the internal header $private is installed" >&2
        missing=1
    fi
done
[ "$missing" = 0 ]
cmake -S "$TAVLO_ROOT/examples/consumer" -B "$build/consumer" -G Ninja \
    -DCMAKE_PREFIX_PATH="$prefix"
cmake --build "$build/consumer"
"$build/consumer/consumer"

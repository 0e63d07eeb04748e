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
cmake -S "$TAVLO_ROOT/examples/consumer" -B "$build/consumer" -G Ninja \
    -DCMAKE_PREFIX_PATH="$prefix"
cmake --build "$build/consumer"
"$build/consumer/consumer"

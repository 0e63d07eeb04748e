#!/usr/bin/env bash
# Installs the libraries and the tavlo command into a prefix, checks what was
# installed, and builds programs outside the tree against it: a C++ and a C
# program through the CMake package and through pkg-config, then runs them.
set -euo pipefail
build="$TAVLO_BUILD_ROOT/install"
prefix="$build/prefix"
rm -rf "$prefix"
cmake -S "$TAVLO_ROOT" -B "$build/lib" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTAVLO_BUILD_TESTS=OFF -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib
cmake --build "$build/lib"
cmake --install "$build/lib" > /dev/null

# Both libraries under names that cannot be taken for each other, the C
# interface with its versioned name, a pkg-config file for each, the CMake
# package, the command and its man page.
major="$(sed -n 's/^project(TavloNative VERSION \([0-9]*\)\..*/\1/p' "$TAVLO_ROOT/CMakeLists.txt")"
missing=0
for file in lib/libtavlocpp.a lib/libtavlo.so "lib/libtavlo.so.$major" lib/pkgconfig/tavlocpp.pc \
            lib/pkgconfig/tavlo.pc lib/cmake/TavloNative/TavloNativeConfig.cmake \
            lib/cmake/TavloNative/TavloNativeTargets.cmake bin/tavlo share/man/man1/tavlo.1 \
            include/tavlo/capi/tavlo.h; do
    if [ ! -e "$prefix/$file" ]; then
        echo "cmake --install did not install $file" >&2
        missing=1
    fi
done
if [ -e "$prefix/lib/libtavlo.a" ]; then
    echo "a static libtavlo.a is installed beside libtavlo.so" >&2
    missing=1
fi
soname="$(objdump -p "$prefix/lib/libtavlo.so" | awk '$1 == "SONAME" {print $2}')"
if [ "$soname" != "libtavlo.so.$major" ]; then
    echo "libtavlo.so has the SONAME '$soname', not libtavlo.so.$major" >&2
    missing=1
fi
# Every layer is inside libtavlo.so, the launcher too: it needs none of our
# symbols from elsewhere.
undefined="$(nm -D --undefined-only -C "$prefix/lib/libtavlo.so" | grep -E 'TavloNative|HIDPP|HID::' || true)"
if [ -n "$undefined" ]; then
    echo "libtavlo.so needs symbols of ours from elsewhere:" >&2
    echo "$undefined" >&2
    missing=1
fi
for target in TavloNative::tavlo TavloNative::capi; do
    grep -q "add_library($target " "$prefix/lib/cmake/TavloNative/TavloNativeTargets.cmake" \
        || { echo "the CMake package lacks $target" >&2; missing=1; }
done
# (help2man writes a hyphen as \-)
man="$prefix/share/man/man1/tavlo.1"
grep -qF 'update\-config PATH INDEX FILE' "$man" \
    || { echo "the man page lacks the commands of tavlo --help" >&2; missing=1; }
for section in ENVIRONMENT EXAMPLES "SEE ALSO"; do
    grep -q "^\.SH \"*$section" "$man" || { echo "the man page has no $section section" >&2; missing=1; }
done
# Every variable the tool or the library reads is in ENVIRONMENT.
while IFS= read -r variable; do
    grep -qF ".B $variable" "$man" || { echo "the man page's ENVIRONMENT lacks $variable" >&2; missing=1; }
done < <(grep -rhoE '(getenv|environmentVariable)\("[A-Z_]+"\)' "$TAVLO_ROOT/src" "$TAVLO_ROOT/tools" \
             | sed 's/.*("\([A-Z_]*\)")/\1/' | sort -u)
# The guides it refers to are installed with it, and it names no other.
doc="$prefix/share/doc/TavloNative"
while IFS= read -r guide; do
    [ -f "$doc/$guide" ] || { echo "the man page refers to $guide, which is not installed" >&2; missing=1; }
done < <(sed 's/\\-/-/g' "$man" | grep -oE '[A-Za-z0-9_-]+\.md' | sort -u)
grep -qE 'docs/' "$man" && { echo "the man page refers to docs/ of the source tree" >&2; missing=1; }
for guide in "$TAVLO_ROOT"/docs/*.md; do
    [ -f "$doc/$(basename "$guide")" ] || { echo "docs/$(basename "$guide") is not installed" >&2; missing=1; }
done
[ -f "$doc/examples/desk.json" ] || { echo "the example scenario is not installed" >&2; missing=1; }
[ "$missing" = 0 ]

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
               misc/windows/Win32Api.h native/DeviceFailures.h launcher/CommandLine.h \
               native/CommandLine.h launcher/linux/ProcessReaper.h; do
    if [ -e "$include/$private" ]; then
        echo "the internal header $private is installed" >&2
        missing=1
    fi
done
# The launcher's public headers under launcher/, and under native/ (where they
# were first installed) a header of the same name that forwards to each.
for header in NativeWrapper.h StartupInfo.h ProcessInfo.h CreateProcessFlags.h PlatformHandle.h; do
    if [ ! -f "$include/launcher/$header" ]; then
        echo "the launcher's header launcher/$header is not installed" >&2
        missing=1
    elif ! grep -qx "#include \"launcher/$header\"" "$include/native/$header" 2>/dev/null; then
        echo "native/$header does not forward to launcher/$header" >&2
        missing=1
    fi
done
[ "$missing" = 0 ]
# Both paths in one program: the forwarding header and the one it names are
# the same declarations.
printf '#include "native/NativeWrapper.h"\n#include "launcher/NativeWrapper.h"\n#include "native/ProcessInfo.h"\n' \
    | c++ -std=c++17 -Wall -Werror -fsyntax-only -I"$include" -x c++ -

# The CMake package: TavloNative::tavlo and TavloNative::capi. Both programs
# start a program through the launcher too, which shows it is inside
# libtavlocpp and libtavlo.
scenario="$TAVLO_ROOT/examples/desk.json"
cmake -S "$TAVLO_ROOT/examples/consumer" -B "$build/consumer" -G Ninja \
    -DCMAKE_PREFIX_PATH="$prefix"
cmake --build "$build/consumer"
"$build/consumer/consumer"
TAVLO_SIMULATE="$scenario" "$build/consumer/consumer_c" > /dev/null

# pkg-config, from the installed tree alone: -ltavlocpp for C++, -ltavlo for C.
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
pc="$build/pkg-config"
mkdir -p "$pc"
# shellcheck disable=SC2046 # the flags are words
c++ -std=c++17 -Wall -Werror "$TAVLO_ROOT/examples/consumer/main.cpp" -o "$pc/consumer" \
    $(pkg-config --cflags --libs tavlocpp)
# shellcheck disable=SC2046
cc -std=c99 -Wall -Werror "$TAVLO_ROOT/examples/consumer/list.c" -o "$pc/consumer_c" \
    $(pkg-config --cflags --libs tavlo)
"$pc/consumer"
shown="$(TAVLO_SIMULATE="$scenario" LD_LIBRARY_PATH="$prefix/lib" "$pc/consumer_c")"
grep -q "^Fjell Mouse M42  index 0x01$" <<< "$shown" \
    || { echo "the C program over pkg-config showed:"; echo "$shown"; exit 1; }

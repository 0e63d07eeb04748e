#pragma once

#include "native/ByteArray.h"
#include "native/HostString.h"

#include <cstdint>
#include <string>
#include <vector>

namespace TavloNative {

// Conversions between host strings and byte arrays and the narrow strings,
// wide (UTF-16) strings and byte vectors of the native layers. Narrow text
// goes through a code page. No function fails on bad text: a failing
// conversion gives an empty string, invalid input is replaced.
namespace Util {

// The code page of the native layers' text: what devices send and are sent
// (names, model names, firmware prefixes) and the HID layer's paths are
// UTF-8 on every platform. Code page 0, the system's ANSI code page, is only
// for narrow text that comes from the host's own system.
constexpr int32_t Utf8 = 65001;

// A new array of `size` bytes copied from `bytePtr` (nothing is read for 0).
// Throws ArgumentException for a negative size.
ByteArray BytePtrToByteArray(const uint8_t *bytePtr, int32_t size);
// Replaces the vector's contents with the array's. Throws
// NullReferenceException for an absent array.
void ByteArrayToByteVector(std::vector<uint8_t> &byteVector, const ByteArray &byteArray);

// The units up to the first zero unit.
HostString wstoss(const std::u16string &ws);
// Null gives the empty string.
HostString wctoss(const char16_t *wc);
// Every unit, embedded zeros included; absent gives the empty string.
std::u16string sstows(const HostString &ss);

// The text up to the first zero byte, decoded from `codePage`.
HostString stoss(const std::string &s, int32_t codePage);
// Null gives the empty string.
HostString ctoss(const char *c, int32_t codePage);
// Encoded into `codePage`; absent or empty gives the empty string. Embedded
// zero units become zero bytes.
std::string sstos(const HostString &ss, int32_t codePage);

} // namespace Util
} // namespace TavloNative

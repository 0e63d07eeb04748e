#pragma once

// A path or name handed to the C interface: ASCII text widened to its UTF-16
// units, with the pointer and length the functions take.

#include "capi/tavlo.h"

#include <cstdint>
#include <string>

struct Text
{
    explicit Text(const std::string &s) : units(s.begin(), s.end()) {}
    const tavlo_char16 *data() const { return reinterpret_cast<const tavlo_char16 *>(units.c_str()); }
    int32_t size() const { return static_cast<int32_t>(units.size()); }
    std::u16string units;
};

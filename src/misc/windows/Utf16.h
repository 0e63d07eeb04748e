#pragma once

#include "misc/Utf16Codec.h"
#include "misc/windows/Win32Api.h"

#include <cstddef>
#include <string>

// UTF-8 <-> UTF-16 for the Windows code: paths, instance ids, device strings
// and system messages. Malformed input throws std::range_error, as the
// standard converters do.
namespace windows {

using WString = std::basic_string<WCHAR>;

inline WString toUtf16(const std::string &text)
{
    std::u16string units = Utf16Codec::decode(text.data(), text.size(), Utf16Codec::Invalid::Refuse);
    return WString(units.begin(), units.end());
}

inline std::string toUtf8(const WCHAR *text, std::size_t length)
{
    // WCHAR is a 16-bit type of its own on Windows.
    const std::u16string units(text, text + length);
    return Utf16Codec::encode(units.data(), units.size(), Utf16Codec::Invalid::Refuse);
}

inline std::string toUtf8(const WString &text) { return toUtf8(text.data(), text.size()); }

} // namespace windows

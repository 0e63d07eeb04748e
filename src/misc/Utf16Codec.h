#pragma once

#include <cstddef>
#include <string>

// UTF-8 <-> UTF-16 for every layer. What is not valid in its encoding is
// either refused with std::range_error, as the standard converters refuse it
// (the HID layer's paths, ids and device strings), or replaced by U+FFFD, one
// per maximal invalid UTF-8 subsequence or lone surrogate, as Windows converts
// with flags 0 (the host boundary).
class Utf16Codec
{
public:
    enum class Invalid
    {
        Refuse,
        Replace,
    };

    static std::u16string decode(const char *data, std::size_t length, Invalid invalid);
    // Decodes as decode(..., Replace) does, into [out, out + capacity): the
    // answer is the number of units the whole text needs, of which only the
    // first `capacity` are written (out may be null for 0). Allocates nothing.
    // Throws std::range_error where decode(..., Refuse) would; allocates nothing.
    static void checkUtf8(const char *data, std::size_t length);
    static std::size_t decodeReplacing(const char *data, std::size_t length, char16_t *out,
                                       std::size_t capacity);
    // The length (1 to 4) of the well-formed UTF-8 sequence that starts
    // [data, data + length), with its code point; 0 when none starts there.
    static std::size_t sequenceAt(const char *data, std::size_t length, char32_t &codePoint);
    static std::string encode(const char16_t *units, std::size_t length, Invalid invalid);
};

/*
 * Forwards each conversion to Utf16Codec with replacement chosen for invalid input.
 */
#include "native/Utf8Codec.h"

#include "misc/Utf16Codec.h"

namespace TavloNative {
namespace Utf8Codec {

std::u16string decode(const char *data, std::size_t length)
{
    return Utf16Codec::decode(data, length, Utf16Codec::Invalid::Replace);
}

std::size_t decode(const char *data, std::size_t length, char16_t *out, std::size_t capacity)
{
    // The count can exceed capacity, so a caller can measure with capacity 0, then decode into a
    // buffer of that size.
    return Utf16Codec::decodeReplacing(data, length, out, capacity);
}

std::string encode(const char16_t *units, std::size_t length)
{
    return Utf16Codec::encode(units, length, Utf16Codec::Invalid::Replace);
}

} // namespace Utf8Codec
} // namespace TavloNative

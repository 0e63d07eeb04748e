#pragma once

#include <cstddef>
#include <string>

namespace TavloNative {

// UTF-8 <-> UTF-16 without failure, as the Windows converter behaves with
// flags 0: each maximal invalid UTF-8 subsequence decodes to one U+FFFD, a
// lone surrogate encodes as U+FFFD. Internal to the library.
namespace Utf8Codec {

std::u16string decode(const char *data, std::size_t length);
// The number of units the text decodes to; the first `capacity` of them are
// written to `out` (which may be null for 0). Allocates nothing.
std::size_t decode(const char *data, std::size_t length, char16_t *out, std::size_t capacity);
std::string encode(const char16_t *units, std::size_t length);

} // namespace Utf8Codec
} // namespace TavloNative

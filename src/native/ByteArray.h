#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace TavloNative {

// The host's byte array: shared, possibly absent (null). Its length is fixed
// at creation in the host; here it is a vector that nobody resizes.
using ByteArray = std::shared_ptr<std::vector<uint8_t>>;

// A new array of `length` zero bytes.
inline ByteArray NewByteArray(std::size_t length)
{
    return std::make_shared<std::vector<uint8_t>>(length);
}

} // namespace TavloNative

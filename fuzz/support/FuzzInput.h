#pragma once

// The fuzzer's bytes, consumed from the front. Reading past the end gives
// zeros, so every input, however short, drives a whole run.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

class Input
{
public:
    Input(const uint8_t *data, std::size_t size) : _data(data), _size(size) {}

    bool empty() const { return _pos >= _size; }
    std::size_t left() const { return empty() ? 0 : _size - _pos; }

    uint8_t byte() { return empty() ? 0 : _data[_pos++]; }
    uint16_t word() { return static_cast<uint16_t>(byte() << 8 | byte()); }

    // Up to `n` bytes, fewer when the input ends.
    std::vector<uint8_t> bytes(std::size_t n)
    {
        n = std::min(n, left());
        std::vector<uint8_t> out(_data + _pos, _data + _pos + n);
        _pos += n;
        return out;
    }
    // A length byte (reduced modulo `bound` + 1), then that many bytes.
    std::vector<uint8_t> counted(std::size_t bound) { return bytes(byte() % (bound + 1)); }
    std::string text(std::size_t bound)
    {
        std::vector<uint8_t> b = counted(bound);
        return std::string(b.begin(), b.end());
    }
    // Everything not consumed yet.
    std::vector<uint8_t> rest() { return bytes(left()); }

private:
    const uint8_t *_data;
    std::size_t _size;
    std::size_t _pos = 0;
};

} // namespace fuzz

#pragma once

#include "hidpp/Report.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <vector>

namespace HIDPP {

// The parameter bytes of one HID++ request or answer, held inline: at most
// the 60 of the longest report. Making, copying and returning one never
// allocates, so a request and its answer cost no heap.
//
//   HIDPP::Parameters answer = device->call(index, function, {0x01, 0x02}, timeout);
//   if (answer.size() < 3) ...; answer[0] ...
class Parameters
{
public:
    static constexpr std::size_t Capacity = Report::MaxReportLength - Report::HeaderLength;

    using value_type = uint8_t;
    using const_iterator = const uint8_t *;

    Parameters() = default;
    // Throws std::length_error beyond Capacity bytes.
    Parameters(std::initializer_list<uint8_t> bytes) : Parameters(bytes.begin(), bytes.size()) {}
    Parameters(const uint8_t *bytes, std::size_t size) { assign(bytes, size); }
    // The parameter area of `report`, trailing zeros included.
    explicit Parameters(const Report &report)
        : Parameters(report.parametersBegin(),
                     static_cast<std::size_t>(report.parametersEnd() - report.parametersBegin()))
    {
    }

    void assign(const uint8_t *bytes, std::size_t size)
    {
        if (size > Capacity)
            throw std::length_error("Parameters too long");
        std::copy_n(bytes, size, _bytes.begin());
        _size = static_cast<uint8_t>(size);
    }

    std::size_t size() const { return _size; }
    bool empty() const { return _size == 0; }
    const uint8_t *data() const { return _bytes.data(); }
    uint8_t *data() { return _bytes.data(); }
    const uint8_t *begin() const { return _bytes.data(); }
    const uint8_t *end() const { return _bytes.data() + _size; }
    // Unchecked, as a vector's.
    uint8_t operator[](std::size_t at) const { return _bytes[at]; }
    uint8_t &operator[](std::size_t at) { return _bytes[at]; }

    std::vector<uint8_t> toVector() const { return std::vector<uint8_t>(begin(), end()); }

    friend bool operator==(const Parameters &a, const Parameters &b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator!=(const Parameters &a, const Parameters &b) { return !(a == b); }

private:
    std::array<uint8_t, Capacity> _bytes{};
    uint8_t _size = 0;
};

} // namespace HIDPP

#pragma once

#include <cstdint>

namespace HID {

// A HID usage: usage page first, then the usage id within the page.
struct Usage
{
    uint16_t usage_page = 0;
    uint16_t usage = 0;

    constexpr Usage() = default;
    constexpr Usage(uint16_t page, uint16_t id) : usage_page(page), usage(id) {}

    // The 32-bit form used in dumps: page in the high half, id in the low half.
    constexpr uint32_t value() const { return (uint32_t(usage_page) << 16) | usage; }

    friend constexpr bool operator==(const Usage &a, const Usage &b)
    {
        return a.usage_page == b.usage_page && a.usage == b.usage;
    }
    friend constexpr bool operator!=(const Usage &a, const Usage &b) { return !(a == b); }
    friend constexpr bool operator<(const Usage &a, const Usage &b) { return a.value() < b.value(); }
};

} // namespace HID

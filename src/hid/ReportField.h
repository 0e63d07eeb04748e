#pragma once

#include "hid/Usage.h"

#include <cstdint>
#include <variant>
#include <vector>

namespace HID {

// One main item of a report, in the order its data lies in the report.
struct ReportField
{
    // The main item's data bits exactly as declared.
    struct Flags
    {
        enum Bits : uint32_t
        {
            Constant = 0x1, // clear: Data
            Variable = 0x2, // clear: Array
        };
        uint32_t bits = 0;

        constexpr Flags() = default;
        constexpr explicit Flags(uint32_t b) : bits(b) {}
        constexpr bool constant() const { return bits & Constant; }
        constexpr bool variable() const { return bits & Variable; }
        friend constexpr bool operator==(Flags a, Flags b) { return a.bits == b.bits; }
        friend constexpr bool operator!=(Flags a, Flags b) { return a.bits != b.bits; }
    };

    // Usages first to last inclusive, on one usage page.
    struct UsageRange
    {
        Usage first;
        Usage last;
        friend constexpr bool operator==(const UsageRange &a, const UsageRange &b)
        {
            return a.first == b.first && a.last == b.last;
        }
    };

    using UsageList = std::vector<Usage>;

    Flags flags;
    uint32_t count = 0; // number of data elements
    uint32_t size = 0;  // bits per element
    // A usage list (the last usage applies to any further elements) or a range.
    std::variant<UsageList, UsageRange> usages;

    bool hasUsageList() const { return std::holds_alternative<UsageList>(usages); }
    bool hasUsageRange() const { return std::holds_alternative<UsageRange>(usages); }
    const UsageList &usageList() const { return std::get<UsageList>(usages); }
    UsageList &usageList() { return std::get<UsageList>(usages); }
    const UsageRange &usageRange() const { return std::get<UsageRange>(usages); }

    friend bool operator==(const ReportField &a, const ReportField &b)
    {
        return a.flags == b.flags && a.count == b.count && a.size == b.size && a.usages == b.usages;
    }
    friend bool operator!=(const ReportField &a, const ReportField &b) { return !(a == b); }
};

} // namespace HID

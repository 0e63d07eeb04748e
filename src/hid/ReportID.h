#pragma once

#include <cstdint>

namespace HID {

// One report of a collection: its type (the HID main item tag) and id byte.
struct ReportID
{
    enum class Type : int32_t
    {
        Input = 8,
        Output = 9,
        Feature = 11,
    };

    Type type = Type::Input;
    uint32_t id = 0; // 0 when the device declares no report ids

    constexpr ReportID() = default;
    constexpr ReportID(Type t, uint32_t reportId) : type(t), id(reportId) {}

    static const char *typeName(Type type);

    friend constexpr bool operator==(const ReportID &a, const ReportID &b)
    {
        return a.type == b.type && a.id == b.id;
    }
    friend constexpr bool operator!=(const ReportID &a, const ReportID &b) { return !(a == b); }
    // Input before Output before Feature, then by id.
    friend constexpr bool operator<(const ReportID &a, const ReportID &b)
    {
        if (a.type != b.type)
            return static_cast<int32_t>(a.type) < static_cast<int32_t>(b.type);
        return a.id < b.id;
    }
};

} // namespace HID

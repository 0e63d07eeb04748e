#pragma once

#include <cstddef>
#include <cstdint>

namespace TavloNative {

// Charge level for a battery voltage: 178 rows from 3400 mV to 4300 mV,
// voltages strictly increasing, levels non-decreasing.
class BatteryVoltageMap
{
public:
    struct Row
    {
        uint16_t Millivolts;
        uint16_t Percent;
    };
    static constexpr std::size_t RowCount = 178;
    static const Row Rows[RowCount];

    // The level of the first row whose voltage is at least `millivolts`;
    // 100 above the last row.
    static uint16_t Lookup(uint16_t millivolts);
};

} // namespace TavloNative

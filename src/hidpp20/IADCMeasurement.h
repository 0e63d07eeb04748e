#pragma once

#include "hidpp/Parameters.h"
#include "hidpp20/FeatureClient.h"

#include <cstdint>
#include <vector>

namespace HIDPP20 {

// Feature 0x1F20: the battery voltage as measured by the device's converter,
// found on headsets. A headset that is connected but idle answers with an
// error instead.
class IADCMeasurement : public FeatureClient
{
public:
    static constexpr uint16_t ID = 0x1F20;

    enum Function : uint32_t
    {
        GetADCMeasurement = 0,
    };

    enum Flags : uint8_t
    {
        MeasurementPresent = 0x01,
        Charging = 0x02,
    };

    struct Measurement
    {
        uint16_t voltage = 0; // millivolts
        bool present = false; // without it, the device reports no battery state
        bool charging = false;
    };

    explicit IADCMeasurement(Device *device);

    Measurement getADCMeasurement();
    // The measurement in an answer's parameters, or in a battery
    // notification's: millivolts, big-endian, then flags. Throws for fewer
    // than three.
    static Measurement decode(const std::vector<uint8_t> &params);
    static Measurement decode(const HIDPP::Parameters &params);
};

} // namespace HIDPP20

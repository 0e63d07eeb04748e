#include "hidpp20/IADCMeasurement.h"

#include <stdexcept>

namespace HIDPP20 {

IADCMeasurement::IADCMeasurement(Device *device) : FeatureClient(device, ID, "ADCMeasurement") {}

IADCMeasurement::Measurement IADCMeasurement::getADCMeasurement()
{
    return decode(call(GetADCMeasurement));
}

IADCMeasurement::Measurement IADCMeasurement::decode(const std::vector<uint8_t> &r)
{
    if (r.size() < 3)
        throw std::runtime_error("Invalid GetADCMeasurement response");
    Measurement m;
    m.voltage = static_cast<uint16_t>(r[0] << 8 | r[1]);
    m.present = (r[2] & MeasurementPresent) != 0;
    m.charging = (r[2] & Charging) != 0;
    return m;
}

} // namespace HIDPP20

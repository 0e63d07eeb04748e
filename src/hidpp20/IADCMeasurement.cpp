#include "hidpp20/IADCMeasurement.h"

#include <algorithm>
#include <stdexcept>

namespace HIDPP20 {

IADCMeasurement::IADCMeasurement(Device *device) : FeatureClient(device, ID, "ADCMeasurement") {}

IADCMeasurement::Measurement IADCMeasurement::getADCMeasurement()
{
    return decode(call(GetADCMeasurement));
}

IADCMeasurement::Measurement IADCMeasurement::decode(const std::vector<uint8_t> &r)
{
    // Only the first bytes count; a report holds no more than Capacity.
    return decode(HIDPP::Parameters(r.data(), std::min(r.size(), HIDPP::Parameters::Capacity)));
}

IADCMeasurement::Measurement IADCMeasurement::decode(const HIDPP::Parameters &r)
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

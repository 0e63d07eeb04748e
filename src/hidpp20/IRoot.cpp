#include "hidpp20/IRoot.h"

#include "hidpp20/Device.h"
#include "hidpp20/FeatureClient.h"

#include <stdexcept>

namespace HIDPP20 {

IRoot::IRoot(Device *device) : _device(device) {}

uint8_t IRoot::getFeature(uint16_t featureId, bool *obsolete, bool *hidden)
{
    const HIDPP::Parameters r =
        _device->call(index, GetFeature,
                      {static_cast<uint8_t>(featureId >> 8), static_cast<uint8_t>(featureId & 0xFF)},
                      FeatureClient::Timeout);
    // Every answer carries at least a short report's three bytes.
    if (r.size() < 2)
        throw std::runtime_error("Invalid GetFeature response");
    if (obsolete)
        *obsolete = (r[1] & 0x80) != 0;
    if (hidden)
        *hidden = (r[1] & 0x40) != 0;
    return r[0];
}

} // namespace HIDPP20

/*
 * Reads and writes the hidden-features status byte, passing values through without interpreting
 * them.
 */
#include "hidpp20/IHiddenFeatures.h"

#include <stdexcept>

namespace HIDPP20 {

IHiddenFeatures::IHiddenFeatures(Device *device)
    : FeatureClient(device, ID, "Enable hidden features"), _device(device)
{
}

uint8_t IHiddenFeatures::getEnableStatus()
{
    const auto r = call(GetEnableStatus);
    if (r.empty())
        throw std::runtime_error("Invalid GetEnableStatus response");
    return r[0];
}

uint8_t IHiddenFeatures::setEnableStatus(uint8_t status)
{
    const auto r = call(SetEnableStatus, {status});
    if (r.empty())
        throw std::runtime_error("Invalid SetEnableStatus response");
    // This comes from the answer and is not a copy of the argument, so callers can compare the
    // two.
    return r[0];
}

} // namespace HIDPP20

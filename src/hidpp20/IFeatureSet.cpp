#include "hidpp20/IFeatureSet.h"

#include <stdexcept>

namespace HIDPP20 {

IFeatureSet::IFeatureSet(Device *device) : FeatureClient(device, ID, "FeatureSet") {}

uint8_t IFeatureSet::getCount()
{
    const auto r = call(GetCount);
    if (r.empty())
        throw std::runtime_error("Invalid GetCount response");
    return r[0];
}

IFeatureSet::Entry IFeatureSet::getFeatureID(uint8_t index)
{
    const auto r = call(GetFeatureID, {index});
    // The version byte comes from feature version 1 on; a short answer still
    // holds it (zero).
    if (r.size() < 3)
        throw std::runtime_error("Invalid GetFeatureID response");
    Entry entry;
    entry.id = uint16_t(r[0] << 8 | r[1]);
    entry.type = r[2];
    entry.version = r.size() > 3 ? r[3] : 0;
    return entry;
}

} // namespace HIDPP20

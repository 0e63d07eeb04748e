#include "hidpp20/IDeviceTypeName.h"

#include <algorithm>
#include <stdexcept>

namespace HIDPP20 {

IDeviceTypeName::IDeviceTypeName(Device *device) : FeatureClient(device, ID, "DeviceTypeName") {}

uint8_t IDeviceTypeName::getDeviceNameCount()
{
    const auto r = call(GetDeviceNameCount);
    if (r.empty())
        throw std::runtime_error("Invalid GetDeviceNameCount response");
    return r[0];
}

std::string IDeviceTypeName::getDeviceName()
{
    const std::size_t count = getDeviceNameCount();
    std::string name;
    name.reserve(count);
    while (name.size() < count) {
        // Ask from the first character still missing.
        const auto r = call(GetDeviceName, {static_cast<uint8_t>(name.size())});
        const auto end = std::find(r.begin(), r.end(), 0);
        if (end == r.begin())
            break;
        name.append(r.begin(), end);
    }
    return name;
}

IDeviceTypeName::DeviceType IDeviceTypeName::getDeviceType()
{
    const auto r = call(GetDeviceType);
    if (r.empty())
        throw std::runtime_error("Invalid GetDeviceType response");
    return static_cast<DeviceType>(r[0]);
}

std::string IDeviceTypeName::typeName(DeviceType type)
{
    if (const auto *row = ProtocolCodes::find(ProtocolCodes::DeviceTypes, type))
        return row->label;
    return "<Unknown:" + std::to_string(unsigned(type)) + ">";
}

} // namespace HIDPP20

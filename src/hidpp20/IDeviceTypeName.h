#pragma once

#include "hidpp20/FeatureClient.h"
#include "misc/ProtocolCodes.h"

#include <cstdint>
#include <string>

namespace HIDPP20 {

// Feature 0x0005: the device's marketing name (handed out in pieces) and type.
class IDeviceTypeName : public FeatureClient
{
public:
    static constexpr uint16_t ID = 0x0005;

    enum Function : uint32_t
    {
        GetDeviceNameCount = 0,
        GetDeviceName = 1,
        GetDeviceType = 2,
    };

    // The device type code, with its names and texts in misc/ProtocolCodes.h
    // (IDeviceTypeName::DeviceType::Mouse); other codes pass through.
    using DeviceType = ProtocolCodes::DeviceType;

    explicit IDeviceTypeName(Device *device);

    uint8_t getDeviceNameCount();
    // The name's bytes as the device sends them.
    std::string getDeviceName();
    DeviceType getDeviceType();

    // The type's label from ProtocolCodes::DeviceTypes; "<Unknown:25>" for a
    // code outside it.
    static std::string typeName(DeviceType type);
};

} // namespace HIDPP20

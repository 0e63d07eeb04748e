#pragma once

#include "hidpp20/FeatureClient.h"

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

    // The codes of ProtocolCodes::DeviceType (misc/ProtocolCodes.h), whose
    // table gives their texts; named here for the feature's own callers.
    enum DeviceType : uint8_t
    {
        Keyboard = 0,
        RemoteControl = 1,
        Numpad = 2,
        Mouse = 3,
        Trackpad = 4,
        Trackball = 5,
        Presenter = 6,
        Receiver = 7,
        Headset = 8,
        Webcam = 9,
        SteeringWheel = 10,
        Joystick = 11,
        Gamepad = 12,
        Dock = 13,
        Speaker = 14,
        Microphone = 15,
        IlluminationLight = 16,
        ProgrammableController = 17,
        CarSimPedals = 18,
        Adapter = 19,
    };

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

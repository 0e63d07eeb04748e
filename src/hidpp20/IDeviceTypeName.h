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
    // Its values by their names in this class too (IDeviceTypeName::Mouse),
    // as the enumerators of a nested enumeration are named.
    static constexpr DeviceType Keyboard = DeviceType::Keyboard;
    static constexpr DeviceType RemoteControl = DeviceType::RemoteControl;
    static constexpr DeviceType Numpad = DeviceType::Numpad;
    static constexpr DeviceType Mouse = DeviceType::Mouse;
    static constexpr DeviceType Trackpad = DeviceType::Trackpad;
    static constexpr DeviceType Trackball = DeviceType::Trackball;
    static constexpr DeviceType Presenter = DeviceType::Presenter;
    static constexpr DeviceType Receiver = DeviceType::Receiver;
    static constexpr DeviceType Headset = DeviceType::Headset;
    static constexpr DeviceType Webcam = DeviceType::Webcam;
    static constexpr DeviceType SteeringWheel = DeviceType::SteeringWheel;
    static constexpr DeviceType Joystick = DeviceType::Joystick;
    static constexpr DeviceType Gamepad = DeviceType::Gamepad;
    static constexpr DeviceType Dock = DeviceType::Dock;
    static constexpr DeviceType Speaker = DeviceType::Speaker;
    static constexpr DeviceType Microphone = DeviceType::Microphone;
    static constexpr DeviceType IlluminationLight = DeviceType::IlluminationLight;
    static constexpr DeviceType ProgrammableController = DeviceType::ProgrammableController;
    static constexpr DeviceType CarSimPedals = DeviceType::CarSimPedals;
    static constexpr DeviceType Adapter = DeviceType::Adapter;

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

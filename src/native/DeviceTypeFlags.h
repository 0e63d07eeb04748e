#pragma once

#include <cstdint>

namespace TavloNative {

// Device type: the code of the device-type feature, taken over unchanged
// (other values are carried as they are).
enum class DeviceTypeFlags : uint8_t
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

} // namespace TavloNative

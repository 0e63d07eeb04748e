#pragma once

#include <cstdint>

namespace TavloNative {

// Kind of firmware entity: the entity type code of the firmware feature, taken
// over unchanged.
enum class FirmwareTypeFlags : uint8_t
{
    Firmware = 0,
    Bootloader = 1,
    Hardware = 2,
    Touchpad = 3,
    OpticalSensor = 4,
    Softdevice = 5,
    RFCompanionMCU = 6,
    FactoryApplication = 7,
    RGBCustomEffect = 8,
    MotorDrive = 9,
};

} // namespace TavloNative

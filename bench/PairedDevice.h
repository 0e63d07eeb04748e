#pragma once

// The paired device of the enumeration benchmarks: firmware and boot loader
// entities, a name and a type, and a battery, on the wireless link.

#include "sim/Hidpp20Device.h"

#include <string>

namespace bench {

// The device in `slot` of the `receiver`-th receiver, each with its own
// unit id and name.
inline sim::Hidpp20Device::Config pairedDevice(int receiver, int slot)
{
    using D = sim::Hidpp20Device;
    D::Config c;
    c.features = {{D::DeviceFWVersion, 1}, {D::DeviceTypeName, 2}, {D::BatteryVoltage, 3}};
    c.unitID = {uint8_t(receiver), uint8_t(slot), 0x33, 0x44};
    c.transports = 0x04;
    c.modelIDs = {0x5201, 0, 0};
    D::Firmware app;
    app.prefix = "NRM";
    app.number = 0x12;
    app.transportID = 0x5201;
    D::Firmware boot;
    boot.type = 1;
    boot.prefix = "ABL";
    boot.active = 0;
    c.firmware = {app, boot};
    c.name = "Bench Mouse " + std::to_string(receiver) + "." + std::to_string(slot);
    c.type = 3;
    return c;
}

} // namespace bench

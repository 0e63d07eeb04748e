#pragma once

// Device models for the fault tests: a mouse with every feature the host
// operations use, and a receiver with a mouse paired in each of two slots.

#include "sim/Hidpp20Device.h"
#include "sim/Receiver.h"

#include <memory>
#include <string>

namespace faults {

// Feature indexes of mouse(); 0 is the root feature.
constexpr uint8_t Firmware = 1, TypeName = 2, Battery = 3, Hidden = 4, Property = 5, DFU = 6;

inline sim::Hidpp20Device::Config mouse(const std::string &name = "Fault Mouse")
{
    using D = sim::Hidpp20Device;
    D::Config c;
    c.features = {{D::DeviceFWVersion, Firmware}, {D::DeviceTypeName, TypeName},
                  {D::BatteryVoltage, Battery},   {D::HiddenFeatures, Hidden},
                  {D::DeviceProperty, Property},  {D::DFU, DFU}};
    c.unitID = {1, 2, 3, 4};
    c.transports = 0x08;
    c.modelIDs = {0xC542, 0, 0};
    D::Firmware app;
    app.prefix = "NRM";
    app.number = 0x12;
    app.transportID = 0xC542;
    c.firmware = {app};
    c.name = name;
    c.type = 3;
    c.voltage = 3950;
    c.extendedModelID = 9;
    c.properties[{5, 0}] = {'A', 'l', 'p', 'h', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0};
    c.properties[{6, 0}] = {'B', 'e', 't', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    return c;
}

// A receiver with two slots, a mouse paired in each.
inline std::shared_ptr<sim::Receiver> receiver()
{
    sim::Receiver::Config c;
    c.maxDevices = 2;
    for (unsigned slot = 0; slot < 2; ++slot) {
        sim::Receiver::Pairing p;
        p.wirelessProductID = 0x4101;
        p.name = "paired";
        p.device = std::make_shared<sim::Hidpp20Device>(mouse("Paired " + std::to_string(slot + 1)));
        c.slots[slot] = p;
    }
    return std::make_shared<sim::Receiver>(c);
}

} // namespace faults

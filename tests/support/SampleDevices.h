#pragma once

// Device models the host-level tests share: a mouse with every feature the
// host operations use, and a receiver with devices paired in its slots.
//
//   #include "support/SampleDevices.h"
//
//   auto mouse = std::make_shared<sim::Hidpp20Device>(samples::mouse("Desk Mouse"));
//   auto receiver = samples::receiver(6, {{1, mouse}});   // paired at index 1
//
// Header only, over the library's device models.

#include "sim/Hidpp20Device.h"
#include "sim/Receiver.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

namespace samples {

// Feature indexes of mouse(); 0 is the root feature.
constexpr uint8_t Firmware = 1, TypeName = 2, Battery = 3, Hidden = 4, Property = 5, DFU = 6;

// A mouse on USB: firmware and boot loader entities, type 3, 3950 mV.
inline sim::Hidpp20Device::Config mouse(const std::string &name = "Test Mouse")
{
    using D = sim::Hidpp20Device;
    D::Config c;
    c.features = {{D::DeviceFWVersion, Firmware}, {D::DeviceTypeName, TypeName},
                  {D::BatteryVoltage, Battery},   {D::HiddenFeatures, Hidden},
                  {D::DeviceProperty, Property},  {D::DFU, DFU}};
    c.unitID = {0x11, 0x22, 0x33, 0x44};
    c.transports = 0x08;
    c.modelIDs = {0xC542, 0, 0};
    c.extendedModelID = 7;
    D::Firmware app;
    app.type = 0;
    app.prefix = "NRM";
    app.number = 0x12;
    app.revision = 3;
    app.build = 42;
    app.active = 1;
    app.transportID = 0xC542;
    D::Firmware boot;
    boot.type = 1;
    boot.prefix = "ABL";
    boot.number = 1;
    boot.active = 0;
    c.firmware = {app, boot};
    c.name = name;
    c.type = 3;
    c.voltage = 3950;
    return c;
}

// A receiver with `maxDevices` slots and these devices, each given with its
// device index (slot = index - 1), answering in the given register layout.
inline std::shared_ptr<sim::Receiver> receiver(
    uint8_t maxDevices,
    std::initializer_list<std::pair<unsigned, std::shared_ptr<sim::HidppModel>>> devices,
    sim::Receiver::Layout layout = sim::Receiver::Layout::Slot)
{
    sim::Receiver::Config c;
    c.maxDevices = maxDevices;
    c.layout = layout;
    for (const auto &d : devices) {
        sim::Receiver::Pairing p;
        p.wirelessProductID = 0x4101;
        p.name = "paired";
        p.device = d.second;
        c.slots.at(d.first - 1) = p;
    }
    return std::make_shared<sim::Receiver>(c);
}

} // namespace samples

#pragma once

// Device models the tests share: a mouse with every feature the host
// operations use, a receiver with devices paired in its slots, and two
// headsets for the tests of the HID++ 2.0 model and its clients.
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

// A headset (type 8) on protocol 4.2, over BTLE and USB, with a feature for
// every feature client: entities "AUR" 04.12 build 0103 and "ABL", a name of
// 33 characters, 4020 mV, 80 % on the unified battery, property 5 "H9-AUR".
// For the clients' tests through the whole stack (tests/hidpp20/EndToEndTest),
// which assert nearly every value here as the clients decode it.
inline sim::Hidpp20Device::Config clientHeadset()
{
    using D = sim::Hidpp20Device;
    D::Config config;
    config.protocolMajor = 4;
    config.protocolMinor = 2;
    config.features = {
        {D::DeviceFWVersion, 1},
        {D::DeviceTypeName, 2},
        {D::UnifiedBattery, 3},
        {D::BatteryVoltage, 4},
        {D::HiddenFeatures, 5, false, true},
        {D::DeviceProperty, 6, false, true},
        {D::DFU, 7},
        {0x2201, 9, true, false},
    };
    config.unitID = {0xA1, 0xB2, 0xC3, 0xD4};
    config.transports = 0x0A;
    config.modelIDs = {0x5205, 0xC542, 0};
    config.extendedModelID = 2;
    config.capabilities = 1;
    config.serialNumber = "2347AP0H9X01";
    D::Firmware app;
    app.type = 0;
    app.prefix = "AUR";
    app.number = 0x04;
    app.revision = 0x12;
    app.build = 0x0103;
    app.active = 1;
    app.transportID = 0x0AB7;
    app.extra = {1, 2, 3, 4, 5};
    D::Firmware boot;
    boot.type = 1;
    boot.prefix = "ABL";
    boot.active = 0;
    config.firmware = {app, boot};
    config.name = "Aurora H9 Wireless Gaming Headset";
    config.type = 8;
    config.voltage = 4020;
    config.voltageFlags = 0x81;
    config.stateOfCharge = 80;
    config.levels = 0x08;
    config.batteryStatus = 1;
    config.nameCount = 32;
    config.configurableName = "Aurora H9";
    config.properties[{5, 0}] = {'H', '9', '-', 'A', 'U', 'R'};
    return config;
}

// A headset (type 8) whose features carry every type bit, with an ADC
// measurement: entities "NRK" 12.03 build 42 and "BL", a name of 26
// characters (two short reports' worth), 3950 mV, 55 % on the unified battery.
// For the model's tests on the wire (tests/sim/Hidpp20DeviceTest), which
// compare raw answers byte for byte, so every value here shows in them.
inline sim::Hidpp20Device::Config wireHeadset()
{
    using D = sim::Hidpp20Device;
    D::Config c;
    c.features = {{0x0003, 1}, {0x0005, 2, true, false, 1}, {0x1001, 3}, {0x1004, 4},
                  {0x1E00, 5, false, true}, {0x1806, 6, false, true}, {0x00D0, 7}, {0x2201, 8},
                  {0x1000, 9}, {0x1F20, 10, false, false, 0, true}};
    c.unitID = {0x11, 0x22, 0x33, 0x44};
    c.transports = 0x0A;
    c.modelIDs = {0x5205, 0xC542, 0};
    c.extendedModelID = 7;
    c.capabilities = 1;
    c.serialNumber = "SN0123456789";
    D::Firmware app;
    app.type = 0;
    app.prefix = "NRK";
    app.number = 0x12;
    app.revision = 3;
    app.build = 42;
    app.active = 1;
    app.transportID = 0xC542;
    app.extra = {1, 2, 3, 4, 5};
    D::Firmware boot;
    boot.type = 1;
    boot.prefix = "BL";
    c.firmware = {app, boot};
    c.name = "Aurora H9 Wireless Headset"; // 26 characters
    c.type = 8;
    c.voltage = 3950;
    c.voltageFlags = 0x81;
    c.stateOfCharge = 55;
    c.levels = 0x08;
    c.batteryStatus = 2;
    c.nextLevel = 50;
    c.nameCount = 20;
    return c;
}

} // namespace samples

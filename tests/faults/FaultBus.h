#pragma once

// The fault tests' devices on the virtual bus (the models of FaultDevices.h)
// and the check that an operation left nothing open on a device.

#include "FaultDevices.h"
#include "FaultyModel.h"

#include "hid/virtual/VirtualBus.h"
#include "native/HIDPPWrapper.h"
#include "sim/Collections.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class FaultBus : public ::testing::Test
{
protected:
    void SetUp() override { HID::VirtualBus::instance().clear(); }
    void TearDown() override { HID::VirtualBus::instance().clear(); }

    static sim::Hidpp20Device::Config mouse(const std::string &name = "Fault Mouse")
    {
        return faults::mouse(name);
    }
    static std::shared_ptr<sim::Receiver> receiver() { return faults::receiver(); }

    // Puts a device with short and long HID++ collections on the bus; reads
    // that find nothing return at once. `hidppOpens` false: both HID++
    // collections refuse to be opened (a keyboard collection still opens).
    static std::shared_ptr<HID::VirtualDevice> add(const std::string &name,
                                                   std::shared_ptr<HID::VirtualDeviceModel> model,
                                                   bool hidppOpens = true)
    {
        HID::VirtualDeviceInfo info;
        info.name = name;
        info.vendorID = 0x1209;
        info.productID = 0x5201;
        info.manufacturer = "Fjell";
        info.product = name;
        info.collections = {{sim::Collections::keyboard(1)},
                            {sim::Collections::hidppShort(), !hidppOpens},
                            {sim::Collections::hidppLong(), !hidppOpens}};
        auto device = HID::VirtualBus::instance().add(std::move(info), std::move(model));
        device->setImmediateTimeouts(true);
        return device;
    }

    static TavloNative::HostString hostPath(const std::shared_ptr<HID::VirtualDevice> &device)
    {
        return TavloNative::HostString::FromUtf8(device->path());
    }

    // Takes the device off the bus (if it is still there) and checks that
    // nothing else holds it: every RawDevice opened on it was closed.
    static void expectNothingOpen(std::shared_ptr<HID::VirtualDevice> &device)
    {
        std::weak_ptr<HID::VirtualDevice> watch = device;
        HID::VirtualBus::instance().remove(device->path());
        device.reset();
        EXPECT_TRUE(watch.expired()) << "a RawDevice is still open on the device";
    }
};

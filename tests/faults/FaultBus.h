#pragma once

// The fault tests' devices on the virtual bus (the models of FaultDevices.h)
// and the check that an operation left nothing open on a device.

#include "FaultDevices.h"
#include "FaultyModel.h"

#include "support/BusDevice.h"

#include "hid/virtual/VirtualBus.h"
#include "native/HIDPPWrapper.h"
#include "sim/Collections.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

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

    // Puts a device with short and long HID++ collections on the bus until
    // the test ends; reads that find nothing return at once. `hidppOpens`
    // false: both HID++ collections refuse to be opened (a keyboard
    // collection still opens).
    std::shared_ptr<HID::VirtualDevice> add(const std::string &name,
                                            std::shared_ptr<HID::VirtualDeviceModel> model,
                                            bool hidppOpens = true)
    {
        HID::VirtualDeviceInfo info = busDeviceInfo(
            name, {sim::Collections::keyboard(1), sim::Collections::hidppShort(), sim::Collections::hidppLong()});
        info.collections[1].openFails = !hidppOpens;
        info.collections[2].openFails = !hidppOpens;
        _devices.push_back(std::make_unique<BusDevice>(std::move(info), std::move(model)));
        return _devices.back()->shared();
    }

    static TavloNative::HostString hostPath(const std::shared_ptr<HID::VirtualDevice> &device)
    {
        return TavloNative::HostString::FromUtf8(device->path());
    }

    // Takes the device off the bus (if it is still there) and checks that
    // nothing else holds it: every RawDevice opened on it was closed.
    void expectNothingOpen(std::shared_ptr<HID::VirtualDevice> &device)
    {
        auto owner = std::find_if(_devices.begin(), _devices.end(),
                                  [&](const auto &d) { return d->shared() == device; });
        ASSERT_NE(owner, _devices.end()) << "not added by this test";
        device.reset();
        EXPECT_TRUE((*owner)->remove()) << "a RawDevice is still open on the device";
        _devices.erase(owner);
    }

private:
    std::vector<std::unique_ptr<BusDevice>> _devices;
};

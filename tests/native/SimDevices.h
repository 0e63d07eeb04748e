#pragma once

// Device models on the virtual bus for the HIDPPWrapper tests: a fixture that
// empties the bus around each test and builders for typical devices.

#include "support/BusDevice.h"
#include "support/SampleDevices.h"

#include "hid/virtual/VirtualBus.h"
#include "sim/Collections.h"
#include "sim/Hidpp20Device.h"
#include "sim/PlainDevice.h"
#include "sim/Receiver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A HID++ 2.0 model that keeps every request it receives, in order.
class RecordingDevice : public sim::Hidpp20Device
{
public:
    using sim::Hidpp20Device::Hidpp20Device;

    void receive(const std::vector<uint8_t> &report, Sink &sink) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(report);
        }
        sim::Hidpp20Device::receive(report, sink);
    }

    std::vector<std::vector<uint8_t>> requests() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

    // Each request as "probe", "lookup FEATURE" or "FEATURE-INDEX.FUNCTION".
    std::vector<std::string> steps() const
    {
        std::vector<std::string> out;
        for (const auto &r : requests())
            out.push_back(step(r));
        return out;
    }

    static std::string step(const std::vector<uint8_t> &r)
    {
        char text[16];
        unsigned feature = r[2], function = r[3] >> 4;
        if (feature == 0 && function == 1)
            std::snprintf(text, sizeof text, "probe");
        else if (feature == 0 && function == 0)
            std::snprintf(text, sizeof text, "lookup %02x%02x", r[4], r[5]);
        else
            std::snprintf(text, sizeof text, "%u.%u", feature, function);
        return text;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::vector<uint8_t>> requests_;
};

class SimBus : public ::testing::Test
{
protected:
    void SetUp() override { HID::VirtualBus::instance().clear(); }
    void TearDown() override { HID::VirtualBus::instance().clear(); }

    // Puts a HID++ model (short and long collections) on the bus until the
    // test ends; reads that find nothing return at once, so silent devices
    // cost no time.
    std::string add(const std::string &name, std::shared_ptr<HID::VirtualDeviceModel> model,
                    bool immediateTimeouts = true, HID::Bus bus = HID::Bus::USB)
    {
        HID::VirtualDeviceInfo info = busDeviceInfo(name);
        info.bus = bus;
        return own(std::move(info), std::move(model), immediateTimeouts);
    }

    std::string addKeyboard(const std::string &name)
    {
        return own(busDeviceInfo(name, {sim::Collections::keyboard()}, 0x5207),
                   std::make_shared<sim::PlainDevice>(), true);
    }

    // A mouse on USB with every feature the host API uses.
    static sim::Hidpp20Device::Config mouse(const std::string &name = "Test Mouse")
    {
        return samples::mouse(name);
    }

    static std::shared_ptr<sim::Hidpp20Device> model(sim::Hidpp20Device::Config config)
    {
        return std::make_shared<sim::Hidpp20Device>(std::move(config));
    }

    // A receiver with `maxDevices` slots and these devices (slot = index - 1).
    static std::shared_ptr<sim::Receiver> receiver(
        uint8_t maxDevices, std::initializer_list<std::pair<unsigned, std::shared_ptr<sim::HidppModel>>> devices,
        sim::Receiver::Layout layout = sim::Receiver::Layout::Slot)
    {
        return samples::receiver(maxDevices, devices, layout);
    }

private:
    std::string own(HID::VirtualDeviceInfo info, std::shared_ptr<HID::VirtualDeviceModel> model,
                    bool immediateTimeouts)
    {
        _devices.push_back(std::make_unique<BusDevice>(std::move(info), std::move(model), immediateTimeouts));
        return _devices.back()->path();
    }

    std::vector<std::unique_ptr<BusDevice>> _devices;
};

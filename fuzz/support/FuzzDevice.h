#pragma once

// A virtual device on the bus for the length of one fuzz run. Reads that find
// nothing return at once, so a fuzzed device that falls silent costs no time.
// When the run is over the device leaves the bus, and nothing may still hold
// it: a RawDevice left open by the code under test aborts the run.

#include "hid/virtual/VirtualBus.h"
#include "hid/virtual/VirtualDevice.h"
#include "hid/virtual/VirtualDeviceModel.h"
#include "sim/Collections.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace fuzz {

// HID++ collection sets a device may declare, picked by a number.
inline std::vector<HID::VirtualCollection> hidppCollections(unsigned choice)
{
    using sim::Collections;
    switch (choice % 4) {
    case 0:
        return {{Collections::hidppShort()}, {Collections::hidppLong()}};
    case 1:
        return {{Collections::hidppShort()}, {Collections::hidppLong()},
                {Collections::hidppVeryLong()}};
    case 2:
        return {{Collections::ff43Short(0x07)}, {Collections::ff43Long(0x07)},
                {Collections::ff43VeryLong(0x07)}};
    default:
        // A receiver: keyboard and mouse first, HID++ after them.
        return {{Collections::keyboard(1)}, {Collections::mouse(2)}, {Collections::hidppShort()},
                {Collections::hidppLong()}};
    }
}

class Device
{
public:
    Device(const std::string &name, std::vector<HID::VirtualCollection> collections,
           std::shared_ptr<HID::VirtualDeviceModel> model)
    {
        HID::VirtualBus::instance().clear();
        HID::VirtualDeviceInfo info;
        info.name = name;
        info.vendorID = 0x1209;
        info.productID = 0x5201;
        info.manufacturer = "Fjell";
        info.product = name;
        info.collections = std::move(collections);
        _device = HID::VirtualBus::instance().add(std::move(info), std::move(model));
        _device->setImmediateTimeouts(true);
        _path = _device->path();
    }
    Device(const Device &) = delete;
    Device &operator=(const Device &) = delete;

    ~Device()
    {
        std::weak_ptr<HID::VirtualDevice> watch = _device;
        _device.reset();
        HID::VirtualBus::instance().clear();
        if (!watch.expired()) {
            std::fprintf(stderr, "virtual device %s is still open after the run\n", _path.c_str());
            std::abort();
        }
    }

    const std::string &path() const { return _path; }
    HID::VirtualDevice &device() { return *_device; }

private:
    std::shared_ptr<HID::VirtualDevice> _device;
    std::string _path;
};

// Aborts with a message: a broken invariant is a finding like a crash.
[[noreturn]] inline void finding(const char *what)
{
    std::fprintf(stderr, "finding: %s\n", what);
    std::abort();
}

} // namespace fuzz

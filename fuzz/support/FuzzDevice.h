#pragma once

// A virtual device on the bus for the length of one fuzz run. Reads that find
// nothing return at once, so a fuzzed device that falls silent costs no time.
// When the run is over the device leaves the bus, and nothing may still hold
// it: a RawDevice left open by the code under test aborts the run.

#include "support/BusDevice.h"

#include "hid/virtual/VirtualBus.h"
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
        : _device(onEmptyBus(name, std::move(collections)), std::move(model))
    {
    }
    Device(const Device &) = delete;
    Device &operator=(const Device &) = delete;

    ~Device()
    {
        const std::string path = _device.path();
        const bool released = _device.remove();
        HID::VirtualBus::instance().clear();
        if (!released) {
            std::fprintf(stderr, "virtual device %s is still open after the run\n", path.c_str());
            std::abort();
        }
    }

    const std::string &path() const { return _device.path(); }
    HID::VirtualDevice &device() { return _device.device(); }

private:
    // The device's identity; whatever an earlier run left on the bus goes.
    static HID::VirtualDeviceInfo onEmptyBus(const std::string &name,
                                             std::vector<HID::VirtualCollection> collections)
    {
        HID::VirtualBus::instance().clear();
        HID::VirtualDeviceInfo info = busDeviceInfo(name, {});
        info.collections = std::move(collections);
        return info;
    }

    BusDevice _device;
};

// Aborts with a message: a broken invariant is a finding like a crash.
[[noreturn]] inline void finding(const char *what)
{
    std::fprintf(stderr, "finding: %s\n", what);
    std::abort();
}

} // namespace fuzz

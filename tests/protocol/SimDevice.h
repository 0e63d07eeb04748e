/*
 * Wraps a model in a bus entry with made-up ids and the given report collections, short and long
 * HID++ by default. Tests open the device by path() and tune the live bus entry through device();
 * the destructor takes it off the bus by that same path.
 */
#pragma once

// A device model on the virtual bus for as long as the object lives, with
// immediate time-outs so that silent devices cost no waiting.

#include "hid/virtual/VirtualBus.h"
#include "sim/Collections.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class SimDevice
{
public:
    SimDevice(std::shared_ptr<HID::VirtualDeviceModel> model,
              std::vector<HID::ReportCollection> collections = {sim::Collections::hidppShort(),
                                                                sim::Collections::hidppLong()},
              uint16_t productID = 0x5201)
    {
        // Shared by the objects of the whole program, so names run protocol-1, protocol-2 and so
        // on, and devices alive together do not clash.
        static std::atomic<unsigned> next{1};
        HID::VirtualDeviceInfo info;
        info.name = "protocol-" + std::to_string(next++);
        info.vendorID = 0x1209;
        info.productID = productID;
        info.manufacturer = "Tavlo";
        info.product = "Protocol test device";
        for (auto &collection : collections) {
            HID::VirtualCollection c;
            c.descriptor = std::move(collection);
            info.collections.push_back(std::move(c));
        }
        _device = HID::VirtualBus::instance().add(std::move(info), std::move(model));
        _device->setImmediateTimeouts(true);
    }
    // A copy would remove the same path from the bus a second time.
    SimDevice(const SimDevice &) = delete;
    SimDevice &operator=(const SimDevice &) = delete;
    ~SimDevice() { HID::VirtualBus::instance().remove(_device->path()); }

    std::string path() const { return _device->path(); }
    HID::VirtualDevice &device() { return *_device; }

private:
    std::shared_ptr<HID::VirtualDevice> _device;
};

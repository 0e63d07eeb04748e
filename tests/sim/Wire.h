#pragma once

// A model on the virtual bus with a RawDevice open on it, to exchange raw
// report bytes with it.

#include "hid/RawDevice.h"
#include "hid/virtual/VirtualBus.h"

#include <memory>
#include <string>
#include <vector>

namespace simtest {

using Bytes = std::vector<uint8_t>;

// Zero-filled HID++ reports: short (7 bytes) and long (20 bytes).
inline Bytes shortReport(std::initializer_list<uint8_t> head)
{
    Bytes r(7, 0);
    std::copy(head.begin(), head.end(), r.begin());
    return r;
}

inline Bytes longReport(std::initializer_list<uint8_t> head)
{
    Bytes r(20, 0);
    std::copy(head.begin(), head.end(), r.begin());
    return r;
}

class Wire
{
public:
    Wire(HID::VirtualDeviceInfo info, std::shared_ptr<HID::VirtualDeviceModel> model)
    {
        device = HID::VirtualBus::instance().add(std::move(info), std::move(model));
        raw = std::make_unique<HID::RawDevice>(device->path());
    }
    ~Wire()
    {
        raw.reset();
        HID::VirtualBus::instance().remove(device->path());
    }
    Wire(const Wire &) = delete;
    Wire &operator=(const Wire &) = delete;

    // The next report, or an empty vector when none comes within `timeout`.
    Bytes read(int timeout = 1000)
    {
        Bytes r(64);
        if (raw->readReport(r, timeout) == 0)
            return {};
        return r;
    }

    Bytes ask(const Bytes &request, int timeout = 1000)
    {
        raw->writeReport(request);
        return read(timeout);
    }

    std::shared_ptr<HID::VirtualDevice> device;
    std::unique_ptr<HID::RawDevice> raw;
};

inline HID::VirtualDeviceInfo info(const std::string &name, std::vector<HID::ReportCollection> collections)
{
    HID::VirtualDeviceInfo i;
    i.name = name;
    i.vendorID = 0x1209;
    i.productID = 0xc0de;
    i.manufacturer = "Test";
    i.product = "Test device";
    for (auto &c : collections)
        i.collections.push_back({std::move(c), false});
    return i;
}

} // namespace simtest

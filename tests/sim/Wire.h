#pragma once

// A model on the virtual bus with a RawDevice open on it, to exchange raw
// report bytes with it.

#include "support/BusDevice.h"
#include "support/HidppWire.h"

#include "hid/RawDevice.h"

#include <memory>
#include <string>
#include <vector>

namespace simtest {

using wire::Bytes;
using wire::longReport;
using wire::shortReport;

class Wire
{
public:
    // Reads wait for their real time limits.
    Wire(HID::VirtualDeviceInfo info, std::shared_ptr<HID::VirtualDeviceModel> model)
        : bus(std::move(info), std::move(model), false), device(bus.shared()),
          raw(std::make_unique<HID::RawDevice>(bus.path()))
    {
    }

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

    BusDevice bus;
    std::shared_ptr<HID::VirtualDevice> device;
    std::unique_ptr<HID::RawDevice> raw;
};

} // namespace simtest

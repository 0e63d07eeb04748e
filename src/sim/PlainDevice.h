#pragma once

#include "hid/virtual/VirtualDeviceModel.h"

namespace sim {

// A HID device without HID++: it takes every report and answers none.
class PlainDevice : public HID::VirtualDeviceModel
{
public:
    void onReport(HID::VirtualDevice &, std::size_t, const std::vector<uint8_t> &) override {}
};

} // namespace sim

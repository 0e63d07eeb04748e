#pragma once

// A HID++ 2.0 model that leaves when it is sent a request to one feature
// index: the write fails with std::system_error (ENODEV), as a write to a
// device that has gone does, and so does every write after it.
//
//   #include "support/LeavingDevice.h"
//
//   auto mouse = std::make_shared<LeavingDevice>(samples::mouse(), samples::Battery);
//   BusDevice dev(mouse);   // answers the probe and the look-ups, leaves at the battery read

#include "sim/Hidpp20Device.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <system_error>
#include <utility>
#include <vector>

class LeavingDevice : public sim::Hidpp20Device
{
public:
    LeavingDevice(sim::Hidpp20Device::Config config, uint8_t featureIndex)
        : sim::Hidpp20Device(std::move(config)), _featureIndex(featureIndex)
    {
    }

    void receive(const std::vector<uint8_t> &report, Sink &sink) override
    {
        if (report.size() > 2 && report[2] == _featureIndex)
            _left = true;
        if (_left)
            throw std::system_error(ENODEV, std::generic_category(), "the device left");
        sim::Hidpp20Device::receive(report, sink);
    }

private:
    uint8_t _featureIndex;
    std::atomic<bool> _left{false};
};

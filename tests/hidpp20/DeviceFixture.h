#pragma once

// A HID++ 2.0 device at index 0xFF on a queued-answer device, probed as 4.2,
// behind a dispatcher that records every wait's time limit.

#include "support/HidppWire.h"
#include "support/QueuedAnswerDevice.h"
#include "support/RecordingDispatcher.h"

#include "hidpp/SimpleDispatcher.h"
#include "hidpp20/Device.h"

#include <gtest/gtest.h>

class DeviceFixture : public ::testing::Test
{
protected:
    using Bytes = wire::Bytes;

    DeviceFixture() : dispatcher(dev.path().c_str()), recorder(&dispatcher), device(probed()) {}

    // A long answer of the device to `function` of the feature at `index`.
    static Bytes answer(uint8_t index, unsigned function, const Bytes &params = {})
    {
        return wire::longReport(0xFF, index, wire::fnsw(function), params);
    }
    // What a feature call writes when its parameters fit a short report.
    static Bytes shortCall(uint8_t index, unsigned function, const Bytes &params = {})
    {
        return wire::shortReport(0xFF, index, wire::fnsw(function), params);
    }
    static Bytes longCall(uint8_t index, unsigned function, const Bytes &params = {})
    {
        return wire::longReport(0xFF, index, wire::fnsw(function), params);
    }

    // Queues the root feature's answer placing the next client's feature at
    // `index`, then builds the client.
    template <typename Client>
    Client client(uint8_t index)
    {
        dev.queueAnswer({answer(0x00, 0, {index, 0x00, 0x00})});
        return Client(&device);
    }

    // Reports written after the probe.
    std::vector<Bytes> sent() const
    {
        auto all = dev.written();
        all.erase(all.begin());
        return all;
    }
    // Reports written after the probe and the feature lookup.
    std::vector<Bytes> sentAfterLookup() const
    {
        auto all = sent();
        all.erase(all.begin());
        return all;
    }

    QueuedAnswerDevice dev;
    HIDPP::SimpleDispatcher dispatcher;
    RecordingDispatcher recorder;
    HIDPP20::Device device;

private:
    HIDPP20::Device probed()
    {
        dev.queueAnswer({wire::probeAnswer()});
        return HIDPP20::Device(&recorder, HIDPP::DeviceIndex::Direct);
    }
};

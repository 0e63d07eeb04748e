#pragma once

// A HID++ 2.0 device at index 0xFF on a scripted device, probed as 4.2,
// behind a dispatcher that records every wait's time limit. Each test
// scripts the requests it expects with the answers they get.

#include "support/HidppWire.h"
#include "support/RecordingDispatcher.h"
#include "support/ScriptedDevice.h"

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
    // What a feature call writes: the smallest report that holds the parameters.
    static Bytes call(uint8_t index, unsigned function, const Bytes &params = {})
    {
        return params.size() <= 3 ? shortCall(index, function, params)
                                  : longCall(index, function, params);
    }

    // Expects the call of `function` of the feature at `index` with `params`,
    // answered by `reports` (none: the device stays silent).
    void expectCall(uint8_t index, unsigned function, const Bytes &params,
                    std::vector<Bytes> reports)
    {
        dev.expect(call(index, function, params), std::move(reports));
    }

    // Expects the root feature's look-up of the client's feature and answers
    // it with `index`, then builds the client.
    template <typename Client>
    Client client(uint8_t index)
    {
        expectCall(0x00, 0, {uint8_t(Client::ID >> 8), uint8_t(Client::ID & 0xFF)},
                   {answer(0x00, 0, {index, 0x00, 0x00})});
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

    ScriptedDevice dev;
    HIDPP::SimpleDispatcher dispatcher;
    RecordingDispatcher recorder;
    HIDPP20::Device device;

private:
    HIDPP20::Device probed()
    {
        dev.expect(wire::probeRequest(), {wire::probeAnswer()});
        return HIDPP20::Device(&recorder, HIDPP::DeviceIndex::Direct);
    }
};

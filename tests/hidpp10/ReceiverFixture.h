#pragma once

// A HID++ 1.0 receiver at index 0xFF on a scripted device, behind a
// dispatcher that records every wait's time limit. Each test scripts the
// requests it expects with the answers they get.

#include "support/HidppWire.h"
#include "support/RecordingDispatcher.h"
#include "support/ScriptedDevice.h"

#include "hidpp/SimpleDispatcher.h"
#include "hidpp10/Device.h"

#include <gtest/gtest.h>

using wire::pairingAnswer;
using wire::pairingRead;

class ReceiverFixture : public ::testing::Test
{
protected:
    using Bytes = wire::Bytes;

    ReceiverFixture() : dispatcher(dev.path().c_str()), recorder(&dispatcher), receiver(probed()) {}

    // Expects the read of register 0xB5 for `type`, answered with `params`.
    void expectPairingRead(uint8_t type, const Bytes &params)
    {
        dev.expect(wire::pairingRead(type), {wire::pairingAnswer(params)});
    }

    // Reports written after the probe.
    std::vector<Bytes> sent() const
    {
        auto all = dev.written();
        all.erase(all.begin());
        return all;
    }

    ScriptedDevice dev;
    HIDPP::SimpleDispatcher dispatcher;
    RecordingDispatcher recorder;
    HIDPP10::Device receiver;

private:
    HIDPP10::Device probed()
    {
        dev.expect(wire::probeRequest(), {wire::receiverProbeAnswer()});
        return HIDPP10::Device(&recorder, HIDPP::DeviceIndex::Direct);
    }
};

#pragma once

// A HID++ 1.0 receiver at index 0xFF on a queued-answer device, behind a
// dispatcher that records every wait's time limit.

#include "support/HidppWire.h"
#include "support/QueuedAnswerDevice.h"
#include "support/RecordingDispatcher.h"

#include "hidpp/SimpleDispatcher.h"
#include "hidpp10/Device.h"

#include <gtest/gtest.h>

class ReceiverFixture : public ::testing::Test
{
protected:
    using Bytes = wire::Bytes;

    ReceiverFixture() : dispatcher(dev.path().c_str()), recorder(&dispatcher), receiver(probed()) {}

    // The receiver's long answer to a read of register 0xB5.
    static Bytes pairingAnswer(const Bytes &params)
    {
        return wire::longReport(0xFF, 0x83, 0xB5, params);
    }
    // The request reading register 0xB5 for information type `type`.
    static Bytes pairingRead(uint8_t type)
    {
        return wire::shortReport(0xFF, 0x83, 0xB5, {type, 0x00, 0x00});
    }

    // Reports written after the probe.
    std::vector<Bytes> sent() const
    {
        auto all = dev.written();
        all.erase(all.begin());
        return all;
    }

    QueuedAnswerDevice dev;
    HIDPP::SimpleDispatcher dispatcher;
    RecordingDispatcher recorder;
    HIDPP10::Device receiver;

private:
    HIDPP10::Device probed()
    {
        dev.queueAnswer({wire::receiverProbeAnswer()});
        return HIDPP10::Device(&recorder, HIDPP::DeviceIndex::Direct);
    }
};

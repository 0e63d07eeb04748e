// The HID++ layer over the Win32 backend: requests written to the receiver's
// collections, answers read back through the overlapped reads.
#include "Win32Fixture.h"
#include "hidpp/Device.h"
#include "hidpp/SimpleDispatcher.h"
#include "support/Descriptors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using Hidpp = Win32Test;
// Tests that cross threads (the ThreadSanitizer leg runs every *Threads suite).
using HidppThreads = Win32Test;

TEST_F(Hidpp, TheProtocolProbeGoesThroughTheWin32Backend)
{
    const std::u16string id = u"USB\\VID_1209&PID_5201&MI_02\\7&1";
    auto paths = addDevice(id, descriptors::receiverHIDPP());
    // A HID++ 2.0 device answering the protocol-version query (root feature,
    // function 1) with version 4.2 and the ping byte echoed.
    emu().onWrite([&](const std::u16string &path, const std::vector<uint8_t> &request) {
        if (request.size() == 7 && request[2] == 0x00 && (request[3] >> 4) == 1)
            emu().deliverInput(path, {0x10, request[1], 0x00, request[3], 4, 2, request[6]});
    });

    HIDPP::SimpleDispatcher dispatcher("USB\\VID_1209&PID_5201&MI_02\\7&1");
    HIDPP::Device device(&dispatcher, HIDPP::Direct);
    EXPECT_EQ(device.protocolVersion(), std::make_tuple(4u, 2u));
    ASSERT_EQ(emu().writes(paths[0]).size(), 1u);
    EXPECT_EQ(emu().writes(paths[0])[0][0], 0x10);
}

// Two paired devices of one receiver asked at once, from two threads: the
// second request is written while the first caller's reads pend on every
// collection, and each caller gets its own answer (they come in the other
// order, on the long collection, after both requests were written).
TEST_F(HidppThreads, TwoPairedDevicesAskedAtOnceFromTwoThreadsBothGetTheirAnswers)
{
    const std::u16string id = u"USB\\VID_1209&PID_5201&MI_02\\7&2";
    auto paths = addDevice(id, descriptors::receiverHIDPP());
    emu().setWritesPend(true);
    emu().setImmediateTimeouts(false);
    // The protocol-version answer of paired device `index`: version 4.index.
    auto answer = [](const std::vector<uint8_t> &request) {
        std::vector<uint8_t> report(20, 0);
        report[0] = 0x11;
        report[1] = request[1];
        report[3] = request[3];
        report[4] = 4;
        report[5] = request[1];
        report[6] = request[6];
        return report;
    };
    std::mutex mutex;
    std::optional<std::vector<uint8_t>> held;
    emu().onWrite([&](const std::u16string &, const std::vector<uint8_t> &request) {
        std::lock_guard<std::mutex> lock(mutex);
        if (request[1] == 1) {
            held = request;
            return;
        }
        emu().deliverInput(paths[1], answer(request));
        if (held)
            emu().deliverInput(paths[1], answer(*held));
    });
    // The first caller's first wait: its reads pend, the second may ask.
    std::promise<void> reading;
    std::once_flag once;
    emu().onWait([&] { std::call_once(once, [&] { reading.set_value(); }); });

    HIDPP::SimpleDispatcher dispatcher("USB\\VID_1209&PID_5201&MI_02\\7&2");
    auto ask = [&](uint8_t index) {
        HIDPP::Report request(HIDPP::Report::Short, HIDPP::DeviceIndex(index), 0x00, 1, 0x0A);
        request.parametersBegin()[2] = uint8_t(0x50 + index);
        return dispatcher.call(std::move(request), 5000).bytes();
    };
    auto first = std::async(std::launch::async, [&] { return ask(1); });
    reading.get_future().wait();
    const std::vector<uint8_t> second = ask(2);
    const std::vector<uint8_t> firstAnswer = first.get();
    EXPECT_EQ(firstAnswer[1], 1);
    EXPECT_EQ(firstAnswer[5], 1);
    EXPECT_EQ(firstAnswer[6], 0x51);
    EXPECT_EQ(second[1], 2);
    EXPECT_EQ(second[5], 2);
    EXPECT_EQ(second[6], 0x52);
    EXPECT_THAT(emu().calls("WriteFile"), testing::ElementsAre("WriteFile(7, event)", "WriteFile(7, event)"));
    emu().onWait(nullptr);
    emu().onWrite(nullptr);
}

} // namespace

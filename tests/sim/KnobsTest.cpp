// What the knobs do to answers on the wire.

#include "Wire.h"

#include "sim/Collections.h"
#include "sim/Hidpp20Device.h"
#include "sim/Receiver.h"

#include <gtest/gtest.h>

using namespace simtest;
using sim::Collections;
using sim::Hidpp20Device;
using sim::Knobs;

namespace {

// Sends requests to simulated devices whose answers are delayed, dropped, surrounded by other
// reports or malformed, and compares what is read back byte for byte. The device tests call open,
// which sets the knobs on the model before the wire exists; the receiver test builds its own pair.
// An empty Bytes means that no report came in time. Drops and malformations pick requests by
// number, counted from 1, so the order of the asks in a test decides which answer is hit.
const Bytes Ping = shortReport({0x10, 0xFF, 0x00, 0x1A});
// Protocol 4.2, then the echo of the ping's last byte, here 0.
const Bytes Pong = {0x10, 0xFF, 0x00, 0x1A, 4, 2, 0};

class KnobsWire : public ::testing::Test
{
protected:
    // With immediate timeouts a read that finds nothing returns at once, so tests of silence cost
    // no waiting.
    void open(const Knobs &knobs, bool immediate = true)
    {
        Hidpp20Device::Config c;
        c.features = {{0x0003, 1}};
        model = std::make_shared<Hidpp20Device>(c);
        model->setKnobs(knobs);
        wire = std::make_unique<Wire>(busDeviceInfo("knobs-wire", {Collections::hidppShort(), Collections::hidppLong()}),
                                      model);
        wire->device->setImmediateTimeouts(immediate);
    }

    std::shared_ptr<Hidpp20Device> model;
    std::unique_ptr<Wire> wire;
};

TEST_F(KnobsWire, LatencyHoldsTheAnswerBack)
{
    Knobs k;
    k.latency = std::chrono::milliseconds(100);
    open(k, false);
    // The answer is due after 100 ms, so a limit of 0 finds nothing; the 5000 leaves ample room on
    // a slow machine.
    EXPECT_EQ(wire->ask(Ping, 0), Bytes());
    EXPECT_EQ(wire->read(5000), Pong);
}

TEST_F(KnobsWire, DroppedAnswers)
{
    Knobs k;
    k.drop.every = 2;
    k.drop.requests = {5};
    open(k);
    std::vector<bool> answered;
    for (int i = 1; i <= 6; ++i)
        answered.push_back(!wire->ask(Ping).empty());
    // Every second drops 2, 4 and 6, the list adds 5: only 1 and 3 are answered.
    EXPECT_EQ(answered, (std::vector<bool>{true, false, true, false, false, false}));
    // Dropped requests count too, otherwise the numbering would shift.
    EXPECT_EQ(model->requestCount(), 6u);
}

TEST_F(KnobsWire, UnrelatedReportsComeFirst)
{
    Knobs k;
    k.interleave = 3;
    open(k);
    EXPECT_EQ(wire->ask(Ping), (Bytes{0x10, 0xFF, 0x00, 0x00, 0, 0, 0}));       // an event
    EXPECT_EQ(wire->read(), (Bytes{0x10, 0x01, 0x00, 0x1A, 4, 2, 0}));         // another device
    EXPECT_EQ(wire->read(), (Bytes{0x10, 0xFF, 0xFF, 0x00, 0x1B, 0x01, 0x00})); // another software id
    EXPECT_EQ(wire->read(), Pong);
    EXPECT_EQ(wire->read(), Bytes());
}

TEST_F(KnobsWire, ReceiverNoiseIsHidpp10)
{
    sim::Receiver::Config config;
    auto receiver = std::make_shared<sim::Receiver>(config);
    Knobs k;
    k.interleave = 3;
    receiver->setKnobs(k);
    Wire w(busDeviceInfo("knobs-receiver", {Collections::hidppShort(), Collections::hidppLong()}), receiver);
    // The 6 is the default capacity, as the config sets none.
    const Bytes answer = longReport({0x11, 0xFF, 0x83, 0xB5, 0x03, 0, 0, 0, 0, 0, 6});
    Bytes fromElsewhere = answer;
    fromElsewhere[1] = 0x01;
    // Reports due together leave the short collection before the long one,
    // as reads of a real device's collections may.
    EXPECT_EQ(w.ask(shortReport({0x10, 0xFF, 0x83, 0xB5, 0x03})), (Bytes{0x10, 0x01, 0x41, 0x04, 0, 0, 0}));
    EXPECT_EQ(w.read(), (Bytes{0x10, 0xFF, 0x8F, 0x83, 0xB4, 0x02, 0x00}));
    EXPECT_EQ(w.read(), fromElsewhere);
    EXPECT_EQ(w.read(), answer);
}

TEST_F(KnobsWire, MalformedAnswers)
{
    Knobs k;
    k.wrongLength.requests = {1};
    k.wrongReportID.requests = {2};
    k.shortAnswer.requests = {3};
    open(k);
    const Bytes deviceInfo = shortReport({0x10, 0xFF, 0x01, 0x07});
    // The wrong length is one byte less than the full long report.
    Bytes cut = longReport({0x11, 0xFF, 0x01, 0x07});
    cut.pop_back();
    EXPECT_EQ(wire->ask(deviceInfo), cut);
    EXPECT_EQ(wire->ask(deviceInfo), longReport({0x13, 0xFF, 0x01, 0x07}));
    EXPECT_EQ(wire->ask(deviceInfo), shortReport({0x10, 0xFF, 0x01, 0x07}));
    EXPECT_EQ(wire->ask(deviceInfo), longReport({0x11, 0xFF, 0x01, 0x07}));
}

TEST_F(KnobsWire, SwitchedOffDeviceAnswersNothing)
{
    open(Knobs());
    model->setOnline(false);
    EXPECT_EQ(wire->ask(Ping), Bytes());
    model->setOnline(true);
    EXPECT_EQ(wire->ask(Ping), Pong);
}

} // namespace

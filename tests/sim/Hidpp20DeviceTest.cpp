// The HID++ 2.0 model on the wire: raw requests in, raw answers out.

#include "Wire.h"

#include "support/SampleDevices.h"

#include "sim/Collections.h"
#include "sim/Hidpp20Device.h"

#include <gtest/gtest.h>

using namespace simtest;
using sim::Collections;
using sim::Hidpp20Device;

namespace {

using samples::wireHeadset;

// Sets up one modelled headset and a wire to it. Tests compare whole reports on the wire and look
// into the model only for what an answer does not show.
class Hidpp20Wire : public ::testing::Test
{
protected:
    // `collections` is what the bus device declares and `types` the report types the model uses.
    // The two have to fit together, so a test that changes one changes the other.
    void open(Hidpp20Device::Config config = wireHeadset(),
              std::vector<HID::ReportCollection> collections = {Collections::hidppShort(),
                                                                Collections::hidppLong()},
              uint8_t types = Hidpp20Device::Short | Hidpp20Device::Long)
    {
        model = std::make_shared<Hidpp20Device>(std::move(config), types);
        // The new Wire is built before the assignment destroys the old one. A test that opens a
        // second time therefore calls wire.reset() first, or two devices of the same name would
        // exist at once.
        wire = std::make_unique<Wire>(busDeviceInfo("hidpp20-wire", std::move(collections)), model);
    }
    // Gives each test the standard headset; those that need another configuration open again.
    void SetUp() override { open(); }

    std::shared_ptr<Hidpp20Device> model;
    std::unique_ptr<Wire> wire;
};

TEST_F(Hidpp20Wire, RootLooksUpFeaturesWithTheirTypeBits)
{
    struct Case
    {
        uint16_t id;
        uint8_t index, type, version;
    };
    // The last two cases both answer with index 0. For 0x4521 this means that the device does not
    // have the feature, which is an ordinary answer and not an error. For 0x0000 it is the real
    // place of the root feature.
    for (Case c : {Case{0x1E00, 5, 0x40, 0}, Case{0x0005, 2, 0x80, 1}, Case{0x1004, 4, 0, 0},
                   Case{0x1F20, 10, 0x20, 0},
                   Case{0x4521, 0, 0, 0}, Case{0x0000, 0, 0, 0}}) {
        SCOPED_TRACE(c.id);
        // The feature id goes high byte first, so 0x1E00 is sent as 1E 00. The answer repeats the
        // header, software id A included.
        EXPECT_EQ(wire->ask(shortReport({0x10, 0xFF, 0x00, 0x0A, uint8_t(c.id >> 8), uint8_t(c.id)})),
                  (Bytes{0x10, 0xFF, 0x00, 0x0A, c.index, c.type, c.version}));
    }
}

TEST_F(Hidpp20Wire, ProtocolVersionEchoesThePing)
{
    // The third parameter comes back unchanged behind the version, 04 02. That lets a caller tell
    // the answer to its own ping from an older one.
    EXPECT_EQ(wire->ask(shortReport({0x10, 0xFF, 0x00, 0x11, 0x00, 0x00, 0x5A})),
              (Bytes{0x10, 0xFF, 0x00, 0x11, 0x04, 0x02, 0x5A}));
    // In the type it was asked in.
    EXPECT_EQ(wire->ask(longReport({0x11, 0xFF, 0x00, 0x11, 0x00, 0x00, 0x33})),
              longReport({0x11, 0xFF, 0x00, 0x11, 0x04, 0x02, 0x33}));
}

TEST_F(Hidpp20Wire, ErrorMessagesNameTheRequest)
{
    struct Case
    {
        const char *what;
        Bytes request;
        Bytes answer;
    };
    // An error has FF where the feature index would be, then the request's feature index and
    // function byte, then the code. So 20 1B comes back as FF 20 1B 06. The feature index decides
    // first: 0x20 is unknown and gets 06, while 0x08 is listed without a model behind it and gets
    // 07, like a function that does not exist. An argument out of range gets 02.
    const Case cases[] = {
        {"unknown feature index", shortReport({0x10, 0xFF, 0x20, 0x1B}),
         {0x10, 0xFF, 0xFF, 0x20, 0x1B, 0x06, 0x00}},
        {"unknown root function", shortReport({0x10, 0xFF, 0x00, 0x3B}),
         {0x10, 0xFF, 0xFF, 0x00, 0x3B, 0x07, 0x00}},
        {"listed but not modelled", shortReport({0x10, 0xFF, 0x08, 0x07}),
         {0x10, 0xFF, 0xFF, 0x08, 0x07, 0x07, 0x00}},
        {"no such function of 0x1001", shortReport({0x10, 0xFF, 0x03, 0x17}),
         {0x10, 0xFF, 0xFF, 0x03, 0x17, 0x07, 0x00}},
        {"firmware entity out of range", shortReport({0x10, 0xFF, 0x01, 0x17, 0x02}),
         {0x10, 0xFF, 0xFF, 0x01, 0x17, 0x02, 0x00}},
        {"long request", longReport({0x11, 0xFF, 0x30, 0x27}),
         longReport({0x11, 0xFF, 0xFF, 0x30, 0x27, 0x06})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(wire->ask(c.request), c.answer);
    }
}

TEST_F(Hidpp20Wire, DeviceInfoFirmwareAndSerialAnswerLong)
{
    // Asked with a short report, but the data does not fit into its three bytes, so the answer is
    // long. The first data byte, 02, is the number of firmware entities: 0 and 1 are read below,
    // and entity 2 is refused in the error test.
    EXPECT_EQ(wire->ask(shortReport({0x10, 0xFF, 0x01, 0x07})),
              longReport({0x11, 0xFF, 0x01, 0x07, 0x02, 0x11, 0x22, 0x33, 0x44, 0x00, 0x0A, 0x52,
                          0x05, 0xC5, 0x42, 0x00, 0x00, 0x07, 0x01}));
    EXPECT_EQ(wire->ask(shortReport({0x10, 0xFF, 0x01, 0x17, 0x00})),
              (Bytes{0x11, 0xFF, 0x01, 0x17, 0x00, 'N', 'R', 'K', 0x12, 0x03, 0x00, 0x2A, 0x01, 0xC5,
                     0x42, 0x01, 0x02, 0x03, 0x04, 0x05}));
    EXPECT_EQ(wire->ask(shortReport({0x10, 0xFF, 0x01, 0x17, 0x01})),
              longReport({0x11, 0xFF, 0x01, 0x17, 0x01, 'B', 'L', 0x00, 0, 0, 0, 0, 0x01}));
    // The serial starts after the four header bytes. Its 12 characters leave the last four of the
    // 16 data bytes zero.
    Bytes serial = longReport({0x11, 0xFF, 0x01, 0x27});
    const std::string sn = "SN0123456789";
    std::copy(sn.begin(), sn.end(), serial.begin() + 4);
    EXPECT_EQ(wire->ask(shortReport({0x10, 0xFF, 0x01, 0x27})), serial);
}

TEST_F(Hidpp20Wire, NameComesInPiecesFromAPosition)
{
    // The length of the name, 26, which the pieces below have to add up to: 16 and 10.
    EXPECT_EQ(wire->ask(shortReport({0x10, 0xFF, 0x02, 0x07})), (Bytes{0x10, 0xFF, 0x02, 0x07, 26, 0, 0}));
    Bytes first = wire->ask(shortReport({0x10, 0xFF, 0x02, 0x17, 0}));
    ASSERT_EQ(first.size(), 20u);
    // A long report has room for 16 characters, so the name is cut in the middle of a word, and
    // the caller asks again from position 16.
    EXPECT_EQ(std::string(first.begin() + 4, first.end()), "Aurora H9 Wirele");
    Bytes rest = wire->ask(shortReport({0x10, 0xFF, 0x02, 0x17, 16}));
    ASSERT_EQ(rest.size(), 20u);
    EXPECT_EQ(std::string(rest.begin() + 4, rest.begin() + 14), "ss Headset");
    EXPECT_EQ(Bytes(rest.begin() + 14, rest.end()), Bytes(6, 0));
    // Position 27 lies past the 26 characters and is refused, not answered with an empty piece.
    EXPECT_EQ(wire->ask(shortReport({0x10, 0xFF, 0x02, 0x17, 27})),
              (Bytes{0x10, 0xFF, 0xFF, 0x02, 0x17, 0x02, 0x00}));
    EXPECT_EQ(wire->ask(shortReport({0x10, 0xFF, 0x02, 0x27})), (Bytes{0x10, 0xFF, 0x02, 0x27, 8, 0, 0}));
}

TEST_F(Hidpp20Wire, BatteryFeatures)
{
    // The voltage goes high byte first: 0F 6E is 3950. Feature 0x1F20 further down reports the
    // same voltage, but with another flag byte, 01 instead of 81.
    EXPECT_EQ(wire->ask(shortReport({0x10, 0xFF, 0x03, 0x07})),
              (Bytes{0x10, 0xFF, 0x03, 0x07, 0x0F, 0x6E, 0x81}));
    // 0x1004 function 0: supported levels and capability flags.
    EXPECT_EQ(wire->ask(shortReport({0x10, 0xFF, 0x04, 0x07})),
              (Bytes{0x10, 0xFF, 0x04, 0x07, 0x0F, 0x03, 0x00}));
    EXPECT_EQ(wire->ask(shortReport({0x10, 0xFF, 0x04, 0x17})),
              (Bytes{0x10, 0xFF, 0x04, 0x17, 55, 0x08, 0x02}));
    // 0x1000: level, next level, status; 0x1F20: millivolts and flags.
    EXPECT_EQ(wire->ask(shortReport({0x10, 0xFF, 0x09, 0x07})),
              (Bytes{0x10, 0xFF, 0x09, 0x07, 55, 50, 0x02}));
    EXPECT_EQ(wire->ask(shortReport({0x10, 0xFF, 0x0A, 0x07})),
              (Bytes{0x10, 0xFF, 0x0A, 0x07, 0x0F, 0x6E, 0x01}));

    // An idle headset answers 0x1F20 with the error it is given.
    Hidpp20Device::Config idle = wireHeadset();
    // The value goes out unchanged as the error code, here 05.
    idle.adcError = 5;
    wire.reset();
    open(idle);
    EXPECT_EQ(wire->ask(shortReport({0x10, 0xFF, 0x0A, 0x07})),
              (Bytes{0x10, 0xFF, 0xFF, 0x0A, 0x07, 0x05, 0x00}));
}

TEST_F(Hidpp20Wire, HiddenFeaturesStatus)
{
    // Function 0 reads the state and function 1 sets it, answering with the new state. The steps
    // build on each other: off, on, still on when read again, and then a refused value.
    EXPECT_EQ(wire->ask(shortReport({0x10, 0xFF, 0x05, 0x07})), (Bytes{0x10, 0xFF, 0x05, 0x07, 0, 0, 0}));
    EXPECT_EQ(wire->ask(shortReport({0x10, 0xFF, 0x05, 0x17, 1})), (Bytes{0x10, 0xFF, 0x05, 0x17, 1, 0, 0}));
    EXPECT_EQ(wire->ask(shortReport({0x10, 0xFF, 0x05, 0x07})), (Bytes{0x10, 0xFF, 0x05, 0x07, 1, 0, 0}));
    EXPECT_EQ(wire->ask(shortReport({0x10, 0xFF, 0x05, 0x17, 2})),
              (Bytes{0x10, 0xFF, 0xFF, 0x05, 0x17, 0x02, 0x00}));
    // The refused 2 must not have touched the state.
    EXPECT_EQ(model->state().hiddenFeatures, 1);
}

TEST_F(Hidpp20Wire, StuckHiddenFeaturesStayOff)
{
    Hidpp20Device::Config c = wireHeadset();
    c.hiddenFeaturesStuck = true;
    wire.reset();
    open(c);
    // The device accepts the request without an error and answers 0. Only that byte tells the
    // caller that the features stayed off.
    EXPECT_EQ(wire->ask(shortReport({0x10, 0xFF, 0x05, 0x17, 1})), (Bytes{0x10, 0xFF, 0x05, 0x17, 0, 0, 0}));
    EXPECT_EQ(wire->ask(shortReport({0x10, 0xFF, 0x05, 0x07})), (Bytes{0x10, 0xFF, 0x05, 0x07, 0, 0, 0}));
}

TEST_F(Hidpp20Wire, PropertiesNeedTheHiddenFeatures)
{
    // Function 5 reads a property, here key 5 with selector 0. The same request is sent three
    // times, and only the state of the device decides between an error and an answer.
    const Bytes getModelName = longReport({0x11, 0xFF, 0x06, 0x57, 5, 0});
    EXPECT_EQ(wire->ask(getModelName), longReport({0x11, 0xFF, 0xFF, 0x06, 0x57, 0x09}));
    // The name count is readable all the same.
    EXPECT_EQ(wire->ask(shortReport({0x10, 0xFF, 0x06, 0x07})), (Bytes{0x10, 0xFF, 0x06, 0x07, 20, 0, 0}));
    // Switches the hidden features on, through function 1 of the feature at index 5.
    wire->ask(shortReport({0x10, 0xFF, 0x05, 0x17, 1}));
    // Nothing has been stored under this key yet, and that reads as zeros and not as an error.
    EXPECT_EQ(wire->ask(getModelName), longReport({0x11, 0xFF, 0x06, 0x57, 5, 0}));

    Hidpp20Device::Config open_ = wireHeadset();
    // Without this need the same read works on a fresh device, with the hidden features still off.
    open_.propertiesNeedHiddenFeatures = false;
    wire.reset();
    open(open_);
    EXPECT_EQ(wire->ask(getModelName), longReport({0x11, 0xFF, 0x06, 0x57, 5, 0}));
}

TEST_F(Hidpp20Wire, NamePiecesAndCommit)
{
    // The functions that write need the hidden features, so they are switched on before anything
    // else.
    wire->ask(shortReport({0x10, 0xFF, 0x05, 0x17, 1}));
    Bytes piece = longReport({0x11, 0xFF, 0x06, 0x17, 0});
    const std::string name = "Desk headset number1"; // 20 bytes
    // One of the 16 data bytes is taken by the position, which leaves 15 for the name. The 20
    // characters therefore go as 0 to 14 and 15 to 19.
    std::copy(name.begin(), name.begin() + 15, piece.begin() + 5);
    EXPECT_EQ(wire->ask(piece), longReport({0x11, 0xFF, 0x06, 0x17, 0}));
    // Built anew and not reused, so that no characters of the first piece remain behind the five
    // of the second.
    piece = longReport({0x11, 0xFF, 0x06, 0x17, 15});
    std::copy(name.begin() + 15, name.end(), piece.begin() + 5);
    EXPECT_EQ(wire->ask(piece), longReport({0x11, 0xFF, 0x06, 0x17, 15}));
    // Pieces are only collected. The name changes when function 2 commits it with its length, so a
    // transfer broken off halfway leaves the old name in place.
    EXPECT_EQ(model->state().configurableName, "");

    EXPECT_EQ(wire->ask(longReport({0x11, 0xFF, 0x06, 0x27, 20})), longReport({0x11, 0xFF, 0x06, 0x27, 20}));
    EXPECT_EQ(model->state().configurableName, name);
    // A shorter commit keeps the front of what was written.
    wire->ask(longReport({0x11, 0xFF, 0x06, 0x27, 4}));
    EXPECT_EQ(model->state().configurableName, "Desk");

    // Beyond the name count.
    EXPECT_EQ(wire->ask(longReport({0x11, 0xFF, 0x06, 0x17, 20})),
              longReport({0x11, 0xFF, 0xFF, 0x06, 0x17, 0x02}));
    EXPECT_EQ(wire->ask(longReport({0x11, 0xFF, 0x06, 0x27, 21})),
              longReport({0x11, 0xFF, 0xFF, 0x06, 0x27, 0x02}));
    EXPECT_EQ(model->state().configurableName, "Desk");
}

TEST_F(Hidpp20Wire, PropertiesByKeyAndSelector)
{
    wire->ask(shortReport({0x10, 0xFF, 0x05, 0x17, 1}));
    // A set answers with the key and the selector but not the value, so reading it back is the
    // only proof that it was stored.
    EXPECT_EQ(wire->ask(longReport({0x11, 0xFF, 0x06, 0x47, 5, 0, 'H', '9'})),
              longReport({0x11, 0xFF, 0x06, 0x47, 5, 0}));
    EXPECT_EQ(wire->ask(longReport({0x11, 0xFF, 0x06, 0x57, 5, 0})),
              longReport({0x11, 0xFF, 0x06, 0x57, 5, 0, 'H', '9'}));
    // Another selector is another value.
    EXPECT_EQ(wire->ask(longReport({0x11, 0xFF, 0x06, 0x57, 5, 1})),
              longReport({0x11, 0xFF, 0x06, 0x57, 5, 1}));

    // The extended model id is property 1 and what 0x0003 reports.
    EXPECT_EQ(wire->ask(shortReport({0x10, 0xFF, 0x06, 0x47, 1, 0, 0x09})),
              (Bytes{0x10, 0xFF, 0x06, 0x47, 1, 0, 0}));
    EXPECT_EQ(model->state().extendedModelID, 9);
    EXPECT_EQ(wire->ask(shortReport({0x10, 0xFF, 0x06, 0x57, 1, 0})),
              (Bytes{0x10, 0xFF, 0x06, 0x57, 1, 0, 9}));
    // Function 3 sets the same id directly, without a key. A fresh device has 07 in byte 17 of its
    // device information, so finding 0B there shows that both ways lead to one value.
    wire->ask(shortReport({0x10, 0xFF, 0x06, 0x37, 0x0B}));
    EXPECT_EQ(wire->ask(shortReport({0x10, 0xFF, 0x01, 0x07}))[17], 0x0B);

    struct Bad
    {
        const char *what;
        Bytes request;
    };
    const Bad bad[] = {
        {"unknown key (get)", longReport({0x11, 0xFF, 0x06, 0x57, 10, 0})},
        {"unknown key (set)", longReport({0x11, 0xFF, 0x06, 0x47, 10, 0, 1})},
        {"value longer than key 1 holds", longReport({0x11, 0xFF, 0x06, 0x47, 1, 0, 1, 2})},
        {"value for key 0, which holds none", longReport({0x11, 0xFF, 0x06, 0x47, 0, 0, 1})},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.what);
        // The error repeats the request's own function byte, 57 for a read and 47 for a write.
        EXPECT_EQ(wire->ask(b.request), longReport({0x11, 0xFF, 0xFF, 0x06, b.request[3], 0x02}));
    }
    // A value that is too long is refused as a whole; its first byte, 1, must not have been
    // stored.
    EXPECT_EQ(model->state().extendedModelID, 0x0B);
}

TEST_F(Hidpp20Wire, DfuFollowsItsScriptAndRecordsPackets)
{
    Hidpp20Device::Config c = wireHeadset();
    // Each packet uses up one step: the status to answer with, the statuses that follow as
    // notifications, and the delay before them. Here the first packet gets 2, the second gets 3
    // and then 4 and 1.
    c.dfuScript = {{2, {}, {}}, {3, {4, 1}, {}}};
    c.dfuStatus = 6;
    wire.reset();
    open(c);

    Bytes packet = longReport({0x11, 0xFF, 0x07, 0x47});
    for (uint8_t i = 0; i < 16; ++i)
        packet[4 + i] = uint8_t(0xA0 + i);
    // The status is byte 8 of the answer, and the packet's data is not sent back. The packet was
    // filled with A0 to AF so that the record can be checked at both ends.
    EXPECT_EQ(wire->ask(packet), longReport({0x11, 0xFF, 0x07, 0x47, 0, 0, 0, 0, 2}));
    EXPECT_EQ(wire->ask(longReport({0x11, 0xFF, 0x07, 0x17, 0x55})),
              longReport({0x11, 0xFF, 0x07, 0x17, 0, 0, 0, 0, 3}));
    // "Wait": the outcome comes as notifications of the DFU feature.
    EXPECT_EQ(wire->read(), longReport({0x11, 0xFF, 0x07, 0x00, 0, 0, 0, 0, 4}));
    EXPECT_EQ(wire->read(), longReport({0x11, 0xFF, 0x07, 0x00, 0, 0, 0, 0, 1}));
    // After the script: the default status, even from a short request.
    EXPECT_EQ(wire->ask(shortReport({0x10, 0xFF, 0x07, 0x27})),
              longReport({0x11, 0xFF, 0x07, 0x27, 0, 0, 0, 0, 6}));

    // A packet is recorded with its function, the upper half of the fourth byte (47 gives 4), and
    // its data. The short request counts as a packet like the long ones.
    const auto packets = model->dfuPackets();
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[0].function, 4);
    EXPECT_EQ(packets[0].data[0], 0xA0);
    EXPECT_EQ(packets[0].data[15], 0xAF);
    EXPECT_EQ(packets[1].function, 1);
    EXPECT_EQ(packets[1].data[0], 0x55);
    EXPECT_EQ(packets[2].function, 2);
}

TEST_F(Hidpp20Wire, DfuNotificationComesAfterItsDelay)
{
    Hidpp20Device::Config c = wireHeadset();
    c.dfuScript = {{3, {2}, std::chrono::milliseconds(100)}};
    wire.reset();
    open(c);
    EXPECT_EQ(wire->ask(longReport({0x11, 0xFF, 0x07, 0x47}))[8], 3);
    // Asked without waiting, right after the answer, so nothing may be there yet; the second read
    // has ample time for the 100 ms.
    EXPECT_EQ(wire->read(0), Bytes());
    EXPECT_EQ(wire->read(5000), longReport({0x11, 0xFF, 0x07, 0x00, 0, 0, 0, 0, 2}));
}

TEST_F(Hidpp20Wire, LongOnlyDeviceAnswersLong)
{
    wire.reset();
    // The short type is left out both of what the device declares and of what the model uses.
    open(wireHeadset(), {Collections::hidppLong()}, Hidpp20Device::Long);
    EXPECT_EQ(wire->ask(longReport({0x11, 0xFF, 0x00, 0x11})), longReport({0x11, 0xFF, 0x00, 0x11, 4, 2}));
    EXPECT_EQ(wire->ask(longReport({0x11, 0xFF, 0x00, 0x01, 0x10, 0x04})),
              longReport({0x11, 0xFF, 0x00, 0x01, 0x04}));
}

TEST_F(Hidpp20Wire, VeryLongAnswersCarryLongProperties)
{
    wire.reset();
    Hidpp20Device::Config c = wireHeadset();
    c.propertiesNeedHiddenFeatures = false;
    // Longer than any report can carry, so that the end of the report decides how much of it is
    // sent.
    c.properties[{3, 0}] = std::vector<uint8_t>(64, 0x33);
    open(c, {Collections::hidppShort(), Collections::hidppLong(), Collections::hidppVeryLong()},
         Hidpp20Device::Short | Hidpp20Device::Long | Hidpp20Device::VeryLong);
    // The model picks the answer's type by what it has to send, not by the type of the request: a
    // short question gets a very long answer, 0x12 with 64 bytes. Header, key and selector take
    // six of them, so 58 bytes of the value fit and the rest is cut off.
    const Bytes answer = wire->ask(shortReport({0x10, 0xFF, 0x06, 0x57, 3, 0}));
    ASSERT_EQ(answer.size(), 64u);
    EXPECT_EQ(answer[0], 0x12);
    EXPECT_EQ(Bytes(answer.begin() + 6, answer.end()), Bytes(58, 0x33));
}

TEST_F(Hidpp20Wire, DirectDeviceAnswersOnlyAsTheDeviceOnTheLink)
{
    // Two of the requests below get no answer. This makes such a read return at once with nothing
    // instead of waiting its full time.
    wire->device->setImmediateTimeouts(true);
    // Index 1 would be a device behind a receiver. One that is connected directly answers to FF
    // only, and to others it stays silent and sends no error.
    EXPECT_EQ(wire->ask(shortReport({0x10, 0x01, 0x00, 0x11})), Bytes());
    EXPECT_EQ(wire->ask(shortReport({0x10, 0xFF, 0x00, 0x11}))[4], 4);
    // Reports that are no HID++ report of their id's length go unanswered.
    EXPECT_EQ(wire->ask(Bytes{0x10, 0xFF, 0x00, 0x11, 0, 0, 0, 0}), Bytes());
}

} // namespace

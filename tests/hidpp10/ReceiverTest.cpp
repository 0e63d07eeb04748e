#include "ReceiverFixture.h"

#include "hidpp10/IReceiver.h"

#include <gmock/gmock.h>

#include <stdexcept>

using ::testing::ElementsAre;
using wire::Bytes;
using HIDPP10::IReceiver;
using Wait = RecordingDispatcher::Wait;

class Receiver : public ReceiverFixture
{
protected:
    IReceiver ireceiver{&receiver};
};

TEST_F(Receiver, MaxDevicesOutsideOneToSixCountsAsOne)
{
    struct Case
    {
        uint8_t byte6;
        uint8_t count;
    };
    for (const Case c : {Case{2, 2}, Case{6, 6}, Case{1, 1}, Case{0, 1}, Case{7, 1}}) {
        SCOPED_TRACE(int(c.byte6));
        dev.queueAnswer({pairingAnswer({0x03, 0, 0, 0, 0, 0, c.byte6})});
        uint8_t count = 0xEE;
        ireceiver.getMaxDevices(&count);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(sent().back(), pairingRead(0x03));
    }
    dev.queueAnswer({pairingAnswer({0x03})});
    ireceiver.getMaxDevices(nullptr);
    EXPECT_EQ(recorder.waits().back(), (Wait{RecordingDispatcher::Request, 10000}));
}

TEST_F(Receiver, PairingInfoOfASlot)
{
    dev.queueAnswer({pairingAnswer({0x22, 0x0A, 0x0B, 0x40, 0x8A, 0x00, 0x00, 0x02})});
    uint8_t byte1 = 0, byte2 = 0, type = 0;
    uint16_t product = 0;
    ireceiver.readPairingInfo(2, &byte1, &byte2, &product, &type);

    EXPECT_THAT(sent(), ElementsAre(pairingRead(0x22)));
    EXPECT_EQ(byte1, 0x0A);
    EXPECT_EQ(byte2, 0x0B);
    EXPECT_EQ(product, 0x408A);
    EXPECT_EQ(type, IReceiver::Mouse);

    // An answer about another slot is refused.
    dev.queueAnswer({pairingAnswer({0x21})});
    try {
        ireceiver.readPairingInfo(2, nullptr, nullptr, nullptr, nullptr);
        FAIL() << "accepted";
    }
    catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "Invalid DevicePairingInfo type");
    }
}

TEST_F(Receiver, ExtendedPairingInfo)
{
    dev.queueAnswer({pairingAnswer({0x35, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0xA3})});
    uint32_t first = 0, second = 0;
    uint8_t location = 0;
    ireceiver.readExtendedPairingInfo(5, &first, &second, &location);
    EXPECT_THAT(sent(), ElementsAre(pairingRead(0x35)));
    EXPECT_EQ(first, 0x12345678u);
    EXPECT_EQ(second, 0x9ABCDEF0u);
    EXPECT_EQ(location, 0x03);
}

TEST_F(Receiver, DeviceNameIsCappedAtFourteen)
{
    struct Case
    {
        uint8_t length;
        std::string name;
    };
    const std::string bytes = "ABCDEFGHIJKLMN"; // the 14 bytes an answer holds
    for (const Case &c : {Case{20, bytes}, Case{14, bytes}, Case{3, "ABC"}, Case{0, ""}}) {
        SCOPED_TRACE(int(c.length));
        Bytes answer = {0x41, c.length};
        answer.insert(answer.end(), bytes.begin(), bytes.end());
        dev.queueAnswer({pairingAnswer(answer)});
        EXPECT_EQ(ireceiver.readDeviceName(1), c.name);
        EXPECT_EQ(sent().back(), pairingRead(0x41));
    }
}

TEST_F(Receiver, SlotAboveFifteenIsRefusedWithoutIO)
{
    const std::size_t before = dev.written().size();
    try {
        ireceiver.readDeviceName(16);
        FAIL() << "accepted";
    }
    catch (const std::out_of_range &e) {
        EXPECT_STREQ(e.what(), "Device index too big");
    }
    EXPECT_THROW(ireceiver.readPairingInfo(16, nullptr, nullptr, nullptr, nullptr),
                 std::out_of_range);
    EXPECT_THROW(ireceiver.readExtendedPairingInfo(99, nullptr, nullptr, nullptr),
                 std::out_of_range);
    EXPECT_EQ(dev.written().size(), before);
}

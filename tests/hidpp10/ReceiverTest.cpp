#include "ReceiverFixture.h"

#include "hidpp10/Error.h"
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
    // Holds a pointer to the base class's receiver, which is built, probe included, before this
    // member.
    IReceiver ireceiver{&receiver};
};

TEST_F(Receiver, MaxDevicesOutsideOneToSixCountsAsOne)
{
    struct Case
    {
        uint8_t byte6;
        uint8_t count;
    };
    // The count is byte 6 of the answer, after the echoed 0x03. Values 1 to 6 pass unchanged,
    // while 0 and 7 both become 1.
    for (const Case c : {Case{2, 2}, Case{6, 6}, Case{1, 1}, Case{0, 1}, Case{7, 1}}) {
        SCOPED_TRACE(int(c.byte6));
        expectPairingRead(0x03, {0x03, 0, 0, 0, 0, 0, c.byte6});
        // Starts at a value no case expects, so a call that leaves the output untouched fails.
        uint8_t count = 0xEE;
        ireceiver.getMaxDevices(&count);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(sent().back(), pairingRead(0x03));
    }
    expectPairingRead(0x03, {0x03});
    // A null output is allowed, and the read still takes place.
    ireceiver.getMaxDevices(nullptr);
    EXPECT_EQ(recorder.waits().back(), (Wait{RecordingDispatcher::Request, 10000}));
}

TEST_F(Receiver, PairingInfoOfASlot)
{
    // The sub-address is 0x20 + slot, so slot 2 asks for 0x22. The product id is big-endian in
    // bytes 3 and 4: 0x40, 0x8A gives 0x408A. The type is byte 7.
    expectPairingRead(0x22, {0x22, 0x0A, 0x0B, 0x40, 0x8A, 0x00, 0x00, 0x02});
    uint8_t byte1 = 0, byte2 = 0, type = 0;
    uint16_t product = 0;
    ireceiver.readPairingInfo(2, &byte1, &byte2, &product, &type);

    EXPECT_THAT(sent(), ElementsAre(pairingRead(0x22)));
    EXPECT_EQ(byte1, 0x0A);
    EXPECT_EQ(byte2, 0x0B);
    EXPECT_EQ(product, 0x408A);
    EXPECT_EQ(type, IReceiver::Mouse);

    // An answer about another slot is refused.
    expectPairingRead(0x22, {0x21});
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
    // The sub-address is 0x30 + slot. Bytes 1 to 4 and 5 to 8 are two big-endian numbers. The
    // location is the low nibble of byte 9, so 0xA3 gives 0x03.
    expectPairingRead(0x35, {0x35, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0xA3});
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
    // The length byte is the device's claim and may exceed what the answer carries: 20 is cut to
    // 14. With length 3 the other eleven bytes are still in the answer and must be left out.
    for (const Case &c : {Case{20, bytes}, Case{14, bytes}, Case{3, "ABC"}, Case{0, ""}}) {
        SCOPED_TRACE(int(c.length));
        Bytes answer = {0x41, c.length};
        answer.insert(answer.end(), bytes.begin(), bytes.end());
        expectPairingRead(0x41, answer);
        EXPECT_EQ(ireceiver.readDeviceName(1), c.name);
        EXPECT_EQ(sent().back(), pairingRead(0x41));
    }
}

TEST_F(Receiver, SlotAboveFifteenIsRefusedWithoutIO)
{
    const std::size_t before = dev.written().size();
    try {
        // The slot is added to the sub-address, so 16 would run into the next block: 0x40 + 16 is
        // 0x50, where the indexed pairing information starts, and 0x20 + 16 is 0x30, the extended
        // information of slot 0.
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

TEST_F(Receiver, IndexedPairingInfoOfTheNewerLayout)
{
    // Kind in the low nibble of byte 1, product id little-endian in bytes 2
    // and 3, serial in bytes 4 to 7.
    expectPairingRead(0x53, {0x53, 0xA2, 0x8A, 0x40, 0x12, 0x34, 0x56, 0x78});
    // The low nibble of 0xA2 gives kind 2. Bytes 0x8A, 0x40 give 0x408A, the reverse of the byte
    // order in readPairingInfo(), while the serial stays big-endian.
    uint8_t kind = 0;
    uint16_t product = 0;
    uint32_t serial = 0;
    ireceiver.readIndexedPairingInfo(3, &kind, &product, &serial);
    EXPECT_THAT(sent(), ElementsAre(pairingRead(0x53)));
    EXPECT_EQ(kind, IReceiver::Mouse);
    EXPECT_EQ(product, 0x408A);
    EXPECT_EQ(serial, 0x12345678u);
    EXPECT_EQ(recorder.waits().back(), (Wait{RecordingDispatcher::Request, 10000}));
}

TEST_F(Receiver, IndexedDeviceNameIsTheFirstPiece)
{
    struct Case
    {
        uint8_t length;
        std::string name;
    };
    const std::string bytes = "ABCDEFGHIJKLM"; // the 13 bytes the first piece holds
    const Bytes firstNamePiece = wire::shortReport(0xFF, 0x83, 0xB5, {0x66, 0x01, 0x00});
    // The piece number and the length take a byte each after the sub-address, leaving 13 of the 16
    // bytes for the name. A length of 20 is therefore cut to 13.
    for (const Case &c : {Case{20, bytes}, Case{13, bytes}, Case{3, "ABC"}, Case{0, ""}}) {
        SCOPED_TRACE(int(c.length));
        Bytes answer = {0x66, 0x01, c.length};
        answer.insert(answer.end(), bytes.begin(), bytes.end());
        dev.expect(firstNamePiece, {pairingAnswer(answer)});
        EXPECT_EQ(ireceiver.readIndexedDeviceName(6), c.name);
        // Sub-address 0x60 + index, second parameter 0x01: the first piece.
        EXPECT_EQ(sent().back(), wire::shortReport(0xFF, 0x83, 0xB5, {0x66, 0x01, 0x00}));
    }
    // An answer about another index is refused.
    dev.expect(firstNamePiece, {pairingAnswer({0x65, 0x01, 0x01, 'A'})});
    EXPECT_THROW(ireceiver.readIndexedDeviceName(6), std::runtime_error);
}

TEST_F(Receiver, IndexOutsideTheSevenPairedIndexesIsRefusedWithoutIO)
{
    const std::size_t before = dev.written().size();
    EXPECT_THROW(ireceiver.readIndexedPairingInfo(0, nullptr, nullptr, nullptr), std::out_of_range);
    EXPECT_THROW(ireceiver.readIndexedDeviceName(8), std::out_of_range);
    EXPECT_EQ(dev.written().size(), before);
}

TEST_F(Receiver, PairedIdentityTriesTheNewerLayoutAfterInvalidValue)
{
    // The older layout answers: no further read.
    expectPairingRead(0x21, {0x21, 0x00, 0x00, 0x40, 0x8A});
    expectPairingRead(0x41, {0x41, 0x02, 'O', 'K'});
    IReceiver::PairedIdentity older = ireceiver.readPairedIdentity(1);
    EXPECT_EQ(older.layout, IReceiver::Layout::Slot);
    EXPECT_EQ(older.wirelessProductID, 0x408A);
    EXPECT_EQ(older.name, "OK");
    EXPECT_THAT(sent(), ElementsAre(pairingRead(0x21), pairingRead(0x41)));

    // 0x21 refused: 0x52 and 0x62 (index 2) answer.
    dev.expect(pairingRead(0x21), {wire::hidpp10Error(0xFF, 0x83, 0xB5, 0x03)});
    expectPairingRead(0x52, {0x52, 0x02, 0x34, 0x12});
    dev.expect(wire::shortReport(0xFF, 0x83, 0xB5, {0x62, 0x01, 0x00}),
               {pairingAnswer({0x62, 0x01, 0x03, 'N', 'E', 'W'})});
    IReceiver::PairedIdentity newer = ireceiver.readPairedIdentity(1);
    EXPECT_EQ(newer.layout, IReceiver::Layout::Index);
    EXPECT_EQ(newer.wirelessProductID, 0x1234);
    EXPECT_EQ(newer.name, "NEW");
    const auto all = sent();
    EXPECT_THAT(std::vector<Bytes>(all.end() - 3, all.end()),
                ElementsAre(pairingRead(0x21), pairingRead(0x52),
                            wire::shortReport(0xFF, 0x83, 0xB5, {0x62, 0x01, 0x00})));

    // Refused in both: the newer layout's error.
    dev.expect(pairingRead(0x21), {wire::hidpp10Error(0xFF, 0x83, 0xB5, 0x03)});
    dev.expect(pairingRead(0x52), {wire::hidpp10Error(0xFF, 0x83, 0xB5, 0x03)});
    try {
        ireceiver.readPairedIdentity(1);
        FAIL() << "accepted";
    }
    catch (const HIDPP10::Error &e) {
        EXPECT_EQ(e.errorCode(), HIDPP10::Error::InvalidValue);
    }
}

// The connection query: register 0x02 read for the paired count, register
// 0x00 for the notification flags, then 0x02 written; one 0x41 notification
// per paired device, in whatever order and before or after the write's
// answer.
class Connections : public Receiver
{
protected:
    static Bytes readShort(uint8_t address) { return wire::shortReport(0xFF, 0x81, address); }
    static Bytes shortAnswer(uint8_t subID, uint8_t address, const Bytes &params = {})
    {
        return wire::shortReport(0xFF, subID, address, params);
    }
    static Bytes writeShort(uint8_t address, const Bytes &params)
    {
        return wire::shortReport(0xFF, 0x80, address, params);
    }
    // The notification carries the paired device's own index, not the receiver's 0xFF. The product
    // id goes out low byte first: 0x4101 is sent as 0x01, 0x41.
    static Bytes connection(uint8_t index, uint8_t info, uint16_t product)
    {
        return wire::shortReport(index, 0x41, 0x04, {info, uint8_t(product), uint8_t(product >> 8)});
    }
    // Two devices paired, wireless notifications off.
    void expectCountAndFlags()
    {
        // The paired count is the second parameter byte. The flags read next lack bit 0x01 in
        // their second byte, so a write that sets it follows. Putting the old flags back is left
        // for the test to script, after the query.
        dev.expect(readShort(0x02), {shortAnswer(0x81, 0x02, {0x00, 0x02, 0x00})});
        dev.expect(readShort(0x00), {shortAnswer(0x81, 0x00, {0x00, 0x00, 0x00})});
        dev.expect(writeShort(0x00, {0x00, 0x01, 0x00}), {shortAnswer(0x80, 0x00)});
    }
};

TEST_F(Connections, RequestsAndNotificationsInAnyOrder)
{
    expectCountAndFlags();
    // Slot 3 before the write's answer, then slot 1, whose link is down.
    dev.expect(writeShort(0x02, {0x02, 0x00, 0x00}),
               {connection(3, 0x02, 0x4101), shortAnswer(0x80, 0x02), connection(1, 0x41, 0x1234)});
    dev.expect(writeShort(0x00, {0x00, 0x00, 0x00}), {shortAnswer(0x80, 0x00)});

    const auto connections = ireceiver.readConnections();
    ASSERT_TRUE(connections);
    ASSERT_EQ(connections->size(), 2u);
    // The result is ordered by index, although slot 3 reported first.
    const IReceiver::Connection &first = (*connections)[0], &third = (*connections)[1];
    EXPECT_EQ(first.index, HIDPP::DeviceIndex::Paired1);
    // Info 0x41 splits into bit 0x40, which marks the link as down, and the low nibble 1, the
    // kind. Slot 3 sent 0x02: linked, kind 2.
    EXPECT_FALSE(first.linked);
    EXPECT_EQ(first.kind, 1);
    EXPECT_EQ(first.wirelessProductID, 0x1234);
    EXPECT_EQ(third.index, HIDPP::DeviceIndex::Paired3);
    EXPECT_TRUE(third.linked);
    EXPECT_EQ(third.kind, 2);
    EXPECT_EQ(third.protocol, 0x04);
    EXPECT_EQ(third.wirelessProductID, 0x4101);
    EXPECT_EQ(dev.pending(), 0u);
}

// A device that reports twice counts once (its latest report is kept), and a
// notification from an index that names no paired device not at all, so the
// query still waits for the other; what it found answers reportedConnection,
// at the seventh index too.
TEST_F(Connections, ARepeatedNotificationCountsOnceAndTheLatestIsReported)
{
    expectCountAndFlags();
    dev.expect(writeShort(0x02, {0x02, 0x00, 0x00}),
               {connection(7, 0x41, 0x1111), shortAnswer(0x80, 0x02), connection(7, 0x02, 0x2222),
                connection(0x08, 0x02, 0x4444), connection(0xFF, 0x02, 0x5555), connection(0x00, 0x02, 0x6666),
                connection(2, 0x01, 0x3333)});
    dev.expect(writeShort(0x00, {0x00, 0x00, 0x00}), {shortAnswer(0x80, 0x00)});

    const auto connections = ireceiver.readConnections();
    ASSERT_TRUE(connections);
    ASSERT_EQ(connections->size(), 2u);
    EXPECT_EQ((*connections)[0].index, HIDPP::DeviceIndex::Paired2);
    EXPECT_EQ((*connections)[1].index, HIDPP::DeviceIndex::Paired7);
    EXPECT_TRUE((*connections)[1].linked);
    EXPECT_EQ((*connections)[1].wirelessProductID, 0x2222);

    const auto seventh = ireceiver.reportedConnection(HIDPP::DeviceIndex::Paired7);
    ASSERT_TRUE(seventh);
    EXPECT_EQ(seventh->wirelessProductID, 0x2222);
    EXPECT_FALSE(ireceiver.reportedConnection(HIDPP::DeviceIndex::Paired1));
    EXPECT_FALSE(ireceiver.reportedConnection(HIDPP::DeviceIndex::Direct));
    EXPECT_EQ(dev.pending(), 0u);
}

TEST_F(Connections, FlagsThatAreOnStayAsTheyAre)
{
    dev.expect(readShort(0x02), {shortAnswer(0x81, 0x02, {0x00, 0x01, 0x00})});
    // 0x09 already contains bit 0x01, so the flags need neither setting nor restoring.
    dev.expect(readShort(0x00), {shortAnswer(0x81, 0x00, {0x00, 0x09, 0x00})});
    dev.expect(writeShort(0x02, {0x02, 0x00, 0x00}), {shortAnswer(0x80, 0x02), connection(2, 0x02, 1)});
    const auto connections = ireceiver.readConnections();
    ASSERT_TRUE(connections);
    EXPECT_EQ(connections->size(), 1u);
    EXPECT_EQ(dev.pending(), 0u); // no write of register 0x00
}

TEST_F(Connections, NothingPairedAsksNoMore)
{
    dev.expect(readShort(0x02), {shortAnswer(0x81, 0x02, {0x00, 0x00, 0x00})});
    // A count of zero ends the query before the flags are read. The result is present but empty,
    // which differs from the missing result of a failed query.
    const auto connections = ireceiver.readConnections();
    ASSERT_TRUE(connections);
    EXPECT_TRUE(connections->empty());
}

// A receiver that ignores the query, or tells of fewer devices than it has
// paired, or refuses a register: no answer, and the flags put back.
TEST_F(Connections, TooFewNotificationsOrARefusalGiveNoAnswer)
{
    expectCountAndFlags();
    // The count promised two devices and one reports, so the partial list is dropped.
    dev.expect(writeShort(0x02, {0x02, 0x00, 0x00}), {shortAnswer(0x80, 0x02), connection(1, 0x02, 1)});
    dev.expect(writeShort(0x00, {0x00, 0x00, 0x00}), {shortAnswer(0x80, 0x00)});
    EXPECT_FALSE(ireceiver.readConnections(50));
    EXPECT_EQ(dev.pending(), 0u);

    // The refusal comes at the first read, before the flags were touched, so no restore is
    // scripted.
    dev.expect(readShort(0x02), {wire::hidpp10Error(0xFF, 0x81, 0x02, 0x02)});
    EXPECT_FALSE(ireceiver.readConnections(50));
    EXPECT_EQ(dev.pending(), 0u);
}

TEST_F(Connections, FlagsAreRestoredWhenTheQueryFails)
{
    expectCountAndFlags();
    dev.expect(writeShort(0x02, {0x02, 0x00, 0x00}), {wire::hidpp10Error(0xFF, 0x80, 0x02, 0x03)});
    dev.expect(writeShort(0x00, {0x00, 0x00, 0x00}), {shortAnswer(0x80, 0x00)});
    EXPECT_FALSE(ireceiver.readConnections());
    EXPECT_EQ(dev.pending(), 0u);

    // A failure that is no device error passes on, and still the flags go back.
    expectCountAndFlags();
    dev.expect(writeShort(0x02, {0x02, 0x00, 0x00}), {shortAnswer(0x80, 0x02), connection(1, 0x02, 1)});
    dev.expect(writeShort(0x00, {0x00, 0x00, 0x00}), {shortAnswer(0x80, 0x00)});
    // Runs when the scripted notification is delivered, so the exception leaves from inside
    // readConnections(). The return type is spelled out because a body that only throws would be
    // deduced as void.
    auto handler = dispatcher.addEventHandler(HIDPP::DeviceIndex::Paired1, 0x41, [](const HIDPP::Report &) -> bool {
        throw std::logic_error("handler failed");
    });
    EXPECT_THROW(ireceiver.readConnections(), std::logic_error);
    // The restoring write was sent before the exception reached the test.
    EXPECT_EQ(dev.pending(), 0u);
    dispatcher.removeEventHandler(handler);
}

#include "support/HidppWire.h"
#include "support/LogCapture.h"
#include "support/RecordingDispatcher.h"
#include "support/ScriptedDevice.h"

#include "hidpp/Device.h"
#include "hidpp/SimpleDispatcher.h"
#include "hidpp10/Error.h"
#include "hidpp20/Device.h"

#include <gmock/gmock.h>

#include <optional>
#include <stdexcept>

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using wire::Bytes;
using Wait = RecordingDispatcher::Wait;

using wire::pairingAnswer;
using wire::pairingRead;

namespace {

// Addressed to index 0xFF, the receiver itself. The probe of the paired device has the same bytes
// except for its own index in the second place.
const Bytes receiverProbe = {0x10, 0xFF, 0x00, 0x11, 0x00, 0x00, 0x00};

} // namespace

// Stacks the three layers the tests share: the scripted device, a real dispatcher opened on it,
// and a recorder around that dispatcher. Devices are built on the recorder so that their waits are
// noted.
class PairedProbe : public ::testing::Test
{
protected:
    PairedProbe() : dispatcher(dev.path().c_str()), recorder(&dispatcher) {}

    // The order of these members matters: the dispatcher needs the device's path and the recorder
    // needs the dispatcher, and members are built in the order they are declared and destroyed in
    // reverse.
    ScriptedDevice dev;
    HIDPP::SimpleDispatcher dispatcher;
    RecordingDispatcher recorder;
};

// The older layout counts slots from zero, so index 3 reads 0x20 + 2 = 0x22 and 0x40 + 2 = 0x42.
// The product id is big-endian there (40 8A is 0x408A), and the name follows its length, 8 for
// "Fjell M3".
TEST_F(PairedProbe, IdentityComesFromTheReceiverSlot)
{
    dev.expect(receiverProbe, {wire::receiverProbeAnswer()});
    dev.expect(pairingRead(0x22), {pairingAnswer({0x22, 0x00, 0x00, 0x40, 0x8A, 0x00, 0x00, 0x02})});
    dev.expect(pairingRead(0x42), {pairingAnswer({0x42, 0x08, 'F', 'j', 'e', 'l', 'l', ' ', 'M', '3'})});
    dev.expect(wire::probeRequest(0x03), {wire::probeAnswer(0x03, 4, 5)});

    HIDPP20::Device device(&recorder, HIDPP::DeviceIndex::Paired3);

    EXPECT_EQ(device.productID(), 0x408A);
    EXPECT_EQ(device.name(), "Fjell M3");
    EXPECT_EQ(device.protocolVersion(), std::make_tuple(4u, 5u));
    // Slot 2 is asked for index 3.
    EXPECT_THAT(dev.written(),
                ElementsAre(receiverProbe, pairingRead(0x22), pairingRead(0x42),
                            Bytes{0x10, 0x03, 0x00, 0x11, 0x00, 0x00, 0x00}));
    // One limit per request in the order written: 500 for the receiver probe, 10000 for both slot
    // reads, and 2000 for the probe of the device itself.
    EXPECT_THAT(recorder.waits(), ElementsAre(Wait{RecordingDispatcher::Request, 500},
                                              Wait{RecordingDispatcher::Request, 10000},
                                              Wait{RecordingDispatcher::Request, 10000},
                                              Wait{RecordingDispatcher::Request, 2000}));
}

TEST_F(PairedProbe, NewerReceiverAnswersAtIndexedSubAddresses)
{
    dev.expect(receiverProbe, {wire::receiverProbeAnswer()});
    // 0x22 is refused; 0x53 (index 3) holds kind, product id (little-endian)
    // and serial; 0x63 piece 1 holds length and name.
    dev.expect(pairingRead(0x22), {wire::hidpp10Error(0xFF, 0x83, 0xB5, 0x03)});
    // The newer layout uses the index as it is, 0x50 + 3, and stores the product id the other way
    // round: 8A 40 is again 0x408A.
    dev.expect(pairingRead(0x53), {pairingAnswer({0x53, 0x12, 0x8A, 0x40, 0xDE, 0xAD, 0xBE, 0xEF})});
    dev.expect(wire::shortReport(0xFF, 0x83, 0xB5, {0x63, 0x01, 0x00}),
               {pairingAnswer({0x63, 0x01, 0x07, 'N', 'o', 'r', 'd', 'l', 'y', 's'})});
    dev.expect(wire::probeRequest(0x03), {wire::probeAnswer(0x03, 4, 5)});

    HIDPP20::Device device(&recorder, HIDPP::DeviceIndex::Paired3);

    EXPECT_EQ(device.productID(), 0x408A);
    EXPECT_EQ(device.name(), "Nordlys");
    EXPECT_THAT(dev.written(),
                ElementsAre(receiverProbe, pairingRead(0x22), pairingRead(0x53),
                            wire::shortReport(0xFF, 0x83, 0xB5, {0x63, 0x01, 0x00}),
                            Bytes{0x10, 0x03, 0x00, 0x11, 0x00, 0x00, 0x00}));
}

// The receiver refuses a read of an empty slot with InvalidValue (3), which has to reach the
// caller as UnknownDevice (8). An empty slot is a normal finding when looking for devices, so
// nothing is logged.
TEST_F(PairedProbe, EmptySlotIsUnknownDeviceWithoutLogging)
{
    LogCapture log;
    // The pairing read fails, or else the name read does.
    for (int failing = 0; failing < 2; ++failing) {
        SCOPED_TRACE(failing);
        dev.expect(receiverProbe, {wire::receiverProbeAnswer()});
        if (failing == 1)
            dev.expect(pairingRead(0x20), {pairingAnswer({0x20, 0x00, 0x00, 0x40, 0x8A})});
        dev.expect(pairingRead(failing == 0 ? 0x20 : 0x40),
                   {wire::hidpp10Error(0xFF, 0x83, 0xB5, 0x03)});
        // Empty in the older layout: the newer one is asked too, and is empty.
        if (failing == 0)
            dev.expect(pairingRead(0x51), {wire::hidpp10Error(0xFF, 0x83, 0xB5, 0x03)});
        // The list of written requests grows over both rounds, so the count is compared with its
        // size before this one.
        const std::size_t before = dev.written().size();
        try {
            HIDPP::Device device(&recorder, HIDPP::DeviceIndex::Paired1);
            FAIL() << "accepted";
        }
        catch (const HIDPP10::Error &e) {
            EXPECT_EQ(e.errorCode(), HIDPP10::Error::UnknownDevice);
            EXPECT_STREQ(e.what(), "Unknown device");
        }
        // Receiver probe and the slot reads; no probe of the empty slot.
        EXPECT_EQ(dev.written().size(), before + 3);
        // Byte 4 is the first parameter of the read, the sub-address. A refused name read ends the
        // search at 0x40 without trying the newer layout.
        EXPECT_EQ(dev.written().back()[4], failing == 0 ? 0x51 : 0x40);
    }
    EXPECT_THAT(log.lines(), IsEmpty());
}

// A refusal other than "invalid value" is the receiver's answer: it is
// logged once and thrown as it came, whichever layout's read gave it. Only
// "invalid value" from the older layout sends the newer one's read.
TEST_F(PairedProbe, OtherReceiverErrorsAreLoggedOnceAndThrownAsTheyCame)
{
    struct Case
    {
        uint8_t olderCode;
        std::optional<uint8_t> newerCode; // none: the newer layout is not asked
        uint8_t thrown;
        const char *what;
    };
    const Case cases[] = {
        {0x09, std::nullopt, HIDPP10::Error::ResourceError, "Resource error"},
        {0x02, std::nullopt, HIDPP10::Error::InvalidAddress, "Invalid address"},
        {0x03, 0x09, HIDPP10::Error::ResourceError, "Resource error"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.olderCode));
        LogCapture log;
        dev.expect(receiverProbe, {wire::receiverProbeAnswer()});
        dev.expect(pairingRead(0x25), {wire::hidpp10Error(0xFF, 0x83, 0xB5, c.olderCode)});
        if (c.newerCode)
            dev.expect(pairingRead(0x56), {wire::hidpp10Error(0xFF, 0x83, 0xB5, *c.newerCode)});
        const std::size_t before = dev.written().size();
        try {
            HIDPP::Device device(&recorder, HIDPP::DeviceIndex::Paired6);
            FAIL() << "accepted";
        }
        catch (const HIDPP10::Error &e) {
            EXPECT_EQ(e.errorCode(), c.thrown);
        }
        EXPECT_EQ(dev.written().size(), before + (c.newerCode ? 3 : 2));
        EXPECT_EQ(dev.pending(), 0u);
        EXPECT_THAT(log.lines(), ElementsAre(std::string("[error] Error while asking receiver for infos: ") + c.what));
    }
}

// Index 7 is a paired index: a device there is probed as long as the others,
// and named by the pairing register when the receiver has it there, or else
// by the receiver's connection notification.
TEST_F(PairedProbe, IndexSevenIsPaired)
{
    dev.expect(receiverProbe, {wire::receiverProbeAnswer()});
    dev.expect(pairingRead(0x26), {pairingAnswer({0x26, 0x00, 0x00, 0x52, 0x10})});
    dev.expect(pairingRead(0x46), {pairingAnswer({0x46, 0x02, 'F', 'C'})});
    dev.expect(wire::probeRequest(0x07), {wire::probeAnswer(0x07, 4, 5)});
    {
        HIDPP20::Device device(&recorder, HIDPP::DeviceIndex::Paired7);
        EXPECT_EQ(device.productID(), 0x5210);
        EXPECT_EQ(device.name(), "FC");
        EXPECT_EQ(recorder.waits().back(), (Wait{RecordingDispatcher::Request, 2000}));
    }

    // In neither layout: the receiver is asked which devices are connected.
    const auto readShort = [](uint8_t address) { return wire::shortReport(0xFF, 0x81, address); };
    const auto shortAnswer = [](uint8_t subID, uint8_t address, const Bytes &params = {}) {
        return wire::shortReport(0xFF, subID, address, params);
    };
    LogCapture log;
    dev.expect(receiverProbe, {wire::receiverProbeAnswer()});
    dev.expect(pairingRead(0x26), {wire::hidpp10Error(0xFF, 0x83, 0xB5, 0x03)});
    dev.expect(pairingRead(0x57), {wire::hidpp10Error(0xFF, 0x83, 0xB5, 0x03)});
    dev.expect(readShort(0x02), {shortAnswer(0x81, 0x02, {0x00, 0x02, 0x00})});
    dev.expect(readShort(0x00), {shortAnswer(0x81, 0x00, {0x00, 0x01, 0x00})});
    dev.expect(wire::shortReport(0xFF, 0x80, 0x02, {0x02, 0x00, 0x00}),
               {shortAnswer(0x80, 0x02), wire::shortReport(0x01, 0x41, 0x04, {0x02, 0x01, 0x41}),
                wire::shortReport(0x07, 0x41, 0x04, {0x02, 0x11, 0x52})});
    dev.expect(wire::probeRequest(0x07), {wire::probeAnswer(0x07, 4, 5)});
    HIDPP20::Device device(&recorder, HIDPP::DeviceIndex::Paired7);
    EXPECT_EQ(device.productID(), 0x5211);
    EXPECT_EQ(device.name(), "");
    EXPECT_EQ(recorder.waits().back(), (Wait{RecordingDispatcher::Request, 2000}));
    EXPECT_EQ(dev.pending(), 0u);
    EXPECT_THAT(log.lines(), IsEmpty());

    // Nothing reported at index 7: an empty slot.
    dev.expect(receiverProbe, {wire::receiverProbeAnswer()});
    dev.expect(pairingRead(0x26), {wire::hidpp10Error(0xFF, 0x83, 0xB5, 0x03)});
    dev.expect(pairingRead(0x57), {wire::hidpp10Error(0xFF, 0x83, 0xB5, 0x03)});
    dev.expect(readShort(0x02), {shortAnswer(0x81, 0x02, {0x00, 0x00, 0x00})});
    try {
        HIDPP::Device empty(&recorder, HIDPP::DeviceIndex::Paired7);
        FAIL() << "accepted";
    }
    catch (const HIDPP10::Error &e) {
        EXPECT_EQ(e.errorCode(), HIDPP10::Error::UnknownDevice);
    }
    EXPECT_EQ(dev.pending(), 0u);
}

TEST_F(PairedProbe, ReceiverThatIsNotHIDPP10IsRefused)
{
    dev.expect(receiverProbe, {wire::probeAnswer(0xFF, 4, 2)});
    // The outer parentheses keep the comma inside the braces from splitting the macro's argument.
    EXPECT_THROW((HIDPP::Device{&recorder, HIDPP::DeviceIndex::Paired1}),
                 HIDPP::Device::InvalidProtocolVersion);

    dev.expect(receiverProbe, {});
    EXPECT_THROW((HIDPP::Device{&recorder, HIDPP::DeviceIndex::Paired1}),
                 HIDPP::Dispatcher::TimeoutError);

    dev.expect(receiverProbe, {wire::receiverProbeAnswer()});
    // The answer must repeat the sub-address that was asked for. 0x21 in reply to 0x20 belongs to
    // another slot and is rejected.
    dev.expect(pairingRead(0x20), {pairingAnswer({0x21})});
    EXPECT_THROW((HIDPP::Device{&recorder, HIDPP::DeviceIndex::Paired1}), std::runtime_error);
}

// The receiver answers for the slot from its own data even when the device is off, so both reads
// succeed and just the last probe stays unanswered.
TEST_F(PairedProbe, SwitchedOffDeviceTimesOut)
{
    dev.expect(receiverProbe, {wire::receiverProbeAnswer()});
    dev.expect(pairingRead(0x20), {pairingAnswer({0x20, 0x00, 0x00, 0x40, 0x8A})});
    dev.expect(pairingRead(0x40), {pairingAnswer({0x40, 0x01, 'K'})});
    dev.expect(wire::probeRequest(0x01), {});
    EXPECT_THROW((HIDPP::Device{&recorder, HIDPP::DeviceIndex::Paired1}),
                 HIDPP::Dispatcher::TimeoutError);
    // The last wait being the one of 2000 shows that the timeout came from the device probe and
    // not from a receiver read.
    EXPECT_EQ(recorder.waits().back(), (Wait{RecordingDispatcher::Request, 2000}));
}

TEST_F(PairedProbe, SlotAnsweringAsHIDPP10IsNotAHIDPP20Device)
{
    dev.expect(receiverProbe, {wire::receiverProbeAnswer()});
    dev.expect(pairingRead(0x22), {pairingAnswer({0x22, 0x00, 0x00, 0x40, 0x8A})});
    dev.expect(pairingRead(0x42), {pairingAnswer({0x42, 0x01, 'K'})});
    // An HID++ 1.0 error naming the probe (sub id 0x00, address 0x11) with code 1 is how a 1.0
    // device shows itself. It is read as version 1.0, which HIDPP20::Device refuses.
    dev.expect(wire::probeRequest(0x03), {wire::hidpp10Error(0x03, 0x00, 0x11, 0x01)});
    try {
        HIDPP20::Device device(&recorder, HIDPP::DeviceIndex::Paired3);
        FAIL() << "accepted";
    }
    catch (const HIDPP::Device::InvalidProtocolVersion &e) {
        EXPECT_STREQ(e.what(), "Invalid protocol version: 1.0");
    }
}

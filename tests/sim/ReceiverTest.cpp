// The HID++ 1.0 receiver model on the wire: its own answers, and the
// reports it hands to the devices paired in its slots.

#include "Wire.h"

#include "sim/Collections.h"
#include "sim/Hidpp10Device.h"
#include "sim/Receiver.h"

#include <gtest/gtest.h>

using namespace simtest;
using sim::Collections;
using sim::Hidpp20Device;
using sim::Receiver;

namespace {

// The minor version is left to the Config default, which the version answers below show as 2. The
// feature table puts 0x0005 at index 2 and 0x00D0 at index 5, and the tests address those indexes
// directly.
std::shared_ptr<Hidpp20Device> pairedDevice(uint8_t major)
{
    Hidpp20Device::Config c;
    c.protocolMajor = major;
    c.features = {{0x0005, 2}, {0x00D0, 5}};
    c.name = "Paired";
    c.dfuScript = {{3, {2}, {}}};
    return std::make_shared<Hidpp20Device>(c);
}

class ReceiverWire : public ::testing::Test
{
protected:
    // Slots count from 0 and device indexes from 1: the mouse in slot 0 answers as index 1, the
    // keyboard in slot 2 as index 3. Slots 1 and 3 stay empty, and with four slots index 5 lies
    // past the capacity; the error tests depend on both.
    void SetUp() override
    {
        Receiver::Config config;
        config.maxDevices = 4;
        Receiver::Pairing mouse;
        mouse.wirelessProductID = 0x408A;
        mouse.deviceType = 2;
        mouse.byte1 = 0x51;
        mouse.byte2 = 0x08;
        mouse.name = "Fjell Mouse";
        mouse.device = pairedDevice(4);
        config.slots[0] = mouse;
        Receiver::Pairing keyboard;
        keyboard.wirelessProductID = 0x4075;
        keyboard.deviceType = 1;
        keyboard.serial = 0x12345678;
        keyboard.extended = 0x0A0B0C0D;
        keyboard.powerSwitch = 0x5;
        keyboard.name = "A keyboard with a long name";
        keyboard.device = pairedDevice(2);
        config.slots[2] = keyboard;
        receiver = std::make_shared<Receiver>(config);
        wire = std::make_unique<Wire>(
            busDeviceInfo("receiver-wire", {Collections::keyboard(1), Collections::mouse(2),
                                   Collections::hidppShort(), Collections::hidppLong()}),
            receiver);
    }

    // In this layout the high digit of the type picks the record (0x2n pairing, 0x3n serial, 0x4n
    // name) and the low digit is the slot counted from 0, so 0x22 asks for index 3.
    Bytes readPairing(uint8_t type) { return wire->ask(shortReport({0x10, 0xFF, 0x83, 0xB5, type})); }

    std::shared_ptr<Receiver> receiver;
    std::unique_ptr<Wire> wire;
};

TEST_F(ReceiverWire, RejectsTheHidpp20ProtocolQuery)
{
    EXPECT_EQ(wire->ask(shortReport({0x10, 0xFF, 0x00, 0x11, 0x00, 0x00, 0x00})),
              (Bytes{0x10, 0xFF, 0x8F, 0x00, 0x11, 0x01, 0x00}));
    EXPECT_EQ(wire->ask(longReport({0x11, 0xFF, 0x00, 0x11})),
              (Bytes{0x10, 0xFF, 0x8F, 0x00, 0x11, 0x01, 0x00}));
}

TEST_F(ReceiverWire, PairingRegister)
{
    EXPECT_EQ(readPairing(0x03), longReport({0x11, 0xFF, 0x83, 0xB5, 0x03, 0, 0, 0, 0, 0, 4}));
    EXPECT_EQ(readPairing(0x20),
              longReport({0x11, 0xFF, 0x83, 0xB5, 0x20, 0x51, 0x08, 0x40, 0x8A, 0, 0, 0x02}));
    // The keyboard sets neither byte1 nor byte2, so the defaults 0 and 8 appear here. The product
    // id is sent high byte first.
    EXPECT_EQ(readPairing(0x22), longReport({0x11, 0xFF, 0x83, 0xB5, 0x22, 0, 8, 0x40, 0x75, 0, 0, 0x01}));
    EXPECT_EQ(readPairing(0x32), longReport({0x11, 0xFF, 0x83, 0xB5, 0x32, 0x12, 0x34, 0x56, 0x78, 0x0A,
                                             0x0B, 0x0C, 0x0D, 0x05}));
    // A 20-byte report less six leading bytes leaves 14 for the text. The length byte counts what
    // was sent, not the full name.
    Bytes name = longReport({0x11, 0xFF, 0x83, 0xB5, 0x42, 14});
    const std::string cut = "A keyboard wit";
    std::copy(cut.begin(), cut.end(), name.begin() + 6);
    EXPECT_EQ(readPairing(0x42), name);
}

TEST_F(ReceiverWire, ErrorsOfTheRegisters)
{
    const Bytes invalidValue = {0x10, 0xFF, 0x8F, 0x83, 0xB5, 0x03, 0x00};
    // The first three name the empty slot 1, 0x24 and 0x25 name slots 4 and 5 past the capacity,
    // and the last two are types this layout does not have.
    for (uint8_t type : {0x21, 0x31, 0x41, 0x24, 0x25, 0x05, 0x50}) {
        SCOPED_TRACE(int(type));
        EXPECT_EQ(readPairing(type), invalidValue);
    }
    // A register the receiver does not have gives code 0x02, apart from the 0x03 of a known
    // register asked for a bad type.
    EXPECT_EQ(wire->ask(shortReport({0x10, 0xFF, 0x83, 0xB6, 0x03})),
              (Bytes{0x10, 0xFF, 0x8F, 0x83, 0xB6, 0x02, 0x00}));
    EXPECT_EQ(wire->ask(shortReport({0x10, 0xFF, 0x81, 0x07})),
              (Bytes{0x10, 0xFF, 0x8F, 0x81, 0x07, 0x02, 0x00}));
}

TEST_F(ReceiverWire, HandsReportsToThePairedDevice)
{
    // The answer keeps the device's index and echoes the last byte, 0x77; 4 and 2 are the version
    // of the mouse.
    EXPECT_EQ(wire->ask(shortReport({0x10, 0x01, 0x00, 0x11, 0, 0, 0x77})),
              (Bytes{0x10, 0x01, 0x00, 0x11, 4, 2, 0x77}));
    EXPECT_EQ(wire->ask(shortReport({0x10, 0x03, 0x00, 0x11})), (Bytes{0x10, 0x03, 0x00, 0x11, 2, 2, 0}));
    EXPECT_EQ(wire->ask(shortReport({0x10, 0x03, 0x00, 0x07, 0x00, 0x05})),
              (Bytes{0x10, 0x03, 0x00, 0x07, 2, 0, 0}));
    // Its notifications come back with its index too.
    EXPECT_EQ(wire->ask(longReport({0x11, 0x03, 0x05, 0x47}))[8], 3);
    // The scripted notification is a separate report with function byte 0x00, so it takes a second
    // read. Byte 8 holds the 2 from the script.
    EXPECT_EQ(wire->read(), longReport({0x11, 0x03, 0x05, 0x00, 0, 0, 0, 0, 2}));
    EXPECT_EQ(receiver->paired(3)->dfuPackets().size(), 1u);
    EXPECT_EQ(receiver->paired(1)->dfuPackets().size(), 0u);
}

TEST_F(ReceiverWire, EmptyAndMissingSlots)
{
    // Some asks below get no answer; without this they would wait out their time limit.
    wire->device->setImmediateTimeouts(true);
    EXPECT_EQ(wire->ask(shortReport({0x10, 0x02, 0x00, 0x11})), (Bytes{0x10, 0x02, 0x8F, 0x00, 0x11, 0x08, 0x00}));
    // Beyond the receiver's capacity, and indexes no receiver has.
    EXPECT_EQ(wire->ask(shortReport({0x10, 0x05, 0x00, 0x11})), (Bytes{0x10, 0x05, 0x8F, 0x00, 0x11, 0x08, 0x00}));
    // Index 7 still gets the error for a device that is not there, while 8 and 0 get silence.
    EXPECT_EQ(wire->ask(shortReport({0x10, 0x07, 0x00, 0x11})), (Bytes{0x10, 0x07, 0x8F, 0x00, 0x11, 0x08, 0x00}));
    EXPECT_EQ(wire->ask(shortReport({0x10, 0x08, 0x00, 0x11})), Bytes());
    EXPECT_EQ(wire->ask(shortReport({0x10, 0x00, 0x00, 0x11})), Bytes());
    EXPECT_EQ(receiver->paired(2), nullptr);
    EXPECT_EQ(receiver->paired(5), nullptr);
}

TEST_F(ReceiverWire, SwitchedOffDeviceIsSilentButStaysPaired)
{
    wire->device->setImmediateTimeouts(true);
    receiver->paired(1)->setOnline(false);
    EXPECT_EQ(wire->ask(shortReport({0x10, 0x01, 0x00, 0x11})), Bytes());
    // Byte 4 is the record type in a pairing answer but 0xB5 in an error message, so this one byte
    // tells them apart.
    EXPECT_EQ(readPairing(0x20)[4], 0x20);
    receiver->paired(1)->setOnline(true);
    EXPECT_EQ(wire->ask(shortReport({0x10, 0x01, 0x00, 0x11}))[4], 4);
    // A receiver switched off passes nothing on.
    receiver->setOnline(false);
    EXPECT_EQ(wire->ask(shortReport({0x10, 0x01, 0x00, 0x11})), Bytes());
    EXPECT_EQ(readPairing(0x20), Bytes());
}

// A newer receiver: 0x5N and 0x6N by device index, the older types refused,
// and (here) no answer to the receiver information.
TEST(ReceiverIndexLayout, PairingRegisterByDeviceIndex)
{
    Receiver::Config config;
    config.layout = Receiver::Layout::Index;
    config.receiverInfo = false;
    Receiver::Pairing mouse;
    mouse.wirelessProductID = 0x408A;
    mouse.deviceType = 2;
    mouse.serial = 0x12345678;
    mouse.name = "Fjell Mouse";
    // Slot 2 is index 3, so its records are 0x53 and 0x63: in this layout the low digit is the
    // device index itself.
    config.slots[2] = mouse;
    // An older device that speaks HID++ 1.0 only.
    Receiver::Pairing old;
    old.device = std::make_shared<sim::Hidpp10Device>();
    config.slots[4] = old;
    auto receiver = std::make_shared<Receiver>(config);
    Wire wire(busDeviceInfo("receiver-index", {Collections::hidppShort(), Collections::hidppLong()}), receiver);
    auto read = [&](uint8_t type, uint8_t second = 0) {
        return wire.ask(shortReport({0x10, 0xFF, 0x83, 0xB5, type, second}));
    };
    const Bytes invalidValue = {0x10, 0xFF, 0x8F, 0x83, 0xB5, 0x03, 0x00};

    EXPECT_EQ(read(0x03), invalidValue);
    for (uint8_t type : {0x22, 0x32, 0x42, 0x52 /* empty */, 0x50, 0x57, 0x63 /* piece 0 */})
        EXPECT_EQ(read(type), invalidValue) << int(type);
    // The product id comes low byte first here, 0x8A then 0x40, unlike in the 0x2n record, while
    // the serial stays high byte first.
    EXPECT_EQ(read(0x53), longReport({0x11, 0xFF, 0x83, 0xB5, 0x53, 0x02, 0x8A, 0x40, 0x12, 0x34, 0x56, 0x78}));
    // Piece number and length push the text to byte 7, one later than in the other layout.
    Bytes name = longReport({0x11, 0xFF, 0x83, 0xB5, 0x63, 0x01, 11});
    const std::string text = "Fjell Mouse";
    std::copy(text.begin(), text.end(), name.begin() + 7);
    EXPECT_EQ(read(0x63, 0x01), name);

    // The HID++ 1.0 device answers a HID++ 2.0 request with a HID++ 1.0
    // error message on its index, and a register read with another.
    EXPECT_EQ(wire.ask(shortReport({0x10, 0x05, 0x00, 0x11, 0x00, 0x00, 0x00})),
              (Bytes{0x10, 0x05, 0x8F, 0x00, 0x11, 0x01, 0x00}));
    EXPECT_EQ(wire.ask(shortReport({0x10, 0x05, 0x81, 0x07})), (Bytes{0x10, 0x05, 0x8F, 0x81, 0x07, 0x02, 0x00}));
    // paired gives HID++ 2.0 models, so it is null for this occupied slot; pairedModel returns the
    // HID++ 1.0 one.
    EXPECT_EQ(receiver->paired(5), nullptr);
    EXPECT_NE(receiver->pairedModel(5), nullptr);
}

// A device at index 7, beyond the one pairing slot: reports reach it, the
// connection query counts and reports it, the pairing register does not
// know it in either layout.
TEST(ReceiverIndexSeven, ReachedAndReportedButNotInThePairingRegister)
{
    for (Receiver::Layout layout : {Receiver::Layout::Slot, Receiver::Layout::Index}) {
        SCOPED_TRACE(layout == Receiver::Layout::Slot ? "0x2n" : "0x5n");
        Receiver::Config config;
        config.maxDevices = 1;
        config.layout = layout;
        config.notificationFlags = 0x000100;
        Receiver::Pairing first;
        first.wirelessProductID = 0x5201;
        first.device = pairedDevice(4);
        config.slots[0] = first;
        Receiver::Pairing companion;
        companion.wirelessProductID = 0x5211;
        companion.deviceType = 2;
        companion.device = pairedDevice(4);
        config.slots[Receiver::CompanionSlot] = companion;
        auto receiver = std::make_shared<Receiver>(config);
        Wire wire(busDeviceInfo("receiver-seven", {Collections::hidppShort(), Collections::hidppLong()}), receiver);
        const Bytes invalidValue = {0x10, 0xFF, 0x8F, 0x83, 0xB5, 0x03, 0x00};

        EXPECT_EQ(wire.ask(shortReport({0x10, 0x07, 0x00, 0x11})), (Bytes{0x10, 0x07, 0x00, 0x11, 4, 2, 0}));
        EXPECT_NE(receiver->paired(7), nullptr);
        // Index 7 would be 0x26 and 0x46 by slot, 0x57 and 0x67 by index. The second parameter
        // asks for piece 1, so 0x67 is not refused merely for naming piece 0.
        for (uint8_t type : {0x26, 0x46, 0x57, 0x67})
            EXPECT_EQ(wire.ask(shortReport({0x10, 0xFF, 0x83, 0xB5, type, 0x01})), invalidValue) << int(type);
        // Byte 5 is the number of devices: the companion counts although maxDevices is 1.
        EXPECT_EQ(wire.ask(shortReport({0x10, 0xFF, 0x81, 0x02})), (Bytes{0x10, 0xFF, 0x81, 0x02, 0x00, 0x02, 0x00}));
        // The write is acknowledged first, then a link notification follows for each device in
        // index order, so the reads below cannot be swapped.
        EXPECT_EQ(wire.ask(shortReport({0x10, 0xFF, 0x80, 0x02, 0x02})), (Bytes{0x10, 0xFF, 0x80, 0x02, 0, 0, 0}));
        EXPECT_EQ(wire.read(), (Bytes{0x10, 0x01, 0x41, 0x04, 0x00, 0x01, 0x52}));
        EXPECT_EQ(wire.read(), (Bytes{0x10, 0x07, 0x41, 0x04, 0x02, 0x11, 0x52}));
        EXPECT_EQ(receiver->linkNotification(7), (Bytes{0x10, 0x07, 0x41, 0x04, 0x02, 0x11, 0x52}));
    }
}

} // namespace

// A receiver model with paired HID++ 2.0 devices, driven through the whole
// stack: SimpleDispatcher on a virtual device, probe, register reads, calls.

#include "support/BusDevice.h"
#include "support/LogCapture.h"

#include "hidpp/SimpleDispatcher.h"
#include "hidpp10/Device.h"
#include "hidpp10/Error.h"
#include "hidpp10/IReceiver.h"
#include "hidpp20/Device.h"
#include "hidpp20/IDeviceTypeName.h"
#include "sim/Receiver.h"

#include <gmock/gmock.h>

using ::testing::IsEmpty;
using HIDPP::DeviceIndex;

namespace {

// The pointer is shared with the receiver model, so a test can change the device while it is in
// use. Type 3 is what getDeviceType() later reads back as Mouse, and a minor of 5 gives protocol
// version 4.5.
std::shared_ptr<sim::Hidpp20Device> pairedDevice(const std::string &name, uint8_t minor)
{
    sim::Hidpp20Device::Config config;
    config.protocolMinor = minor;
    config.name = name;
    config.type = 3;
    config.features = {{sim::Hidpp20Device::DeviceTypeName, 2}};
    return std::make_shared<sim::Hidpp20Device>(config);
}

} // namespace

class ReceiverEndToEnd : public ::testing::Test
{
protected:
    // Members are built in declaration order: mouse and keyboard come first because makeReceiver()
    // reads them, then the model, the virtual device around it, and the dispatcher that opens its
    // path. Declaring receiverModel above the two devices would make makeReceiver() read pointers
    // not yet constructed.
    ReceiverEndToEnd() : receiverModel(makeReceiver()), sim(receiverModel), dispatcher(sim.path().c_str())
    {
    }

    std::shared_ptr<sim::Receiver> makeReceiver()
    {
        sim::Receiver::Config config;
        config.maxDevices = 3;
        sim::Receiver::Pairing first;
        first.wirelessProductID = 0x40A3;
        first.deviceType = 2;
        // Fifteen characters, one more than the receiver keeps, and different from the name the
        // device itself reports, so a test can tell which of the two it was given.
        first.name = "Fjell Mouse M42";
        first.serial = 0x5F3A91C2;
        first.powerSwitch = 1;
        first.device = mouse;
        config.slots[0] = first;
        sim::Receiver::Pairing third;
        third.wirelessProductID = 0x40B1;
        third.name = "Keys";
        third.device = keyboard;
        // Slot 1 stays empty. Slots count from zero and device indexes from one, so slots[2] is
        // reached as Paired3.
        config.slots[2] = third;
        return std::make_shared<sim::Receiver>(config);
    }

    std::shared_ptr<sim::Hidpp20Device> mouse = pairedDevice("Fjell Mouse M42 Wireless", 5);
    std::shared_ptr<sim::Hidpp20Device> keyboard = pairedDevice("Keys", 6);
    std::shared_ptr<sim::Receiver> receiverModel;
    BusDevice sim;
    HIDPP::SimpleDispatcher dispatcher;
};

TEST_F(ReceiverEndToEnd, ReceiverAnswersAsHIDPP10)
{
    HIDPP::Device device(&dispatcher, DeviceIndex::Direct);
    EXPECT_EQ(device.protocolVersion(), std::make_tuple(1u, 0u));
    EXPECT_EQ(device.productID(), 0x5201);

    HIDPP10::Device receiver(std::move(device));
    HIDPP10::IReceiver ireceiver(&receiver);
    uint8_t count = 0;
    ireceiver.getMaxDevices(&count);
    EXPECT_EQ(count, 3);

    uint16_t product = 0;
    uint8_t type = 0;
    ireceiver.readPairingInfo(0, nullptr, nullptr, &product, &type);
    EXPECT_EQ(product, 0x40A3);
    EXPECT_EQ(type, 2);
    // The receiver holds at most 14 name bytes.
    EXPECT_EQ(ireceiver.readDeviceName(0), "Fjell Mouse M4");
    uint32_t serial = 0;
    uint8_t location = 0;
    ireceiver.readExtendedPairingInfo(0, &serial, nullptr, &location);
    EXPECT_EQ(serial, 0x5F3A91C2u);
    EXPECT_EQ(location, 1);

    // The receiver speaks 1.0, so the 2.0 constructor refuses it. The extra parentheses keep the
    // macro from splitting its argument at the comma inside the braces.
    EXPECT_THROW((HIDPP20::Device{&dispatcher, DeviceIndex::Direct}),
                 HIDPP::Device::InvalidProtocolVersion);
}

TEST_F(ReceiverEndToEnd, PairedDeviceIsReachedThroughItsIndex)
{
    HIDPP20::Device keys(&dispatcher, DeviceIndex::Paired3);
    EXPECT_EQ(keys.protocolVersion(), std::make_tuple(4u, 6u));
    EXPECT_EQ(keys.productID(), 0x40B1);
    EXPECT_EQ(keys.name(), "Keys");

    HIDPP20::Device device(&dispatcher, DeviceIndex::Paired1);
    EXPECT_EQ(device.protocolVersion(), std::make_tuple(4u, 5u));
    HIDPP20::IDeviceTypeName names(&device);
    EXPECT_EQ(names.index(), 2);
    // All 24 characters arrive, so the name came from the device and not from the receiver's
    // record, which stops at 14.
    EXPECT_EQ(names.getDeviceName(), "Fjell Mouse M42 Wireless");
    EXPECT_EQ(names.getDeviceType(), HIDPP20::IDeviceTypeName::DeviceType::Mouse);
}

TEST_F(ReceiverEndToEnd, EmptySlotIsUnknownDeviceWithoutLogging)
{
    LogCapture log;
    // Paired2 is the gap between two used slots; Paired4 and Paired6 lie beyond the maxDevices of
    // 3. Both kinds must give the same error.
    for (DeviceIndex index : {DeviceIndex::Paired2, DeviceIndex::Paired4, DeviceIndex::Paired6}) {
        SCOPED_TRACE(int(index));
        try {
            HIDPP::Device device(&dispatcher, index);
            FAIL() << "accepted";
        }
        catch (const HIDPP10::Error &e) {
            EXPECT_EQ(e.errorCode(), HIDPP10::Error::UnknownDevice);
            EXPECT_STREQ(e.what(), "Unknown device");
        }
    }
    EXPECT_THAT(log.lines(), IsEmpty());
}

TEST_F(ReceiverEndToEnd, SwitchedOffDeviceTimesOut)
{
    // An offline device is still paired, so its probe ends in a timeout and not in the
    // UnknownDevice error of an empty slot.
    mouse->setOnline(false);
    EXPECT_THROW((HIDPP20::Device{&dispatcher, DeviceIndex::Paired1}),
                 HIDPP::Dispatcher::TimeoutError);
    mouse->setOnline(true);
    EXPECT_NO_THROW((HIDPP20::Device{&dispatcher, DeviceIndex::Paired1}));
}

TEST_F(ReceiverEndToEnd, LongReadOfAnotherRegisterIsRefused)
{
    HIDPP10::Device receiver(&dispatcher, DeviceIndex::Direct);
    // Sixteen result bytes select a long read, three a short one; the model refuses both
    // addresses.
    std::vector<uint8_t> results(16);
    EXPECT_THROW(receiver.readRegister(0xB6, nullptr, results, 1000), HIDPP10::Error);
    std::vector<uint8_t> shortResults(3);
    try {
        receiver.readRegister(0x07, nullptr, shortResults, 1000);
        FAIL() << "accepted";
    }
    catch (const HIDPP10::Error &e) {
        EXPECT_STREQ(e.what(), "Invalid address");
    }
}

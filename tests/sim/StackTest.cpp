// The library's HID++ stack against the models: the devices a scenario
// describes are what the library finds.

#include "Wire.h"

#include "sim/Collections.h"
#include "sim/Hidpp20Device.h"
#include "sim/Receiver.h"
#include "sim/Scenario.h"

#include "hid/virtual/VirtualBus.h"
#include "hidpp/SimpleDispatcher.h"
#include "hidpp10/Error.h"
#include "hidpp20/Device.h"
#include "hidpp20/IDFU.h"
#include "hidpp20/IDeviceFWVersion.h"
#include "hidpp20/IDeviceTypeName.h"
#include "hidpp20/IRoot.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace simtest;
using sim::Collections;
using sim::Hidpp20Device;

namespace {

// Puts simulated devices on the virtual bus and drives them through the library's own dispatchers,
// device classes and feature classes, checking that what comes back matches the scenario or the
// model's configuration. Tests on the fixture share the scenario in examples/desk.json, which is
// loaded afresh for each of them. The two at the end build their own device with Wire instead. In
// both cases the device must be on the bus before a dispatcher opens it by its "sim:" path.
const std::string Source = __FILE__;
// Cuts the source path at its last "/tests/", so "/src/tests/sim/StackTest.cpp" gives
// "/src/examples/desk.json". Source has to stay defined above, because the two are initialised in
// order.
const std::string Desk = Source.substr(0, Source.rfind("/tests/")) + "/examples/desk.json";

class DeskStack : public ::testing::Test
{
protected:
    void SetUp() override { added = sim::Scenario::loadFile(Desk); }
    void TearDown() override
    {
        // The bus is a single instance shared by the whole process, so devices left on it would
        // still be there for the next test.
        for (const std::string &path : added)
            HID::VirtualBus::instance().remove(path);
    }
    // Bus paths returned by the load, kept so that TearDown removes just those devices.
    std::vector<std::string> added;
};

TEST_F(DeskStack, ReportTypesOfTheCollections)
{
    HIDPP::SimpleDispatcher receiver("sim:desk-receiver");
    EXPECT_EQ(receiver.reportInfo().flags, 3u);
    HIDPP::SimpleDispatcher headset("sim:aurora-headset");
    EXPECT_EQ(headset.reportInfo().flags, 2u);
    // The constructor itself throws, so no dispatcher exists for a device without HID++ reports.
    EXPECT_THROW(HIDPP::SimpleDispatcher("sim:basic-keyboard"), HIDPP::Dispatcher::NoHIDPPReportException);
}

TEST_F(DeskStack, PairedDevicesThroughTheReceiver)
{
    HIDPP::SimpleDispatcher dispatcher("sim:desk-receiver");
    // One dispatcher carries the whole conversation: index 0xFF addresses the receiver, and the
    // small indexes used below address its slots.
    HIDPP::Device receiver(&dispatcher, HIDPP::DeviceIndex(0xFF));
    EXPECT_EQ(receiver.protocolVersion(), std::make_tuple(1u, 0u));

    HIDPP20::Device mouse(&dispatcher, HIDPP::DeviceIndex(1));
    EXPECT_EQ(mouse.protocolVersion(), std::make_tuple(4u, 2u));
    EXPECT_EQ(mouse.productID(), 0x40a3);
    EXPECT_EQ(mouse.name(), "Fjell Mouse M4"); // the receiver keeps 14 bytes
    EXPECT_EQ(HIDPP20::IRoot(&mouse).getFeature(0x1001, nullptr, nullptr), 6);
    // Asked of the mouse itself, the name has all 15 characters; the receiver's copy above loses
    // the final "2".
    EXPECT_EQ(HIDPP20::IDeviceTypeName(&mouse).getDeviceName(), "Fjell Mouse M42");

    // Slot 3 holds an older device: it answers the probe as HID++ 1.0.
    HIDPP::Device old(&dispatcher, HIDPP::DeviceIndex(3));
    EXPECT_EQ(old.protocolVersion(), std::make_tuple(1u, 0u));
    EXPECT_EQ(old.name(), "Fjell Pointer");
    EXPECT_EQ(old.productID(), 0x1024);

    try {
        // The constructor must throw here. If it returns, FAIL ends the test, and an exception of
        // another type is not caught below and fails it too.
        HIDPP20::Device empty(&dispatcher, HIDPP::DeviceIndex(4));
        FAIL() << "an empty slot answered";
    } catch (const HIDPP10::Error &e) {
        EXPECT_EQ(e.errorCode(), 8);
    }
}

TEST_F(DeskStack, NewerReceiverThroughItsIndexedRegisters)
{
    HIDPP::SimpleDispatcher dispatcher("sim:nordlys-receiver");
    HIDPP20::Device pad(&dispatcher, HIDPP::DeviceIndex(4));
    EXPECT_EQ(pad.productID(), 0x40c9);
    EXPECT_EQ(pad.name(), "Fjell Pad N10");
    try {
        HIDPP20::Device empty(&dispatcher, HIDPP::DeviceIndex(2));
        FAIL() << "an empty slot answered";
    } catch (const HIDPP10::Error &e) {
        EXPECT_EQ(e.errorCode(), 8);
    }
}

TEST_F(DeskStack, DfuWaitsForTheNotification)
{
    HIDPP::SimpleDispatcher dispatcher("sim:aurora-headset");
    // Here 0xFF reaches the headset directly, with no receiver in between.
    HIDPP20::Device headset(&dispatcher, HIDPP::DeviceIndex(0xFF));
    HIDPP20::IDFU dfu(&headset);
    const std::vector<uint8_t> packet(16, 0x5A);
    uint8_t status = 0;
    EXPECT_EQ(dfu.write(4, packet.begin(), packet.end(), 10000, status), HIDPP20::IDFU::Success);
    EXPECT_EQ(status, 1);
    auto *model = dynamic_cast<Hidpp20Device *>(HID::VirtualBus::instance().find("sim:aurora-headset")->model());
    // ASSERT rather than EXPECT, as the lines below index the first packet and must not run on an
    // empty list.
    ASSERT_EQ(model->dfuPackets().size(), 1u);
    EXPECT_EQ(model->dfuPackets()[0].function, 4);
    // Index 15 is the last of the 16 bytes sent, so a packet cut short would show here.
    EXPECT_EQ(model->dfuPackets()[0].data[15], 0x5A);
}

TEST(Stack, AnswerTooShortForItsFieldsIsRejected)
{
    Hidpp20Device::Config c;
    c.features = {{0x0003, 1}};
    auto model = std::make_shared<Hidpp20Device>(c);
    sim::Knobs k;
    k.shortAnswer.all = true;
    Wire wire(busDeviceInfo("stack-short", {Collections::hidppShort(), Collections::hidppLong()}), model);
    HIDPP::SimpleDispatcher dispatcher("sim:stack-short");
    HIDPP20::Device device(&dispatcher, HIDPP::DeviceIndex(0xFF));
    HIDPP20::IDeviceFWVersion fw(&device);
    // Set only after the device and feature objects are built, so that their own requests get full
    // answers and the exception can come only from getDeviceInfo.
    model->setKnobs(k);
    EXPECT_THROW(fw.getDeviceInfo(), std::runtime_error);
}

TEST(Stack, Ff43CollectionsCarryTheirSet)
{
    const uint8_t all = 7;
    Wire wire(busDeviceInfo("stack-ff43", {Collections::ff43Short(all), Collections::ff43Long(all),
                                  Collections::ff43VeryLong(all)}),
              std::make_shared<Hidpp20Device>(Hidpp20Device::Config()));
    HIDPP::SimpleDispatcher dispatcher("sim:stack-ff43");
    // The set given to all three collections comes back unchanged as the dispatcher's flags.
    EXPECT_EQ(dispatcher.reportInfo().flags, 7u);
}

} // namespace

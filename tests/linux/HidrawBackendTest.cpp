/*
 * Checks the hidraw backend against a fake sysfs tree: the order of enumeration, the joining of a
 * device's interfaces into one RawDevice, the routing of reports by id, interruption, unplugging,
 * copying and the refusal of bad paths. Every test starts from the same receiver with three
 * interfaces. A test opens a RawDevice on the receiver's path or another one, then plays the
 * device by sending and receiving on the far ends of the nodes. Those ends exist only once the
 * backend has opened the node, so the RawDevice has to come before any send or receive.
 */
#include "FakeSysfs.h"
#include "RawDescriptors.h"
#include "support/Descriptors.h"
#include "support/LogCapture.h"

#include "hid/DeviceMonitor.h"
#include "hid/RawDevice.h"
#include "misc/Log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>
#include <thread>

using namespace HID;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

using Bytes = std::vector<uint8_t>;

// Records paths in the order they are announced, which is what the ordering tests compare.
// Removals are ignored, as these tests only enumerate.
class PathList : public DeviceMonitor
{
public:
    std::vector<std::string> paths;

protected:
    void addDevice(const char *path) override { paths.emplace_back(path); }
    void removeDevice(const char *) override {}
};

// A receiver: keyboard, pointer (mouse, consumer and system control) and
// HID++ on three USB interfaces.
class Receiver : public ::testing::Test
{
protected:
    // The order of addition gives keyboard hidraw0, pointer hidraw1 and hidpp hidraw2. Tests that
    // read from several nodes rely on it.
    Receiver()
    {
        usb = sysfs.addUsbDevice("1-2", 0x1209, 0x5201, "Fjell", "USB Receiver");
        keyboard = sysfs.addUsbInterface(usb, 0, raw::bytes(raw::ReceiverKeyboard));
        pointer = sysfs.addUsbInterface(usb, 1, raw::bytes(raw::ReceiverMouse));
        hidpp = sysfs.addUsbInterface(usb, 2, raw::bytes(raw::ReceiverHIDPP));
    }

    FakeSysfs sysfs;
    std::string usb, keyboard, pointer, hidpp;
};

// A complete 7-byte HID++ short report. Only the fourth byte varies, so that a test can tell one
// report from another.
Bytes shortReport(uint8_t function)
{
    return {0x10, 0xFF, 0x00, function, 0x00, 0x00, 0x00};
}

} // namespace

// Tests that cross threads (the ThreadSanitizer leg runs every *Threads suite).
using ReceiverThreads = Receiver;

TEST_F(Receiver, ThreeInterfacesAreOneDeviceListedOnceInStableOrder)
{
    // Compared as text, "1-10" would come before "1-2", since '1' < '2'.
    std::string later = sysfs.addUsbDevice("1-10", 0x1209, 0x5202, "Fjell", "USB Receiver");
    sysfs.addUsbInterface(later, 0, raw::bytes(raw::ReceiverHIDPP));
    std::string bluetooth = sysfs.addBluetoothDevice(0x1209, 0x5204, "Kestrel Keys", raw::bytes(raw::BluetoothKeyboard));

    PathList monitor;
    monitor.enumerate();
    // Port 1-2 before 1-10 by number, whatever the node numbers.
    EXPECT_THAT(monitor.paths, ElementsAre(usb, later, bluetooth));
    // A fresh monitor, so that the second list owes nothing to the first.
    PathList again;
    again.enumerate();
    EXPECT_EQ(again.paths, monitor.paths);
}

TEST_F(Receiver, ADeviceOnAHubBehindAnotherComesAfterIt)
{
    // A keyboard with a hub of its own: 1-2/1-2.1's nodes sort before 1-2's
    // ('.' < ':'), the devices do not.
    std::string behind = sysfs.addUsbDevice("1-2/1-2.1", 0x1209, 0x5202, "Fjell", "USB Receiver");
    sysfs.addUsbInterface(behind, 0, raw::bytes(raw::ReceiverHIDPP));
    PathList monitor;
    monitor.enumerate();
    EXPECT_THAT(monitor.paths, ElementsAre(usb, behind));
}

TEST_F(Receiver, PairedDeviceOfAReceiverDriverIsReachedThroughTheReceiver)
{
    // The receiver driver gives a paired mouse a HID device below the receiver's,
    // whose node carries the same HID++ report ids as the receiver's.
    std::string mouse = sysfs.addPairedDevice(hidpp, 0x4101, raw::bytes(raw::ReceiverHIDPP));

    PathList monitor;
    monitor.enumerate();
    EXPECT_THAT(monitor.paths, ElementsAre(usb));
    RawDevice device(usb);
    // The mouse's node lies below the receiver's folder, yet opening the receiver must leave it
    // alone. Its report ids are the receiver's own, so a write could otherwise have two
    // candidates.
    EXPECT_EQ(sysfs.openCount(mouse), 0);
    EXPECT_THROW(RawDevice{sysfs.hidDevice(mouse)}, std::runtime_error);
}

TEST_F(Receiver, OpensEveryInterfaceAsItsCollections)
{
    RawDevice device(usb);
    EXPECT_EQ(device.vendorID(), 0x1209);
    EXPECT_EQ(device.productID(), 0x5201);
    EXPECT_EQ(device.name(), "Fjell USB Receiver");
    const ReportDescriptor &desc = device.reportDescriptor();
    // One collection from the keyboard, three from the pointer and two from the HID++ interface,
    // in node order. Index 3 is therefore the pointer's last, system control.
    ASSERT_EQ(desc.size(), 6u);
    EXPECT_EQ(desc[0], descriptors::keyboard(0));
    EXPECT_EQ(desc[1], descriptors::mouse(2));
    EXPECT_EQ(desc[3].usage, Usage(0x0001, 0x0080));
    EXPECT_EQ(desc[4], descriptors::hidppShort());
    EXPECT_EQ(desc[5], descriptors::hidppLong());
    EXPECT_EQ(sysfs.openCount(keyboard), 1);
    EXPECT_EQ(sysfs.openCount(hidpp), 1);
}

// There is no manufacturer or product file here, so the name can only come from HID_NAME in the
// uevent file.
TEST_F(Receiver, BluetoothDeviceIsItsHIDDeviceNamedByHIDName)
{
    std::string path = sysfs.addBluetoothDevice(0x1209, 0x5204, "Kestrel Keys", raw::bytes(raw::BluetoothKeyboard));
    RawDevice device(path);
    EXPECT_EQ(device.vendorID(), 0x1209);
    EXPECT_EQ(device.productID(), 0x5204);
    EXPECT_EQ(device.name(), "Kestrel Keys");
    EXPECT_EQ(device.reportDescriptor().size(), 3u);
    // The bus number of HID_ID.
    EXPECT_EQ(device.bus(), HID::Bus::Bluetooth);
    EXPECT_EQ(RawDevice(usb).bus(), HID::Bus::USB);
}

TEST_F(Receiver, NodeThatCannotBeOpenedIsLoggedAndSkipped)
{
    // Has to come before the RawDevice is made, as the nodes are opened in its constructor.
    sysfs.refuse(keyboard, EACCES);
    LogCapture log;
    Log::init("debug");
    RawDevice device(usb);
    EXPECT_THAT(log.lines(), testing::Contains("[debug] Failed to open device " + sysfs.root() + "/dev/" +
                                               keyboard + ": Permission denied"));
    EXPECT_THAT(log.lines(), testing::Contains("[debug:hid] Opened device \"Fjell USB Receiver\" (1209:5201)"));
    // The keyboard's single collection is missing from the six, and the mouse moves up to index 0.
    ASSERT_EQ(device.reportDescriptor().size(), 5u);
    EXPECT_EQ(device.reportDescriptor()[0], descriptors::mouse(2));
    EXPECT_EQ(device.vendorID(), 0x1209);
    // The keyboard's report id 0 is gone with it.
    EXPECT_THROW(device.writeReport({0x00, 0x01}), std::runtime_error);
}

// Opening succeeds even so. The result is a device with no collections, zero ids and no name,
// whose reads time out and whose writes find no report id.
TEST_F(Receiver, NoNodeOpenedLeavesAnEmptyDevice)
{
    for (const std::string &node : {keyboard, pointer, hidpp})
        sysfs.refuse(node, EACCES);
    RawDevice device(usb);
    EXPECT_TRUE(device.reportDescriptor().empty());
    EXPECT_EQ(device.vendorID(), 0);
    EXPECT_EQ(device.productID(), 0);
    EXPECT_EQ(device.name(), "");
    Bytes buffer(64);
    EXPECT_EQ(device.readReport(buffer, 0), 0);
    try {
        device.writeReport(shortReport(1));
        FAIL();
    }
    catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "Report ID not found.");
    }
}

TEST_F(Receiver, MalformedInterfaceDescriptorCostsOnlyThatInterface)
{
    // Cuts the descriptor off after 5 bytes. The pointer's three collections are lost, which
    // leaves one from the keyboard and two from HID++.
    std::filesystem::resize_file(sysfs.hidDevice(pointer) + "/report_descriptor", 5);
    LogCapture log;
    Log::init("warning");
    RawDevice device(usb);
    EXPECT_EQ(device.reportDescriptor().size(), 3u);
    EXPECT_THAT(log.text(), HasSubstr("Malformed report descriptor"));
}

TEST_F(Receiver, ReadsTheFirstNodeInOrderAndKeepsTheRest)
{
    RawDevice device(usb);
    // All twenty bytes are 0x11, so the first one is also the id of the long report.
    Bytes longReport(20, 0x11);
    // Sent before the keyboard's report but read after it: the order of the nodes decides, not the
    // time of arrival.
    sysfs.send(hidpp, longReport);
    // The keyboard declares no report ids: hidraw gives its 8 data bytes
    // alone, and the read puts the 0 id in front.
    sysfs.send(keyboard, {0x00, 0x00, 0x04, 0, 0, 0, 0, 0x2A});

    Bytes buffer(64);
    // 8 data bytes and the added id make 9, and the buffer shrinks to that length.
    ASSERT_EQ(device.readReport(buffer, 100), 9);
    EXPECT_EQ(buffer, (Bytes{0x00, 0x00, 0x00, 0x04, 0, 0, 0, 0, 0x2A}));
    buffer.assign(64, 0);
    // The first read took one report only; the HID++ one was still waiting in its node.
    ASSERT_EQ(device.readReport(buffer, 100), 20);
    EXPECT_EQ(buffer, longReport);
    // Nothing left: an immediate time-out leaves the buffer as it was.
    buffer.assign(64, 0);
    EXPECT_EQ(device.readReport(buffer, 0), 0);
    EXPECT_EQ(buffer.size(), 64u);
    EXPECT_EQ(device.readReport(buffer, 5), 0);
}

TEST_F(ReceiverThreads, InterruptionEndsTheNextReadThatHasToWaitAndCountsOnce)
{
    RawDevice device(usb);
    // Queued before the interruptions, so both are pending when the first read starts.
    sysfs.send(hidpp, shortReport(1));
    device.interruptRead();
    device.interruptRead();
    Bytes buffer(64);
    // A report already there comes first, as on every backend.
    EXPECT_EQ(device.readReport(buffer, 100), 7);
    // A read cuts the buffer down to the report, here 7 bytes, so it gets its room back before the
    // next one.
    buffer.resize(64);
    // With no time limit and nothing queued, only the pending interruption can end this read.
    EXPECT_EQ(device.readReport(buffer, -1), 0);
    // Both interruptions were used up by that read: this one waits.
    std::thread sender([&] {
        // The pause gives the read time to start waiting. The result is the same if the report
        // gets there first.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        sysfs.send(hidpp, shortReport(2));
    });
    EXPECT_EQ(device.readReport(buffer, -1), 7);
    sender.join();
    EXPECT_EQ(buffer, shortReport(2));
}

TEST_F(ReceiverThreads, InterruptionFromAnotherThreadEndsAnUnlimitedRead)
{
    RawDevice device(usb);
    std::thread interrupter([&] {
        // Long enough for the read to be waiting as a rule. An interruption that came earlier
        // would stay pending and end the read as well.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        device.interruptRead();
    });
    Bytes buffer(64);
    EXPECT_EQ(device.readReport(buffer, -1), 0);
    interrupter.join();
}

TEST_F(ReceiverThreads, ReportArrivingDuringAnUnlimitedReadIsReturned)
{
    RawDevice device(usb);
    std::thread sender([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Id 0x02 is the mouse's, on the pointer node: an unlimited read wakes for any of the
        // nodes, not just HID++.
        sysfs.send(pointer, {0x02, 1, 0, 0, 0, 0, 0, 0, 0});
    });
    Bytes buffer(64);
    EXPECT_EQ(device.readReport(buffer, -1), 9);
    EXPECT_EQ(buffer[0], 0x02);
    sender.join();
}

TEST_F(Receiver, WritesGoToTheNodeThatDeclaresTheReportId)
{
    RawDevice device(usb);
    EXPECT_EQ(device.writeReport(shortReport(0x1A)), 7);
    EXPECT_EQ(sysfs.receive(hidpp), shortReport(0x1A));
    Bytes longReport(20, 0);
    longReport[0] = 0x11;
    EXPECT_EQ(device.writeReport(longReport), 20);
    EXPECT_EQ(sysfs.receive(hidpp), longReport);
    // Declared only as an input report, and on the second collection of its node.
    EXPECT_EQ(device.writeReport({0x03, 0xE9, 0x00}), 3);
    EXPECT_EQ(sysfs.receive(pointer), (Bytes{0x03, 0xE9, 0x00}));
    // On the way out the 0 id stays in front, so the node gets both bytes. Input differs: there
    // the id is absent on the node and added by the read.
    EXPECT_EQ(device.writeReport({0x00, 0x02}), 2);
    EXPECT_EQ(sysfs.receive(keyboard), (Bytes{0x00, 0x02}));
    // Nothing beyond the two reports already taken: a write goes to a single node and is not
    // repeated on the others.
    EXPECT_FALSE(sysfs.receive(hidpp));
    EXPECT_THROW(device.writeReport({0x55, 0x00}), std::runtime_error);
}

TEST_F(Receiver, UnpluggedNodeFailsTheReadAndTheWrite)
{
    RawDevice device(usb);
    sysfs.unplugEnds(hidpp);
    Bytes buffer(64);
    // std::system_error derives from the std::runtime_error thrown for an unknown report id.
    // Asking for the derived type shows that the failure came from the node.
    EXPECT_THROW(device.readReport(buffer, 100), std::system_error);
    EXPECT_THROW(device.writeReport(shortReport(1)), std::system_error);
}

TEST_F(Receiver, CopyOpensTheNodesAgain)
{
    RawDevice device(usb);
    RawDevice copy(device);
    // Opening 0 belongs to the original and opening 1 to the copy, which is how the checks below
    // tell them apart.
    EXPECT_EQ(sysfs.openCount(hidpp), 2);
    EXPECT_EQ(copy.reportDescriptor(), device.reportDescriptor());
    copy.writeReport(shortReport(2));
    // Each opening has a queue of its own, so what the copy writes does not show up on the
    // original's.
    EXPECT_FALSE(sysfs.receive(hidpp, 0));
    EXPECT_EQ(sysfs.receive(hidpp, 1), shortReport(2));
    // The copy's interruption is its own.
    copy.interruptRead();
    Bytes buffer(64);
    EXPECT_EQ(device.readReport(buffer, 0), 0);
    sysfs.send(hidpp, shortReport(3)); // reaches the copy, the last opening
    EXPECT_EQ(copy.readReport(buffer, 100), 7); // what is there comes first
    buffer.resize(64);
    EXPECT_EQ(copy.readReport(buffer, 100), 0);
}

// One path that must be refused, with the text expected in the message. The path is made by a
// function because the tree's root is known only once the fixture exists; a plain function pointer
// is enough for lambdas that capture nothing.
struct RefusedPath
{
    // Becomes the end of the test's name, so it has to be unique and made of letters and digits.
    const char *name;
    std::string (*make)(const FakeSysfs &, const std::string &usb);
    const char *reason;
};

class RefusedPaths : public Receiver, public ::testing::WithParamInterface<RefusedPath>
{
};

TEST_P(RefusedPaths, AreRefusedBeforeAnyNodeIsOpened)
{
    // Made for every case, though only SymlinkInsideTheTree uses it. It leads to a real device, so
    // the refusal is due to the link and not to its target.
    std::filesystem::create_directory_symlink(usb, sysfs.devices() + "/receiver-link");
    std::string path = GetParam().make(sysfs, usb);
    try {
        RawDevice device(path);
        FAIL() << path << " was opened";
    }
    catch (const std::runtime_error &e) {
        EXPECT_THAT(e.what(), HasSubstr("Refused device path"));
        EXPECT_THAT(e.what(), HasSubstr(GetParam().reason));
    }
    // The refusal must come before any side effect: not even a node that would have been valid is
    // opened.
    for (const std::string &node : {keyboard, pointer, hidpp})
        EXPECT_EQ(sysfs.openCount(node), 0);
}

// The cases fail at different stages. Paths that are relative, empty or oddly spelled are not
// canonical; /etc and the class link are well spelled but not below the devices folder; links and
// missing folders do not resolve to themselves; the last kind exists but is no hidraw device.
// "canonical" is also part of "not a canonical sysfs path", so cases that expect the short text
// accept either message.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedPaths,
    ::testing::Values(
        RefusedPath{"Empty", [](const FakeSysfs &, const std::string &) { return std::string(); }, "canonical"},
        RefusedPath{"Relative", [](const FakeSysfs &, const std::string &) { return std::string("devices/x"); },
                    "canonical"},
        RefusedPath{"OutsideTheTree", [](const FakeSysfs &, const std::string &) { return std::string("/etc"); },
                    "not below"},
        RefusedPath{"DotDot",
                    [](const FakeSysfs &, const std::string &u) { return u + "/../1-2"; },
                    "canonical"},
        RefusedPath{"DotDotOutOfTheTree",
                    [](const FakeSysfs &s, const std::string &) { return s.devices() + "/../class/hidraw"; },
                    "canonical"},
        RefusedPath{"TrailingSlash", [](const FakeSysfs &, const std::string &u) { return u + "/"; },
                    "canonical"},
        RefusedPath{"DoubleSlash",
                    [](const FakeSysfs &s, const std::string &) { return s.devices() + "//pci0000:00"; },
                    "canonical"},
        RefusedPath{"EmbeddedNul", [](const FakeSysfs &, const std::string &u) { return u + std::string(1, '\0'); },
                    "canonical"},
        RefusedPath{"SymlinkInsideTheTree",
                    [](const FakeSysfs &s, const std::string &) { return s.devices() + "/receiver-link"; },
                    "not a canonical sysfs path"},
        RefusedPath{"ClassLink",
                    [](const FakeSysfs &s, const std::string &) { return s.root() + "/class/hidraw/hidraw0"; },
                    "not below"},
        RefusedPath{"InterfaceOfTheDevice",
                    [](const FakeSysfs &, const std::string &u) { return u + "/1-2:1.2"; }, "no hidraw device"},
        RefusedPath{"DeviceWithoutNodes",
                    [](const FakeSysfs &s, const std::string &) { return s.devices() + "/virtual/misc/uhid"; },
                    "no hidraw device"},
        RefusedPath{"Missing", [](const FakeSysfs &, const std::string &u) { return u + "-9"; },
                    "not a canonical sysfs path"},
        RefusedPath{"VirtualLookalike", [](const FakeSysfs &, const std::string &) { return std::string("sim"); },
                    "canonical"}),
    [](const ::testing::TestParamInfo<RefusedPath> &info) { return std::string(info.param.name); });

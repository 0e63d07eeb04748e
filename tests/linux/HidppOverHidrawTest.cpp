#include "FakeSysfs.h"
#include "RawDescriptors.h"

#include "hidpp/Device.h"
#include "hidpp/SimpleDispatcher.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <thread>

namespace {

using Bytes = std::vector<uint8_t>;

// The device side of one node: waits for one request and answers it.
Bytes answerOnce(FakeSysfs &sysfs, const std::string &node, const Bytes &answer)
{
    pollfd ready = {sysfs.deviceEnd(node), POLLIN, 0};
    if (::poll(&ready, 1, 10000) != 1)
        return {};
    Bytes request = sysfs.receive(node).value_or(Bytes());
    sysfs.send(node, answer);
    return request;
}

} // namespace

// The whole way down: the HID++ layer finds the receiver's HID++ interface
// among its three, and the probe goes out on that node and comes back.
TEST(HidppOverHidrawThreads, ProtocolProbeThroughTheReceiversHIDPPNode)
{
    FakeSysfs sysfs;
    std::string usb = sysfs.addUsbDevice("1-2", 0x1209, 0x5201, "Fjell", "USB Receiver");
    std::string keyboard = sysfs.addUsbInterface(usb, 0, raw::bytes(raw::ReceiverKeyboard));
    sysfs.addUsbInterface(usb, 1, raw::bytes(raw::ReceiverMouse));
    std::string hidpp = sysfs.addUsbInterface(usb, 2, raw::bytes(raw::ReceiverHIDPP));

    HIDPP::SimpleDispatcher dispatcher(usb.c_str());
    // A key press on another interface on the way is passed over.
    sysfs.send(keyboard, {0x00, 0x00, 0x04, 0, 0, 0, 0, 0});
    Bytes request;
    std::thread device([&] { request = answerOnce(sysfs, hidpp, {0x10, 0xFF, 0x00, 0x11, 0x04, 0x02, 0x00}); });
    HIDPP::Device probed(&dispatcher, HIDPP::Direct);
    device.join();
    EXPECT_EQ(request, (Bytes{0x10, 0xFF, 0x00, 0x11, 0x00, 0x00, 0x00}));
    EXPECT_EQ(probed.protocolVersion(), std::make_tuple(4u, 2u));
}

TEST(HidppOverHidraw, DeviceWithoutHIDPPInterfaceIsRefused)
{
    FakeSysfs sysfs;
    std::string usb = sysfs.addUsbDevice("1-4", 0x1209, 0x5203, "Fjell", "USB Optical Mouse");
    sysfs.addUsbInterface(usb, 0, raw::bytes(raw::ReceiverMouse));
    LogCapture quiet;
    EXPECT_THROW(HIDPP::SimpleDispatcher dispatcher(usb.c_str()), HIDPP::Dispatcher::NoHIDPPReportException);
}

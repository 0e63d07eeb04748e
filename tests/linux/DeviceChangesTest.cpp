// Device changes on the hidraw backend: HID++ devices that arrive and leave
// through kernel uevents, and a receiver's device whose link goes down, told
// by the receiver's notification on its hidraw node.

#include "FakeSysfs.h"
#include "RawDescriptors.h"
#include "support/ChangeRecorder.h"
#include "support/SampleDevices.h"

#include "native/HIDPPWrapper.h"
#include "sim/Receiver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <thread>

using testing::ElementsAre;

namespace {

// A device model behind a fake hidraw node: every report written on any
// opening of the node is handed to the model, whose answers go back on that
// opening, as each reader of a real node has its own.
class NodeModel
{
public:
    NodeModel(FakeSysfs &sysfs, std::string node, std::shared_ptr<sim::HidppModel> model)
        : _sysfs(sysfs), _node(std::move(node)), _model(std::move(model)), _thread([this] { serve(); })
    {
    }
    ~NodeModel()
    {
        _stopping = true;
        _thread.join();
    }

    // A report of the device's own, to every opening.
    void broadcast(const std::vector<uint8_t> &report)
    {
        for (int i = 0; i < _sysfs.openCount(_node); ++i)
            ::send(_sysfs.deviceEnd(_node, std::size_t(i)), report.data(), report.size(), MSG_NOSIGNAL);
    }

private:
    class EndSink : public sim::HidppModel::Sink
    {
    public:
        explicit EndSink(int fd) : _fd(fd) {}
        void send(std::vector<uint8_t> report, std::chrono::milliseconds) override
        {
            ::send(_fd, report.data(), report.size(), MSG_NOSIGNAL);
        }

    private:
        int _fd;
    };

    void serve()
    {
        while (!_stopping) {
            std::vector<pollfd> ends;
            for (int i = 0; i < _sysfs.openCount(_node); ++i)
                ends.push_back({_sysfs.deviceEnd(_node, std::size_t(i)), POLLIN, 0});
            if (ends.empty() || ::poll(ends.data(), ends.size(), 10) <= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            for (const pollfd &end : ends) {
                if (!(end.revents & POLLIN))
                    continue;
                std::vector<uint8_t> report(64);
                ssize_t n = ::recv(end.fd, report.data(), report.size(), MSG_DONTWAIT);
                if (n <= 0)
                    continue;
                report.resize(std::size_t(n));
                EndSink sink(end.fd);
                _model->receive(report, sink);
            }
        }
    }

    FakeSysfs &_sysfs;
    const std::string _node;
    std::shared_ptr<sim::HidppModel> _model;
    std::atomic<bool> _stopping{false};
    std::thread _thread;
};

TEST(HidrawDeviceChangesThreads, AHidppDeviceArrivesAndLeavesThroughUevents)
{
    FakeSysfs sysfs;
    ChangeRecorder changes;
    auto subscription = TavloNative::HIDPPWrapper::SubscribeDeviceChanges(changes.handler());

    const std::string usb = sysfs.addUsbDevice("1-3", 0x1209, 0x5210, "Fjell", "Wired Mouse");
    const std::string node = sysfs.addUsbInterface(usb, 0, raw::bytes(raw::ReceiverHIDPP));
    NodeModel device(sysfs, node, std::make_shared<sim::Hidpp20Device>(samples::mouse("Fjell Wired")));
    sysfs.uevent("add", node);
    ASSERT_TRUE(changes.waitFor(1));
    sysfs.removeNode(node);
    sysfs.uevent("remove", node);
    ASSERT_TRUE(changes.waitFor(2));
    subscription.reset();
    EXPECT_THAT(changes.lines(), ElementsAre("+" + usb + " 255 Fjell Wired", "-" + usb + " 255 Fjell Wired"));
}

TEST(HidrawDeviceChangesThreads, AReceiversDeviceThatSwitchesOffLeaves)
{
    FakeSysfs sysfs;
    const std::string usb = sysfs.addUsbDevice("1-2", 0x1209, 0x5201, "Fjell", "USB Receiver");
    const std::string node = sysfs.addUsbInterface(usb, 2, raw::bytes(raw::ReceiverHIDPP));
    auto mouse = std::make_shared<sim::Hidpp20Device>(samples::mouse("Fjell Paired"));
    auto receiver = samples::receiver(2, {{1, mouse}});
    NodeModel device(sysfs, node, receiver);

    ChangeRecorder changes;
    auto subscription = TavloNative::HIDPPWrapper::SubscribeDeviceChanges(changes.handler());
    // Switched on for the subscription, which listens on a node of its own.
    ASSERT_EQ(receiver->notificationFlags(), 0x000100u);
    mouse->setOnline(false);
    device.broadcast(*receiver->linkNotification(1));
    ASSERT_TRUE(changes.waitFor(1));
    subscription.reset();
    EXPECT_EQ(receiver->notificationFlags(), 0u);
    EXPECT_THAT(changes.lines(), ElementsAre("-" + usb + " 1 Fjell Paired"));
}

} // namespace

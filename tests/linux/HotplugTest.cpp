/*
 * Plays devices coming and going in a fake sysfs tree and checks the "+path" and "-path" events
 * that result. Some tests run a recording monitor on a second thread, wait until it has a given
 * number of events, then stop it and compare the list. Others build the uevent source directly and
 * run it on the test's own thread, with a watchdog to end it. The tree is changed first and the
 * message sent afterwards, except where messages are lost on purpose.
 */
#include "FakeSysfs.h"
#include "RawDescriptors.h"
#include "support/RecordingMonitor.h"

#include "hid/DeviceMonitor.h"
#include "hid/linux/UeventHotplug.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

using namespace HID;
using ::testing::ElementsAre;

namespace {

using Recorder = RecordingMonitor;

// run() on a thread of its own, stopped and joined at the end.
class Running
{
public:
    explicit Running(Recorder &recorder) : _recorder(recorder)
    {
        // Started in the body, not the initializer list: _error is declared after _thread, so a
        // thread started there could write it before it was initialized.
        _thread = std::thread([this] {
            try {
                _recorder.run();
            }
            catch (...) {
                // An exception leaving a thread function ends the program, so it is kept here;
                // stop() reads it only after join(), which makes a lock unnecessary.
                _error = std::current_exception();
            }
        });
    }
    ~Running()
    {
        // A failed run() fails the test instead of ending the program.
        try {
            stop();
        }
        catch (const std::exception &e) {
            ADD_FAILURE() << "run() failed: " << e.what();
        }
    }

    // May be called again: after the join the thread is no longer joinable, and the exchange
    // empties _error, so the destructor does not report a failure already thrown.
    void stop()
    {
        if (!_thread.joinable())
            return;
        _recorder.stop();
        _thread.join();
        if (_error)
            std::rethrow_exception(std::exchange(_error, nullptr));
    }

private:
    Recorder &_recorder;
    std::thread _thread;
    std::exception_ptr _error;
};

// Runs the source until `events` holds `count` entries ("+PATH", "-PATH"),
// or for ten seconds at most.
void runUntil(UeventHotplug &hotplug, std::vector<std::string> &events, std::size_t count)
{
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate is checked before waiting, so a run that has already ended is noticed.
        // After a timeout the caller gets fewer events than it asked for.
        if (!done.wait_for(lock, std::chrono::seconds(10), [&] { return finished; }))
            hotplug.stop();
    });
    auto record = [&](const std::string &event) {
        events.push_back(event);
        // `count` is the size of the whole list, including entries the caller put there earlier:
        // with one entry and a count of 3, run() has to add two.
        if (events.size() == count)
            hotplug.stop();
    };
    hotplug.run([&](const std::string &path) { record("+" + path); },
                [&](const std::string &path) { record("-" + path); });
    {
        // Set under the lock, so the change cannot fall between the watchdog's check and its
        // sleep, where the notification would be lost.
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
    }
    done.notify_all();
    watchdog.join();
}

class HotplugThreads : public ::testing::Test
{
protected:
    // Appends the nodes in interface order, keyboard, mouse, HID++, and returns the device path
    // that events carry. Only the tree changes; the caller sends any uevents.
    std::string addReceiver(const std::string &port, std::vector<std::string> &nodes)
    {
        std::string usb = sysfs.addUsbDevice(port, 0x1209, 0x5201, "Fjell", "USB Receiver");
        nodes.push_back(sysfs.addUsbInterface(usb, 0, raw::bytes(raw::ReceiverKeyboard)));
        nodes.push_back(sysfs.addUsbInterface(usb, 1, raw::bytes(raw::ReceiverMouse)));
        nodes.push_back(sysfs.addUsbInterface(usb, 2, raw::bytes(raw::ReceiverHIDPP)));
        return usb;
    }

    FakeSysfs sysfs;
};

} // namespace

TEST_F(HotplugThreads, DeviceArrivingWithThreeNodesIsAddedOnceAndRemovedWithItsLastNode)
{
    std::vector<std::string> presentNodes;
    std::string present = addReceiver("1-1", presentNodes);
    Recorder recorder;
    Running running(recorder);
    ASSERT_TRUE(recorder.waitFor(1));

    std::vector<std::string> nodes;
    std::string arrived = addReceiver("1-3", nodes);
    for (const std::string &node : nodes)
        sysfs.uevent("add", node);
    // The present device's node again, as a replayed message: known already.
    sysfs.uevent("add", presentNodes[0]);
    ASSERT_TRUE(recorder.waitFor(2));

    sysfs.removeNode(nodes[0]);
    sysfs.uevent("remove", nodes[0]);
    sysfs.removeNode(nodes[1]);
    sysfs.uevent("remove", nodes[1]);
    // The present device loses one node of three and must stay. This message goes out before the
    // arrived device's last one, so a wrong "-" would come ahead of the expected one.
    sysfs.removeNode(presentNodes[2]);
    sysfs.uevent("remove", presentNodes[2]);
    sysfs.removeNode(nodes[2]);
    sysfs.uevent("remove", nodes[2]);
    ASSERT_TRUE(recorder.waitFor(3));
    running.stop();
    EXPECT_THAT(recorder.events(), ElementsAre("+" + present, "+" + arrived, "-" + arrived));
}

TEST(HotplugSettleThreads, DeviceGoneBeforeItSettledIsNeverReported)
{
    FakeSysfs sysfs(500);
    // Reported by the enumeration, so run() is past it when the test goes on.
    std::string present = sysfs.addBluetoothDevice(0x1209, 0x5205, "Fjell Mouse M42", raw::bytes(raw::BluetoothKeyboard));
    Recorder recorder;
    Running running(recorder);
    ASSERT_TRUE(recorder.waitFor(1));

    std::string usb = sysfs.addUsbDevice("1-5", 0x1209, 0x5201, "Fjell", "USB Receiver");
    std::string node = sysfs.addUsbInterface(usb, 2, raw::bytes(raw::ReceiverHIDPP));
    sysfs.uevent("add", node);
    sysfs.removeNode(node);
    sysfs.uevent("remove", node);
    // A device that stays, announced last. Its arrival gives the test something to wait for, as a
    // device that is never reported gives no event of its own.
    std::string bluetooth = sysfs.addBluetoothDevice(0x1209, 0x5204, "Kestrel Keys", raw::bytes(raw::BluetoothKeyboard));
    sysfs.uevent("add", sysfs.lastNode());
    ASSERT_TRUE(recorder.waitFor(2));
    running.stop();
    EXPECT_THAT(recorder.events(), ElementsAre("+" + present, "+" + bluetooth));
}

TEST_F(HotplugThreads, MessagesThatAreNotKernelHidrawEventsAreIgnored)
{
    std::vector<std::string> presentNodes;
    std::string present = addReceiver("1-1", presentNodes);
    Recorder recorder;
    Running running(recorder);
    ASSERT_TRUE(recorder.waitFor(1));
    std::string bluetooth = sysfs.addBluetoothDevice(0x1209, 0x5204, "Kestrel Keys", raw::bytes(raw::BluetoothKeyboard));
    const std::string node = sysfs.lastNode();
    const std::string devpath = sysfs.devpath(node);
    auto message = [](std::initializer_list<std::string> fields) {
        std::vector<char> text;
        for (const std::string &f : fields) {
            text.insert(text.end(), f.begin(), f.end());
            text.push_back('\0');
        }
        return text;
    };
    // Another subsystem; udev's own format; a path that leaves the tree; no
    // path at all; an unterminated tail.
    sysfs.rawUevent(message({"add@" + devpath, "ACTION=add", "DEVPATH=" + devpath, "SUBSYSTEM=hid"}));
    sysfs.rawUevent(message({"libudev", "ACTION=add", "DEVPATH=" + devpath, "SUBSYSTEM=usb"}));
    sysfs.rawUevent(message({"add@x", "ACTION=add", "DEVPATH=/devices/../../etc", "SUBSYSTEM=hidraw"}));
    sysfs.rawUevent(message({"add@x", "ACTION=add", "DEVPATH=/class/hidraw/" + node, "SUBSYSTEM=hidraw"}));
    sysfs.rawUevent(message({"add@x", "ACTION=add", "SUBSYSTEM=hidraw"}));
    std::vector<char> cut = message({"ACTION=add", "SUBSYSTEM=hidraw", "DEVPATH=" + devpath});
    // DEVPATH is put last so that the cut hits it: the NUL goes first, then three characters of
    // the path.
    cut.pop_back();
    cut.resize(cut.size() - 3);
    sysfs.rawUevent(cut);
    sysfs.uevent("change", node);
    sysfs.uevent("add", node);
    ASSERT_TRUE(recorder.waitFor(2));
    running.stop();
    EXPECT_THAT(recorder.events(), ElementsAre("+" + present, "+" + bluetooth));
}

TEST_F(HotplugThreads, StopBeforeRunLetsItReturnAfterEnumerating)
{
    std::vector<std::string> nodes;
    std::string usb = addReceiver("1-1", nodes);
    Recorder recorder;
    // The request has to last until run() looks for it; no second thread is there to stop it
    // later.
    recorder.stop();
    recorder.run();
    EXPECT_THAT(recorder.events(), ElementsAre("+" + usb));
}

TEST_F(HotplugThreads, ChangesAfterTheSourceIsMadeComeFromRunOnlyAndOnce)
{
    std::vector<std::string> presentNodes, laterNodes;
    std::string present = addReceiver("1-1", presentNodes);
    UeventHotplug hotplug(HidrawSettings::current());
    // Between the source's own list and the enumeration that run() starts
    // with, one device leaves and one arrives.
    std::string later = addReceiver("1-3", laterNodes);
    for (const std::string &node : laterNodes)
        sysfs.uevent("add", node);
    for (const std::string &node : presentNodes) {
        sysfs.removeNode(node);
        sysfs.uevent("remove", node);
    }
    std::vector<std::string> events;
    // The present device has left the tree by now and the later one is in it, yet the list made at
    // construction is what is reported.
    hotplug.enumerate([&](const std::string &path) { events.push_back("+" + path); });
    EXPECT_THAT(events, ElementsAre("+" + present));

    runUntil(hotplug, events, 3);
    // The arrival was sent first but comes out last, since it waits to settle while a removal is
    // reported at once.
    EXPECT_THAT(events, ElementsAre("+" + present, "-" + present, "+" + later));
}

// A kernel-uevent socket of the test's own, on a group nobody else uses,
// with a receive buffer so small that a few messages overrun it, as the
// kernel overruns a listener that falls behind. Sending to a group takes
// CAP_NET_ADMIN; without it the test is skipped.
class OverrunSource
{
public:
    static constexpr uint32_t Group = 1u << 20;

    OverrunSource()
    {
        _listener = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
        _sender = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
        int size = 1; // the kernel's minimum
        sockaddr_nl address = {};
        address.nl_family = AF_NETLINK;
        address.nl_groups = Group;
        sockaddr_nl own = {};
        own.nl_family = AF_NETLINK;
        // The chain stops at the first failure, so no call gets a descriptor of -1. The buffer is
        // shrunk before the bind joins the group and messages can arrive.
        _ok = _listener >= 0 && _sender >= 0 &&
              ::setsockopt(_listener, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) == 0 &&
              ::bind(_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
              ::bind(_sender, reinterpret_cast<sockaddr *>(&own), sizeof own) == 0;
    }
    ~OverrunSource()
    {
        for (int fd : {_listener, _sender})
            if (fd >= 0)
                ::close(fd);
    }

    bool ok() const { return _ok; }
    // The listener's end, handed over to the source under test.
    int take() { return std::exchange(_listener, -1); }
    // Sends far more than the listener can hold; false when not allowed.
    bool overrun()
    {
        sockaddr_nl group = {};
        group.nl_family = AF_NETLINK;
        group.nl_groups = Group;
        const std::string message(1024, 'x');
        // 64 messages of 1024 bytes, 64 KiB in all. Those that don't fit are dropped, which the
        // listener learns as ENOBUFS when it receives.
        for (int i = 0; i < 64; ++i)
            if (::sendto(_sender, message.data(), message.size(), 0, reinterpret_cast<sockaddr *>(&group),
                         sizeof group) < 0)
                return false;
        return true;
    }

private:
    // -1 when not open or once take() has handed it over; the destructor then leaves it alone.
    int _listener = -1;
    int _sender = -1;
    bool _ok = false;
};

TEST_F(HotplugThreads, AfterLostMessagesSysfsTellsWhatChangedIncludingADevicePluggedInAgain)
{
    OverrunSource source;
    if (!source.ok())
        GTEST_SKIP() << "no kernel uevent sockets here";
    std::vector<std::string> nodes, arrivedNodes;
    std::string replugged = addReceiver("1-1", nodes);
    std::string gone = sysfs.addBluetoothDevice(0x1209, 0x5204, "Kestrel Keys", raw::bytes(raw::BluetoothKeyboard));
    const std::string goneNode = sysfs.lastNode();
    HidrawSettings settings = HidrawSettings::current();
    settings.openUevents = [&source] { return source.take(); };
    // Made before the tree changes, so that it holds the old state to compare with.
    UeventHotplug hotplug(settings);

    // While the messages are lost: the receiver comes back on new nodes, the
    // keyboard goes, another receiver arrives.
    for (const std::string &node : nodes)
        sysfs.removeNode(node);
    // Same device path, new nodes: comparing paths alone would show no change, so the receiver has
    // to be reported as gone and then as arrived.
    for (int interface = 0; interface < 3; ++interface)
        sysfs.addUsbInterface(replugged, interface, raw::bytes(raw::ReceiverHIDPP));
    sysfs.removeNode(goneNode);
    std::string arrived = addReceiver("1-3", arrivedNodes);
    if (!source.overrun())
        GTEST_SKIP() << "not allowed to send to a uevent group";

    std::vector<std::string> events;
    runUntil(hotplug, events, 4);
    // Ends the test if the watchdog cut the run short; begin() + 2 below would be past the end of
    // a list with fewer than two entries.
    ASSERT_EQ(events.size(), 4u);
    // Removals at once (in path order), arrivals once they have settled.
    EXPECT_THAT(std::vector<std::string>(events.begin(), events.begin() + 2),
                ::testing::UnorderedElementsAre("-" + replugged, "-" + gone));
    EXPECT_THAT(std::vector<std::string>(events.begin() + 2, events.end()),
                ElementsAre("+" + replugged, "+" + arrived));
}

TEST(UeventMessage, FieldsAreFoundWithoutReadingPastTheMessage)
{
    // No NUL follows the last value: only the length passed in tells where B ends.
    const char message[] = {'a', '@', '/', 'x', '\0', 'A', '=', '1', '\0', 'B', '=', '2'};
    EXPECT_EQ(UeventHotplug::field(message, sizeof message, "A"), std::string("1"));
    EXPECT_EQ(UeventHotplug::field(message, sizeof message, "B"), std::string("2"));
    EXPECT_EQ(UeventHotplug::field(message, sizeof message, "C"), std::nullopt);
    // The first 10 bytes end right after the B at index 9, so its = and value lie outside and the
    // field counts as absent.
    EXPECT_EQ(UeventHotplug::field(message, 10, "B"), std::nullopt);
}

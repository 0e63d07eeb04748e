#pragma once

#include "hid/HotplugDevices.h"
#include "hid/PlatformBackend.h"
#include "hid/linux/HidrawSettings.h"
#include "hid/linux/SysfsTree.h"
#include "misc/linux/FileDescriptor.h"

#include <string>
#include <vector>

namespace HID {

// Arrivals and removals of hidraw devices from the kernel's uevents. The
// devices present when it is made count as known, so that run() reports
// only what changes after the enumeration that follows.
//
// A device is reported added once its nodes have stopped appearing for the
// settle time (a USB device brings one node per HID interface, one after
// the other), and removed when its last node has gone (HotplugDevices).
class UeventHotplug : public platform::Hotplug
{
public:
    // Throws std::system_error when the uevent source cannot be opened.
    explicit UeventHotplug(const HidrawSettings &settings);

    void enumerate(const platform::PathCallback &addDevice) override;
    void run(const platform::PathCallback &added, const platform::PathCallback &removed) override;
    void stop() override;

    // One kernel uevent message: "ACTION@DEVPATH\0KEY=VALUE\0...". Returns
    // the value of `key`, none when absent.
    static std::optional<std::string> field(const char *message, std::size_t size, const std::string &key);

private:
    // How long poll() may wait: until the next arrival has settled.
    int settleWait() const;
    // Takes one message from the source and acts on it.
    void receive(std::vector<char> &buffer, short revents, const platform::PathCallback &removed);
    void handle(const char *message, std::size_t size, const platform::PathCallback &removed);
    void nodeAdded(const std::string &devpath);
    void nodeRemoved(const std::string &devpath, const platform::PathCallback &removed);
    // After lost messages: drops what is still queued (older than the loss,
    // and the kernel drops new messages until the queue is empty), then
    // compares what sysfs shows with what is known.
    void recoverLostMessages(std::vector<char> &buffer, const platform::PathCallback &removed);
    void resync(const platform::PathCallback &removed);

    SysfsTree _tree;
    FileDescriptor _socket;
    FileDescriptor _stop;
    HotplugDevices<std::string> _devices; // by node sysfs path
    std::vector<std::string> _present;    // devices at construction, in listing order
};

} // namespace HID

#pragma once

#include "hidpp/DeviceIndex.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace HIDPP {
class SimpleDispatcher;
}
namespace HIDPP10 {
class Device;
class WirelessNotifications;
}

namespace TavloNative {

// The link changes of a receiver's paired devices: switched on or off,
// paired, out of range. They come as device-connection notifications (sub
// id 0x41; bit 6 of report byte 4, the first parameter byte, set when the
// link is down), which a receiver sends only while its wireless
// notifications are on: the watch is one of their users for as long as it
// lasts (HIDPP10::WirelessNotifications).
//
// Its thread only reads reports and hands them on: it holds no session, so
// host operations on the receiver go on beside it.
class ReceiverLinkWatch
{
public:
    // Called on the watch's own thread for every notification.
    using Handler = std::function<void(HIDPP::DeviceIndex index, bool linked)>;

    // Null when the path is no receiver, or cannot be opened or does not
    // answer before that is known; a receiver whose notification flags
    // cannot be read or set is watched all the same (it may send the
    // notifications already). Only failures that are neither the device's
    // nor the platform's pass on. Takes a session on the receiver while it
    // asks it.
    static std::unique_ptr<ReceiverLinkWatch> open(const std::string &path, Handler handler);
    ReceiverLinkWatch(const ReceiverLinkWatch &) = delete;
    ReceiverLinkWatch &operator=(const ReceiverLinkWatch &) = delete;
    // Ends the thread (no handler runs after it), then ends its use of the
    // notifications, under a session on the receiver.
    ~ReceiverLinkWatch();

private:
    ReceiverLinkWatch(std::string path, std::unique_ptr<HIDPP::SimpleDispatcher> dispatcher,
                      std::unique_ptr<HIDPP10::Device> receiver);
    void listen();

    std::string _path;
    std::unique_ptr<HIDPP::SimpleDispatcher> _dispatcher;
    std::unique_ptr<HIDPP10::Device> _receiver;
    std::unique_ptr<HIDPP10::WirelessNotifications> _notifications;
    std::atomic<bool> _stopping{false};
    std::thread _thread;
};

} // namespace TavloNative

#pragma once

#include "hidpp/DeviceIndex.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace HIDPP {
class SimpleDispatcher;
}
namespace HIDPP10 {
class Device;
}

namespace TavloNative {

// The link changes of a receiver's paired devices: switched on or off,
// paired, out of range. They come as device-connection notifications (sub
// id 0x41; bit 6 of parameter byte 1 set when the link is down), which a
// receiver sends only while its wireless notifications are on: the watch
// switches them on for as long as it lasts, and writes the flags back as
// they were when it ends.
class ReceiverLinkWatch
{
public:
    // Called on the watch's own thread for every notification.
    using Handler = std::function<void(HIDPP::DeviceIndex index, bool linked)>;

    // Null when the path is no receiver, or cannot be opened or does not
    // answer before that is known; a receiver whose notification flags
    // cannot be read or set is watched all the same (it may send the
    // notifications already). Only failures that are neither the device's
    // nor the platform's pass on.
    static std::unique_ptr<ReceiverLinkWatch> open(const std::string &path, Handler handler);
    ReceiverLinkWatch(const ReceiverLinkWatch &) = delete;
    ReceiverLinkWatch &operator=(const ReceiverLinkWatch &) = delete;
    // Ends the thread (no handler runs after it), then restores the flags,
    // best effort: the receiver may be gone.
    ~ReceiverLinkWatch();

private:
    ReceiverLinkWatch(std::string path, std::unique_ptr<HIDPP::SimpleDispatcher> dispatcher,
                      std::unique_ptr<HIDPP10::Device> receiver);
    void listen();

    std::string _path;
    std::unique_ptr<HIDPP::SimpleDispatcher> _dispatcher;
    std::unique_ptr<HIDPP10::Device> _receiver;
    std::vector<uint8_t> _flags; // register 0x00 as it was
    bool _restore = false;
    std::atomic<bool> _stopping{false};
    std::thread _thread;
};

} // namespace TavloNative

#pragma once

#include "hidpp/DeviceIndex.h"
#include "hidpp/Dispatcher.h"

#include <atomic>
#include <cstdint>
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
class WirelessNotifications;
}

namespace TavloNative {

// The reports of one HID++ path that device changes are made of, read on a
// thread of the watch's own:
// - a receiver's link changes of its paired devices: switched on or off,
//   paired, out of range. They come as device-connection notifications (sub
//   id 0x41; bit 6 of report byte 4, the first parameter byte, set when the
//   link is down), and unpairings (0x40), which a receiver sends only while its wireless
//   notifications are on: the watch of a receiver is one of their users for
//   as long as it lasts (HIDPP10::WirelessNotifications);
// - the notifications a HID++ 2.0 device sends from one of its features on
//   its own (function 0, software id 0), such as its battery's.
//
// Its thread only reads reports and hands them on: it holds no session, so
// host operations on the path go on beside it.
class DeviceWatch
{
public:
    // Called on the watch's thread for every connection notification: the
    // link up or down, with the wireless product id the receiver names (a
    // device paired in place of another on the same index has another); a
    // device unpaired (notification 0x40, byte 3 = 02) comes as a link down
    // with product id 0.
    using LinkHandler = std::function<void(HIDPP::DeviceIndex index, bool linked, uint16_t wirelessProductID)>;
    // Called on the watch's thread with a notification's parameter bytes.
    using FeatureHandler = std::function<void(const std::vector<uint8_t> &params)>;

    // Null when the path carries no HID++ (or, unless `anyDevice`, is no
    // receiver), or cannot be opened or does not answer before that is
    // known; a receiver whose notification flags cannot be read or set is
    // watched all the same (it may send the notifications already). Only
    // failures that are neither the device's nor the platform's pass on.
    // Takes a session on the path while it asks it.
    static std::unique_ptr<DeviceWatch> open(const std::string &path, LinkHandler links, bool anyDevice);
    DeviceWatch(const DeviceWatch &) = delete;
    DeviceWatch &operator=(const DeviceWatch &) = delete;
    // Ends the thread (no handler runs after it), then ends its use of the
    // notifications, under a session on the receiver.
    ~DeviceWatch();

    bool isReceiver() const { return _receiver != nullptr; }

    // Hands the notifications of the feature at `featureIndex` of the device
    // at `index` to `handler` until unwatchFeature; any thread.
    HIDPP::Dispatcher::listener_iterator watchFeature(HIDPP::DeviceIndex index, uint8_t featureIndex,
                                                      FeatureHandler handler);
    void unwatchFeature(HIDPP::Dispatcher::listener_iterator it);

private:
    DeviceWatch(std::string path, std::unique_ptr<HIDPP::SimpleDispatcher> dispatcher);
    void listen();

    std::string _path;
    std::unique_ptr<HIDPP::SimpleDispatcher> _dispatcher;
    std::unique_ptr<HIDPP10::Device> _receiver;
    std::unique_ptr<HIDPP10::WirelessNotifications> _notifications;
    std::atomic<bool> _stopping{false};
    std::thread _thread;
};

} // namespace TavloNative

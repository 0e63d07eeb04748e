/*
 * Watches a receiver for link notifications on a thread of its own. open() probes the device under
 * its lock, registers the handlers, switches the notifications on and only then starts listen(),
 * so its register exchanges are over before that thread reads reports. The destructor goes the
 * other way: it stops and joins the thread, then writes the saved flags back.
 */
#include "native/ReceiverLinkWatch.h"

#include "hid/DeviceLock.h"
#include "hidpp/Device.h"
#include "hidpp/SimpleDispatcher.h"
#include "hidpp10/Device.h"
#include "hidpp10/RegisterAddress.h"
#include "hidpp10/SubID.h"
#include "misc/Log.h"
#include "native/DeviceFailures.h"

#include <system_error>

namespace TavloNative {

namespace {

constexpr uint8_t WirelessNotifications = 0x01; // flags 0x000100: byte 1, bit 0
constexpr uint8_t LinkNotEstablished = 0x40;
constexpr int RegisterTimeout = 2000;

} // namespace

std::unique_ptr<ReceiverLinkWatch> ReceiverLinkWatch::open(const std::string &path, Handler handler)
{
    std::unique_ptr<ReceiverLinkWatch> watch;
    // The answer is ignored because `watch` itself carries the outcome: a device failure before it
    // is set leaves null, one during the register exchange leaves a watch that still listens.
    unlessDeviceFails(false, [&] {
        // The probe and the register exchanges are an operation on the
        // device; listening afterwards is not.
        HID::DeviceLock hold(path);
        auto dispatcher = HIDPP::SimpleDispatcher::openIfHIDPP(path.c_str());
        if (!dispatcher)
            return true;
        HIDPP::Device device(dispatcher.get(), HIDPP::DeviceIndex::Direct);
        if (device.protocolVersion() != std::make_tuple(1u, 0u))
            return true;
        auto receiver = std::make_unique<HIDPP10::Device>(std::move(device));
        watch.reset(new ReceiverLinkWatch(path, std::move(dispatcher), std::move(receiver)));
        HIDPP::SimpleDispatcher *d = watch->_dispatcher.get();
        for (uint8_t index = HIDPP::DeviceIndex::Paired1; index <= 6; ++index)
            d->addEventHandler(static_cast<HIDPP::DeviceIndex>(index), HIDPP10::DeviceConnection,
                               [handler](const HIDPP::Report &report) {
                                   // Bit 6 set means the link is down: a byte of 0x61 reports
                                   // false, 0x21 reports true.
                                   handler(report.deviceIndex(), !(report.data()[4] & LinkNotEstablished));
                                   return true;
                               });
        watch->_flags.resize(3);
        watch->_receiver->readRegister(HIDPP10::NotificationFlags, nullptr, watch->_flags, RegisterTimeout);
        // Flags 00 00 00 are written as 00 01 00, while _flags keeps the old bytes. If the bit is
        // set already, nothing is written and nothing will be restored.
        if (watch->_flags.size() == 3 && !(watch->_flags[1] & WirelessNotifications)) {
            std::vector<uint8_t> on = watch->_flags;
            on[1] |= WirelessNotifications;
            watch->_receiver->writeRegister(HIDPP10::NotificationFlags, on, nullptr, RegisterTimeout);
            // Set only once the write has returned, so a failed write leaves nothing to undo.
            watch->_restore = true;
        }
        return true;
    });
    // Started after the lock is released. The raw pointer stays valid because the destructor joins
    // the thread.
    if (watch)
        watch->_thread = std::thread([w = watch.get()] { w->listen(); });
    return watch;
}

ReceiverLinkWatch::ReceiverLinkWatch(std::string path, std::unique_ptr<HIDPP::SimpleDispatcher> dispatcher,
                                     std::unique_ptr<HIDPP10::Device> receiver)
    : _path(std::move(path)), _dispatcher(std::move(dispatcher)), _receiver(std::move(receiver))
{
}

ReceiverLinkWatch::~ReceiverLinkWatch()
{
    // There is no thread yet when an exception leaving open() destroys the watch.
    if (_thread.joinable()) {
        // Must precede the interruption, or listen() could wake, find the flag still false and
        // wait again.
        _stopping = true;
        _dispatcher->interruptRead();
        _thread.join();
    }
    if (!_restore)
        return;
    // Covers the lock as well as the write, since an exception must not leave a destructor.
    try {
        HID::DeviceLock hold(_path);
        _receiver->writeRegister(HIDPP10::NotificationFlags, _flags, nullptr, RegisterTimeout);
    }
    catch (const std::exception &e) {
        Log::debug("hid") << "Notification flags of " << _path << " not restored: " << e.what() << std::endl;
    }
}

void ReceiverLinkWatch::listen()
{
    for (;;) {
        try {
            // The handlers see every report. Without a time limit only the
            // interruption ends the wait: it is taken here, so that it cannot
            // end the register exchange that restores the flags.
            _dispatcher->readReport(-1);
        }
        catch (const HIDPP::Dispatcher::TimeoutError &) {
            if (_stopping)
                return;
        }
        catch (const std::exception &e) {
            // The receiver is gone (or fails): its removal ends the watch.
            Log::debug("hid") << "Link changes of " << _path << " no longer watched: " << e.what()
                              << std::endl;
            return;
        }
    }
}

} // namespace TavloNative

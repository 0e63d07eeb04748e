#include "native/DeviceWatch.h"

#include "hidpp/Device.h"
#include "hidpp/SimpleDispatcher.h"
#include "hidpp10/Device.h"
#include "hidpp10/IReceiver.h"
#include "hidpp10/SubID.h"
#include "hidpp10/WirelessNotifications.h"
#include "misc/Log.h"
#include "native/DeviceFailures.h"
#include "native/DeviceSession.h"

#include <system_error>

namespace TavloNative {

namespace {

// Byte 3 of a disconnection notification for a device unpaired.
constexpr uint8_t Unpaired = 0x02;
constexpr int RegisterTimeout = 2000;

} // namespace

std::unique_ptr<DeviceWatch> DeviceWatch::open(const std::string &path, LinkHandler links, bool anyDevice)
{
    std::unique_ptr<DeviceWatch> watch;
    unlessDeviceFails(false, [&] {
        // The probe and the register exchanges are an operation on the
        // device; listening afterwards is not. The watch keeps a dispatcher
        // of its own, which outlives the session.
        DeviceSession session(path, HIDPP::DeviceIndex::Direct);
        auto dispatcher = HIDPP::SimpleDispatcher::openIfHIDPP(path.c_str());
        if (!dispatcher)
            return true;
        HIDPP::Device device(dispatcher.get(), HIDPP::DeviceIndex::Direct);
        const bool receiver = device.protocolVersion() == std::make_tuple(1u, 0u);
        if (!receiver && !anyDevice)
            return true;
        watch.reset(new DeviceWatch(path, std::move(dispatcher)));
        if (!receiver)
            return true;
        watch->_receiver = std::make_unique<HIDPP10::Device>(std::move(device));
        HIDPP::SimpleDispatcher *d = watch->_dispatcher.get();
        // One handler of each kind for every paired index.
        d->addEventHandlerFromAny(HIDPP10::DeviceConnection, [links](const HIDPP::Report &report) {
            if (report.type() == HIDPP::Report::Short && HIDPP::isPairedIndex(report.deviceIndex())) {
                const auto c = HIDPP10::IReceiver::Connection::of(report);
                links(c.index, c.linked, c.wirelessProductID);
            }
            return true;
        });
        d->addEventHandlerFromAny(HIDPP10::DeviceDisconnection, [links](const HIDPP::Report &report) {
            if (report.type() == HIDPP::Report::Short && HIDPP::isPairedIndex(report.deviceIndex()) &&
                report.data()[3] == Unpaired)
                links(report.deviceIndex(), false, 0);
            return true;
        });
        try {
            watch->_notifications =
                std::make_unique<HIDPP10::WirelessNotifications>(watch->_receiver.get(), RegisterTimeout);
        }
        catch (const std::exception &e) {
            Log::debug("hid") << "Notification flags of " << path << " not switched on: " << e.what()
                              << std::endl;
        }
        return true;
    });
    if (watch)
        watch->_thread = std::thread([w = watch.get()] { w->listen(); });
    return watch;
}

DeviceWatch::DeviceWatch(std::string path, std::unique_ptr<HIDPP::SimpleDispatcher> dispatcher)
    : _path(std::move(path)), _dispatcher(std::move(dispatcher))
{
}

HIDPP::Dispatcher::listener_iterator DeviceWatch::watchFeature(HIDPP::DeviceIndex index, uint8_t featureIndex,
                                                               FeatureHandler handler)
{
    return _dispatcher->addEventHandler(index, featureIndex, [handler](const HIDPP::Report &report) {
        // Function 0 with software id 0: sent by the device on its own, not
        // an answer to anybody's request.
        if (report.address() == 0x00)
            handler(std::vector<uint8_t>(report.parametersBegin(), report.parametersEnd()));
        return true;
    });
}

void DeviceWatch::unwatchFeature(HIDPP::Dispatcher::listener_iterator it)
{
    _dispatcher->removeEventHandler(it);
}

DeviceWatch::~DeviceWatch()
{
    if (_thread.joinable()) {
        _stopping = true;
        _dispatcher->interruptRead();
        _thread.join();
    }
    if (!_notifications)
        return;
    try {
        DeviceSession session(_path, HIDPP::DeviceIndex::Direct);
        _notifications.reset();
    }
    catch (const std::exception &e) {
        // Waiting would close a cycle of threads waiting for each other's
        // devices: the flags are written back all the same, as a register
        // exchange is told apart from other operations' requests.
        Log::debug("hid") << "Notification flags of " << _path << " restored outside a session: " << e.what()
                          << std::endl;
        _notifications.reset();
    }
}

void DeviceWatch::listen()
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

#include "hidpp10/WirelessNotifications.h"

#include "hidpp/Dispatcher.h"
#include "hidpp/Parameters.h"
#include "hidpp10/Device.h"
#include "hidpp10/RegisterAddress.h"
#include "misc/Log.h"

#include <map>
#include <mutex>
#include <stdexcept>

namespace HIDPP10 {

namespace {

constexpr std::size_t ShortRegister = 3;
constexpr uint8_t WirelessNotificationsFlag = 0x01; // flags 0x000100: byte 1, bit 0

} // namespace

// What the users of one receiver share. Its mutex is held over the register
// exchanges of the first and the last user, so that a user made while the
// last one restores finds the flags as they are after it.
struct WirelessNotifications::Shared
{
    std::mutex mutex;
    int users = 0;
    HIDPP::Parameters found; // register 0x00 as the first user found it
    bool restore = false;    // the first user switched the notifications on
};

namespace {

// The receivers used so far, by device key. An entry stays once made (the
// keys stayed before too), so that using a receiver again allocates nothing.
struct Registry
{
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<WirelessNotifications::Shared>> entries;

    static Registry &instance()
    {
        static Registry registry;
        return registry;
    }
};

} // namespace

WirelessNotifications::WirelessNotifications(Device *receiver, int timeout)
    : _receiver(receiver), _timeout(timeout)
{
    const std::string key = receiver->dispatcher()->deviceKey();
    std::shared_ptr<Shared> shared;
    if (key.empty()) {
        shared = std::make_shared<Shared>();
    }
    else {
        Registry &registry = Registry::instance();
        std::lock_guard<std::mutex> lock(registry.mutex);
        std::shared_ptr<Shared> &entry = registry.entries[key];
        if (!entry)
            entry = std::make_shared<Shared>();
        shared = entry;
    }
    std::lock_guard<std::mutex> lock(shared->mutex);
    if (shared->users == 0) {
        const HIDPP::Parameters flags = _receiver->getRegister(
            Device::RegisterSize::Short, NotificationFlags, {}, _timeout);
        if (flags.size() < ShortRegister)
            throw std::runtime_error("Invalid result length");
        bool restore = false;
        if (!(flags[1] & WirelessNotificationsFlag)) {
            HIDPP::Parameters on = flags;
            on[1] |= WirelessNotificationsFlag;
            _receiver->setRegister(NotificationFlags, on, _timeout);
            restore = true;
        }
        shared->found = flags;
        shared->restore = restore;
    }
    ++shared->users;
    _shared = std::move(shared);
}

WirelessNotifications::~WirelessNotifications()
{
    std::lock_guard<std::mutex> lock(_shared->mutex);
    if (--_shared->users > 0 || !_shared->restore)
        return;
    _shared->restore = false;
    try {
        _receiver->setRegister(NotificationFlags, _shared->found, _timeout);
    }
    catch (const std::exception &e) {
        Log::warning() << "Could not restore the receiver's notification flags: " << e.what() << std::endl;
    }
}

int WirelessNotifications::users(const std::string &deviceKey)
{
    std::shared_ptr<Shared> shared;
    {
        Registry &registry = Registry::instance();
        std::lock_guard<std::mutex> lock(registry.mutex);
        auto it = registry.entries.find(deviceKey);
        if (it != registry.entries.end())
            shared = it->second;
    }
    if (!shared)
        return 0;
    std::lock_guard<std::mutex> lock(shared->mutex);
    return shared->users;
}

} // namespace HIDPP10

/*
 * Gives all locks on one device a shared recursive mutex, found by canonical path in a
 * process-wide map. Construction finds or creates the entry, then locks it. Destruction unlocks it
 * and erases an entry nobody else uses.
 */
#include "hid/DeviceLock.h"

#include "hid/PlatformBackend.h"
#include "hid/virtual/VirtualBackend.h"

#include <map>
#include <mutex>

namespace HID {

struct DeviceLock::Entry
{
    std::recursive_mutex mutex;
};

// The devices held or waited for now, by canonical path. An entry lives as
// long as a lock refers to it.
struct DeviceLock::Registry
{
    std::mutex mutex;
    std::map<std::string, std::weak_ptr<DeviceLock::Entry>> entries;

    static Registry &instance()
    {
        static Registry registry;
        return registry;
    }
};

std::string DeviceLock::canonicalPath(const std::string &path)
{
    if (VirtualBackend::isVirtualPath(path))
        return path;
    return platform::canonicalPath(path);
}

DeviceLock::DeviceLock(const std::string &path) : _key(canonicalPath(path))
{
    Registry &registry = Registry::instance();
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        std::weak_ptr<Entry> &slot = registry.entries[_key];
        _entry = slot.lock();
        if (!_entry) {
            _entry = std::make_shared<Entry>();
            slot = _entry;
        }
    }
    // Waits outside the registry mutex, so other devices stay lockable meanwhile.
    _entry->mutex.lock();
}

DeviceLock::~DeviceLock()
{
    _entry->mutex.unlock();
    Registry &registry = Registry::instance();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // Waiters took their reference before blocking, so 1 means no other user.
    if (_entry.use_count() == 1)
        registry.entries.erase(_key);
    // Dropped under the registry mutex; otherwise two destructors could both see 2 and neither
    // erase.
    _entry.reset();
}

} // namespace HID

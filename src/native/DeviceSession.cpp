#include "native/DeviceSession.h"

#include "hid/RawDevice.h"
#include "hidpp/SimpleDispatcher.h"
#include "native/DeviceBusy.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace TavloNative {

// The link of one path, shared by the sessions on it and opened by the first
// that needs it; it closes when the last of them ends.
struct DeviceSession::Link
{
    std::mutex mutex;
    bool opened = false;
    std::unique_ptr<HIDPP::SimpleDispatcher> dispatcher; // null for a plain HID device
};

namespace {

// Who holds which device, and who waits for which: the one place that
// decides whether a session may start, so that a cycle of waits is seen by
// the thread that would close it.
class SessionRegistry
{
public:
    using Link = DeviceSession::Link;
    using Names = DeviceSession::Path::Names;

    static SessionRegistry &instance()
    {
        static SessionRegistry registry;
        return registry;
    }

    // `names` stays with the hold while it lasts.
    std::shared_ptr<Link> acquire(const std::shared_ptr<const Names> &names, uint8_t index,
                                  DeviceSession::Access access)
    {
        const std::string &key = names->key;
        const std::thread::id self = std::this_thread::get_id();
        std::unique_lock<std::mutex> lock(_mutex);
        if (access == DeviceSession::Access::Write && holdsItself(key, index, self))
            throw DeviceBusy(describe(key, index) + " is held by the operation this call was made from");
        for (;;) {
            std::vector<std::thread::id> blockers = blockersOf(key, index, self);
            if (blockers.empty())
                break;
            if (leadsBackTo(std::move(blockers), self))
                throw DeviceBusy(describe(key, index) +
                                 " is held by a thread that waits for a device this thread holds");
            _waiting[self] = {names, index};
            _released.wait(lock);
            _waiting.erase(self);
        }
        auto it = find(key, index, self);
        if (it != _holds.end())
            ++it->count;
        else
            _holds.push_back({names, self, index, 1});
        ++heldHere();
        std::weak_ptr<Link> &slot = _links[key];
        std::shared_ptr<Link> link = slot.lock();
        if (!link) {
            link = std::make_shared<Link>();
            slot = link;
        }
        return link;
    }

    void release(const std::string &key, uint8_t index)
    {
        const std::thread::id self = std::this_thread::get_id();
        {
            std::lock_guard<std::mutex> lock(_mutex);
            auto it = find(key, index, self);
            if (it != _holds.end() && --it->count == 0)
                _holds.erase(it);
            const bool held = std::any_of(_holds.begin(), _holds.end(),
                                          [&](const Hold &h) { return h.names->key == key; });
            if (!held) {
                // A kept link stays for the next session on the path.
                auto link = _links.find(key);
                if (link != _links.end() && link->second.expired())
                    _links.erase(link);
            }
            --heldHere();
        }
        _released.notify_all();
    }

    static int &heldHere()
    {
        thread_local int held = 0;
        return held;
    }

private:
    struct Hold
    {
        std::shared_ptr<const Names> names;
        std::thread::id thread;
        uint8_t index;
        int count;
    };
    struct Want
    {
        std::shared_ptr<const Names> names;
        uint8_t index;
    };

    std::vector<Hold>::iterator find(const std::string &key, uint8_t index, std::thread::id thread)
    {
        return std::find_if(_holds.begin(), _holds.end(), [&](const Hold &h) {
            return h.thread == thread && h.index == index && h.names->key == key;
        });
    }

    // A session for the device's own index covers the whole path.
    static bool overlaps(uint8_t held, uint8_t wanted)
    {
        return held == wanted || held == HIDPP::DeviceIndex::Direct || wanted == HIDPP::DeviceIndex::Direct;
    }

    bool holdsItself(const std::string &key, uint8_t index, std::thread::id self) const
    {
        for (const Hold &h : _holds)
            if (h.thread == self && (h.index == index || h.index == HIDPP::DeviceIndex::Direct) &&
                h.names->key == key)
                return true;
        return false;
    }

    // The other threads whose sessions keep `thread` from (key, index).
    std::vector<std::thread::id> blockersOf(const std::string &key, uint8_t index, std::thread::id thread) const
    {
        std::vector<std::thread::id> blockers;
        for (const Hold &h : _holds)
            if (h.thread != thread && overlaps(h.index, index) && h.names->key == key)
                blockers.push_back(h.thread);
        return blockers;
    }

    // Whether one of `blockers` waits, directly or through other waiting
    // threads, for a session that `self` holds.
    bool leadsBackTo(std::vector<std::thread::id> blockers, std::thread::id self) const
    {
        std::set<std::thread::id> seen;
        while (!blockers.empty()) {
            const std::thread::id thread = blockers.back();
            blockers.pop_back();
            if (thread == self)
                return true;
            if (!seen.insert(thread).second)
                continue;
            auto waits = _waiting.find(thread);
            if (waits == _waiting.end())
                continue;
            for (std::thread::id next : blockersOf(waits->second.names->key, waits->second.index, thread))
                blockers.push_back(next);
        }
        return false;
    }

    static std::string describe(const std::string &key, uint8_t index)
    {
        char text[8];
        std::snprintf(text, sizeof text, " %02X", unsigned(index));
        return "the device " + key + text;
    }

    std::mutex _mutex;
    std::condition_variable _released;
    // Every session's hold, one entry per thread and (path, index) with the
    // number of its sessions there; kept in one vector, so a session on a
    // path allocates nothing once the vector has room.
    std::vector<Hold> _holds;
    std::map<std::thread::id, Want> _waiting;
    std::map<std::string, std::weak_ptr<Link>> _links;
};

} // namespace

DeviceSession::Path::Path(const std::string &path)
    : _names(std::make_shared<const Names>(Names{path, canonicalPath(path)}))
{
}

DeviceSession::DeviceSession(const Path &path, HIDPP::DeviceIndex index, Access access)
    : _path(path), _index(index), _link(SessionRegistry::instance().acquire(path._names, _index, access))
{
}

DeviceSession::~DeviceSession()
{
    // The last session on the path closes the link, before the next holder
    // may open it again.
    _link.reset();
    SessionRegistry::instance().release(_path.key(), _index);
}

HIDPP::SimpleDispatcher &DeviceSession::link()
{
    HIDPP::SimpleDispatcher *dispatcher = linkIfHIDPP();
    if (!dispatcher)
        throw HIDPP::Dispatcher::NoHIDPPReportException();
    return *dispatcher;
}

HIDPP::SimpleDispatcher *DeviceSession::linkIfHIDPP()
{
    Link &link = *_link;
    std::lock_guard<std::mutex> lock(link.mutex);
    if (!link.opened) {
        link.dispatcher = HIDPP::SimpleDispatcher::openIfHIDPP(_path.path().c_str());
        link.opened = true;
    }
    return link.dispatcher.get();
}

bool DeviceSession::heldByThisThread()
{
    return SessionRegistry::heldHere() > 0;
}

std::string DeviceSession::canonicalPath(const std::string &path)
{
    return HID::RawDevice::canonicalPath(path);
}

} // namespace TavloNative

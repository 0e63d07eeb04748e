#pragma once

#include "hidpp/DeviceIndex.h"

#include <memory>
#include <string>

namespace HIDPP {
class SimpleDispatcher;
}

namespace TavloNative {

// One operation's hold on one device, named by (path, index); every host
// operation, the enumeration's probe and the device-change subscription
// reach a device through one. Internal to the library and its tool.
//
// - Sessions for different indexes behind one receiver run at the same time;
//   a session for index 0xFF of a path (the receiver itself, or a device of
//   its own) excludes every other session on the path.
// - The thread that holds a session may take more: a read of a device it
//   holds already is granted at once (a callback of its operation reads the
//   device as usual), while a write to it throws DeviceBusy at once. Its own
//   sessions never block it.
// - A session that would wait for a thread that waits, directly or through
//   others, for a device this thread holds throws DeviceBusy instead of
//   waiting for ever.
// - A thread that holds a session never waits for, or joins, a library
//   thread that may take one (heldByThisThread() tells); a thread that only
//   reads reports and routes them takes none.
//
// Lock order: a session is taken before anything a dispatcher or device
// layer locks (the virtual bus, the notification flags' owner, the log), and
// never while one of those is held.
class DeviceSession
{
public:
    enum class Access
    {
        Read,  // reads the device; may nest in an operation on it
        Write, // changes the device; refused inside an operation on it
    };

    // A device's path and its key (see canonicalPath), worked out once and
    // shared by the sessions one operation takes on it (a receiver's slots).
    class Path
    {
    public:
        Path(const std::string &path);
        Path(const char *path) : Path(std::string(path)) {}
        const std::string &path() const { return _names->path; }
        const std::string &key() const { return _names->key; }

        // What the copies share.
        struct Names
        {
            std::string path;
            std::string key;
        };

    private:
        friend class DeviceSession;
        std::shared_ptr<const Names> _names;
    };

    // Waits while another thread holds the device; throws DeviceBusy as
    // above. Opens nothing.
    DeviceSession(const Path &path, HIDPP::DeviceIndex index, Access access = Access::Read);
    DeviceSession(const DeviceSession &) = delete;
    DeviceSession &operator=(const DeviceSession &) = delete;
    ~DeviceSession();

    const std::string &path() const { return _path.path(); }
    HIDPP::DeviceIndex index() const { return _index; }

    // The link to the physical device: one dispatcher for every session on
    // the path, which requests of several of them share at once. Opened on
    // first use, closed when the last session on the path ends. Throws what
    // opening throws: the platform's error, or NoHIDPPReportException for a
    // device without HID++ reports.
    HIDPP::SimpleDispatcher &link();
    // The same, but null for a device without HID++ reports (a plain
    // keyboard), which is no failure to someone looking through devices.
    HIDPP::SimpleDispatcher *linkIfHIDPP();

    // Whether the calling thread holds a session now.
    static bool heldByThisThread();
    // The key of a device: two paths name the same device exactly when
    // their canonical paths are equal.
    static std::string canonicalPath(const std::string &path);

    // A path's link, shared with the other sessions on it.
    struct Link;
    // Keeps the path's link open after the session ends, for the sessions
    // that follow on it (a receiver's devices after the receiver itself);
    // what it keeps is reached only through sessions.
    using LinkKeeper = std::shared_ptr<Link>;
    LinkKeeper keepLink() const { return _link; }

private:
    Path _path;
    HIDPP::DeviceIndex _index;
    std::shared_ptr<Link> _link;
};

} // namespace TavloNative

#pragma once

// The emulated system behind every API file of the emulation: the device
// tree (nodes, HID interfaces), the kernel objects handed out as handles
// (files with their queued and pending reads, events, device information
// sets), the injected faults and the call log. One lock guards it all; each
// emulated API function takes it.

#include "emulation/Win32Emulation.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <deque>
#include <set>
#include <sstream>
#include <thread>

namespace win32emu {

constexpr ULONG_PTR StatusSuccess = 0;
constexpr ULONG_PTR StatusPending = 0x103;
constexpr ULONG_PTR StatusCancelled = 0xC0000120;
constexpr ULONG_PTR StatusDeviceError = 0xC0000185;
constexpr DWORD MaximumWaitObjects = 64;
// The fault entry that forceWaitResult fills.
inline const std::string ForcedWaitResult = "WaitForMultipleObjects result";
constexpr CONFIGRET CrInvalidDevnode = 0x5;
constexpr DWORD ErrorNoSuchDeviceInterface = 0xE0000216;
constexpr DWORD ErrorInvalidWindowHandle = 1400;
constexpr DWORD ErrorCannotFindWindowClass = 1407;
constexpr DWORD ErrorModuleNotFound = 126;
constexpr DWORD ErrorProcedureNotFound = 127;
constexpr CONFIGRET CrBufferSmall = 0x1A;

inline thread_local DWORD lastError = 0;

inline std::string narrow(const std::u16string &text)
{
    std::string out;
    for (char16_t c : text)
        out.push_back(c < 0x80 ? char(c) : '?');
    return out;
}

inline std::string hex(uint64_t value)
{
    std::ostringstream out;
    out << std::hex << value;
    return out.str();
}

inline char16_t lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

// Instance ids and interface paths compare without regard to case.
inline bool sameName(const std::u16string &a, const std::u16string &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

inline bool sameGuid(const GUID &a, const GUID &b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

// The system's texts for the codes the backend meets, as a real system words

struct Object
{
    virtual ~Object() = default;
    virtual const char *kind() const = 0;
};

struct EventObject : Object
{
    bool manual = false;
    bool signaled = false;
    const char *kind() const override { return "event"; }
};

struct PendingRead
{
    OVERLAPPED *overlapped;
    uint8_t *buffer;
    DWORD length;
    bool cancelRequested = false;
};

// A write in flight (setWritesPend), which ends when GetOverlappedResult
// asks for it: the device takes the report then (the write hook runs).
struct PendingWrite
{
    OVERLAPPED *overlapped;
    std::vector<uint8_t> report;
};

struct FileObject : Object
{
    std::size_t iface = 0;
    bool overlapped = true; // opened with FILE_FLAG_OVERLAPPED
    std::deque<std::vector<uint8_t>> queue;
    std::deque<PendingRead> pending;
    std::vector<PendingWrite> writes;
    const char *kind() const override { return "file"; }

    std::vector<PendingWrite>::iterator findWrite(const OVERLAPPED *o)
    {
        return std::find_if(writes.begin(), writes.end(),
                            [o](const PendingWrite &w) { return w.overlapped == o; });
    }
    // Whether an operation other than `o` is in flight on this handle.
    bool othersInFlight(const OVERLAPPED *o) const
    {
        for (const PendingRead &read : pending)
            if (read.overlapped != o)
                return true;
        for (const PendingWrite &write : writes)
            if (write.overlapped != o)
                return true;
        return false;
    }
    bool usesEvent(HANDLE event) const
    {
        for (const PendingRead &read : pending)
            if (read.overlapped->hEvent == event)
                return true;
        for (const PendingWrite &write : writes)
            if (write.overlapped->hEvent == event)
                return true;
        return false;
    }

    std::deque<PendingRead>::iterator find(const OVERLAPPED *o)
    {
        auto it = pending.begin();
        while (it != pending.end() && it->overlapped != o)
            ++it;
        return it;
    }
};

struct SetObject : Object
{
    std::vector<std::size_t> interfaces;
    const char *kind() const override { return "set"; }
};

struct Node
{
    std::u16string id;
    DEVINST parent = 0;
    bool present = true;
};

struct Iface
{
    InterfaceSpec spec;
    DEVINST node = 0;
    std::vector<std::vector<uint8_t>> writes;
    bool removed = false; // listed no more
};

// A CM_Register_Notification registration; callbacks run on the thread that
// changes the tree, counted so that unregistering can wait for them.
struct CmRegistration : Object
{
    GUID interfaceClass{};
    void *context = nullptr;
    windows::CmNotifyCallback callback = nullptr;
    int running = 0;
    bool active = true;
    const char *kind() const override { return "cm notification"; }
};

// A window and the thread that made it, which alone takes its messages.
struct WindowObject : Object
{
    WNDPROC procedure = nullptr;
    std::u16string className;
    std::thread::id owner;
    const char *kind() const override { return "window"; }
};

// A RegisterDeviceNotificationW registration of a window.
struct WindowRegistration : Object
{
    HWND window = nullptr;
    GUID interfaceClass{};
    const char *kind() const override { return "device notification"; }
};

// A message sent to a window, waiting for its thread to take it.
struct SentMessage
{
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool done = false;
};

// The message queue of one thread.
struct ThreadQueue
{
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<SentMessage>> sent;
    bool quit = false;
};

struct Emulation::Impl
{
    mutable std::mutex mutex;
    std::condition_variable cv;
    std::vector<Node> nodes;
    std::vector<Iface> ifaces;
    std::map<HANDLE, std::unique_ptr<Object>> objects;
    std::map<const void *, std::unique_ptr<uint8_t[]>> preparsed;
    std::map<std::string, std::vector<std::pair<int, DWORD>>> faults;
    std::vector<std::string> calls;
    std::map<std::u16string, WNDPROC> classes;
    std::map<std::thread::id, ThreadQueue> queues;
    bool configManagerNotifications = true;
    std::function<void()> waitHook;
    Emulation::WriteHook writeHook;
    bool immediateTimeouts = true;
    bool writesPend = false;
    bool controlsPend = false;
    int blocked = 0;
    int badReleases = 0;
    int abandonedReads = 0;
    int ambiguousWaits = 0;

    void record(std::string call) { calls.push_back(std::move(call)); }

    // Whether this call of `name` is one that was told to fail.
    bool fault(const std::string &name, DWORD &error)
    {
        auto it = faults.find(name);
        if (it == faults.end())
            return false;
        bool fired = false;
        for (auto entry = it->second.begin(); entry != it->second.end();) {
            if (--entry->first == 0 && !fired) {
                error = entry->second;
                fired = true;
                entry = it->second.erase(entry);
            }
            else
                ++entry;
        }
        if (fired)
            return true;
        return false;
    }

    bool failWin32(const std::string &name)
    {
        DWORD error = 0;
        if (!fault(name, error))
            return false;
        lastError = error;
        return true;
    }

    template <typename T> T *object(HANDLE handle)
    {
        auto it = objects.find(handle);
        return it == objects.end() ? nullptr : dynamic_cast<T *>(it->second.get());
    }

    // The start of every call on a file handle: the call is recorded, may be
    // told to fail, and needs a file. Null (with the error set) otherwise.
    FileObject *fileCall(const std::string &name, std::string call, HANDLE handle)
    {
        record(std::move(call));
        if (failWin32(name))
            return nullptr;
        auto *file = object<FileObject>(handle);
        if (!file)
            lastError = ERROR_INVALID_HANDLE;
        return file;
    }

    template <typename T> HANDLE add(std::unique_ptr<T> object)
    {
        HANDLE handle = object.get();
        objects.emplace(handle, std::move(object));
        return handle;
    }

    void setEvent(HANDLE handle, bool state)
    {
        if (auto *event = object<EventObject>(handle))
            event->signaled = state;
        cv.notify_all();
    }

    void complete(PendingRead &read, const std::vector<uint8_t> &report)
    {
        DWORD n = DWORD(std::min<std::size_t>(read.length, report.size()));
        std::memcpy(read.buffer, report.data(), n);
        read.overlapped->Internal = StatusSuccess;
        read.overlapped->InternalHigh = n;
        setEvent(read.overlapped->hEvent, true);
    }

    void cancel(PendingRead &read)
    {
        read.overlapped->Internal = StatusCancelled;
        read.overlapped->InternalHigh = 0;
        setEvent(read.overlapped->hEvent, true);
    }

    Node *node(DEVINST devinst)
    {
        return devinst == 0 || devinst > nodes.size() ? nullptr : &nodes[devinst - 1];
    }

    // The start of an I/O call on an overlapped handle: it needs its own
    // OVERLAPPED, and the call resets the OVERLAPPED's event. An event that
    // an operation in flight still uses is counted: the end of either would
    // end the wait for both.
    bool overlappedCall(FileObject *file, OVERLAPPED *overlapped)
    {
        // Synchronous handles would block the caller; only overlapped ones are served.
        if (!file->overlapped || !overlapped) {
            lastError = ERROR_INVALID_PARAMETER;
            return false;
        }
        if (overlapped->hEvent && eventInFlight(overlapped->hEvent))
            ++ambiguousWaits;
        setEvent(overlapped->hEvent, false);
        return true;
    }

    bool eventInFlight(HANDLE event) const
    {
        for (const auto &[handle, object] : objects)
            if (auto *file = dynamic_cast<const FileObject *>(object.get()); file && file->usesEvent(event))
                return true;
        return false;
    }

    // The events a wait is for; false (with the error set) for a list the
    // system refuses: empty, longer than 64, a handle twice, or not an event.
    bool waitableEvents(DWORD count, const HANDLE *handles, std::vector<EventObject *> &events)
    {
        if (count == 0 || count > MaximumWaitObjects || !handles ||
            std::set<HANDLE>(handles, handles + count).size() != count) {
            lastError = ERROR_INVALID_PARAMETER;
            return false;
        }
        for (DWORD i = 0; i < count; ++i) {
            auto *event = object<EventObject>(handles[i]);
            if (!event) {
                lastError = ERROR_INVALID_HANDLE;
                return false;
            }
            events.push_back(event);
        }
        return true;
    }

    Iface *ifaceOf(HANDLE handle)
    {
        auto *file = object<FileObject>(handle);
        return file ? &ifaces[file->iface] : nullptr;
    }
};

inline Emulation::Impl &emu() { return Emulation::get().impl(); }

// The functions that GetProcAddress finds in cfgmgr32 (CfgMgr32.cpp).
CONFIGRET registerNotification(windows::CmNotifyFilter *filter, void *context,
                               windows::CmNotifyCallback callback,
                               windows::HCMNOTIFICATION *notification);
CONFIGRET unregisterNotification(windows::HCMNOTIFICATION notification);
// Tells every registration of the HID class that an interface came or went
// (CfgMgr32.cpp for the Configuration Manager's, User32.cpp for the
// windows'). Called without the lock.
void notifyConfigManager(bool arrived, const std::u16string &path);
void notifyWindows(bool arrived, const std::u16string &path);

using Lock = std::unique_lock<std::mutex>;

} // namespace win32emu

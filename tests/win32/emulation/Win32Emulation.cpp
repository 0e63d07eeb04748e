#include "emulation/Win32Emulation.h"

#include <chrono>
#include <cstddef>
#include <cstring>
#include <deque>
#include <set>
#include <sstream>

namespace win32emu {

namespace {

constexpr ULONG_PTR StatusSuccess = 0;
constexpr ULONG_PTR StatusPending = 0x103;
constexpr ULONG_PTR StatusCancelled = 0xC0000120;
constexpr ULONG_PTR StatusDeviceError = 0xC0000185;
constexpr DWORD MaximumWaitObjects = 64;
const std::string ForcedWaitResult = "WaitForMultipleObjects result";
constexpr CONFIGRET CrInvalidDevnode = 0x5;
constexpr CONFIGRET CrBufferSmall = 0x1A;
constexpr DWORD ErrorMessageNotFound = 317;

thread_local DWORD lastError = 0;

std::string narrow(const std::u16string &text)
{
    std::string out;
    for (char16_t c : text)
        out.push_back(c < 0x80 ? char(c) : '?');
    return out;
}

std::string hex(uint64_t value)
{
    std::ostringstream out;
    out << std::hex << value;
    return out.str();
}

char16_t lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

// Instance ids and interface paths compare without regard to case.
bool sameName(const std::u16string &a, const std::u16string &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

bool sameGuid(const GUID &a, const GUID &b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

// The system's texts for the codes the backend meets, as a real system words
// them closely enough for tests.
const std::map<DWORD, std::u16string> &messages()
{
    static const std::map<DWORD, std::u16string> table = {
        {0, u"The operation completed successfully."},
        {2, u"The system cannot find the file specified."},
        {5, u"Access is denied."},
        {6, u"The handle is invalid."},
        {8, u"Not enough memory resources are available to process this command."},
        {31, u"A device attached to the system is not functioning."},
        {87, u"The parameter is incorrect."},
        {122, u"The data area passed to a system call is too small."},
        {259, u"No more data is available."},
        {995, u"The I/O operation has been aborted because of either a thread exit or an "
              u"application request."},
        {996, u"Overlapped I/O event is not in a signaled state."},
        {997, u"Overlapped I/O operation is in progress."},
        {1167, u"The device is not connected."},
        {1168, u"Element not found."},
        {1287, u"An unidentified error has occurred."},
        {1784, u"The supplied user buffer is not valid for the requested operation."},
        {0xE000020B, u"The device instance does not exist."},
        // Longer than the 256 characters a caller's buffer holds.
        {0x20000001, std::u16string(300, u'x')},
    };
    return table;
}

} // namespace

GUID hidGuid() { return GUID{0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}}; }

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

struct FileObject : Object
{
    std::size_t iface = 0;
    bool overlapped = true; // opened with FILE_FLAG_OVERLAPPED
    std::deque<std::vector<uint8_t>> queue;
    std::deque<PendingRead> pending;
    const char *kind() const override { return "file"; }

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
    std::function<void()> waitHook;
    Emulation::WriteHook writeHook;
    bool immediateTimeouts = true;
    bool writesPend = false;
    bool controlsPend = false;
    int blocked = 0;
    int badReleases = 0;
    int abandonedReads = 0;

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
    // OVERLAPPED, and the call resets the OVERLAPPED's event.
    bool overlappedCall(FileObject *file, OVERLAPPED *overlapped)
    {
        // Synchronous handles would block the caller; only overlapped ones are served.
        if (!file->overlapped || !overlapped) {
            lastError = ERROR_INVALID_PARAMETER;
            return false;
        }
        setEvent(overlapped->hEvent, false);
        return true;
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

Emulation &Emulation::get()
{
    static Emulation instance;
    return instance;
}

Emulation::Emulation() : _impl(std::make_unique<Impl>()) {}

void Emulation::reset()
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    // Reads still pending belong to objects that are gone: nothing is written
    // into them.
    _impl->objects.clear();
    _impl->preparsed.clear();
    _impl->nodes.clear();
    _impl->ifaces.clear();
    _impl->faults.clear();
    _impl->calls.clear();
    _impl->waitHook = nullptr;
    _impl->writeHook = nullptr;
    _impl->immediateTimeouts = true;
    _impl->writesPend = false;
    _impl->controlsPend = false;
    _impl->badReleases = 0;
    _impl->abandonedReads = 0;
}

DEVINST Emulation::addNode(const std::u16string &instanceId, DEVINST parent)
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    _impl->nodes.push_back(Node{instanceId, parent, true});
    return DEVINST(_impl->nodes.size());
}

DEVINST Emulation::addInterface(DEVINST parent, InterfaceSpec spec)
{
    DEVINST node = addNode(spec.instanceId, parent);
    std::lock_guard<std::mutex> lock(_impl->mutex);
    _impl->ifaces.push_back(Iface{std::move(spec), node, {}});
    return node;
}

void Emulation::vanishNode(DEVINST devinst)
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    if (Node *node = _impl->node(devinst))
        node->present = false;
}

void Emulation::deliverInput(const std::u16string &path, const std::vector<uint8_t> &report)
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    for (auto &[handle, object] : _impl->objects) {
        auto *file = dynamic_cast<FileObject *>(object.get());
        if (!file || !sameName(_impl->ifaces[file->iface].spec.path, path))
            continue;
        if (file->pending.empty())
            file->queue.push_back(report);
        else {
            _impl->complete(file->pending.front(), report);
            file->pending.pop_front();
        }
    }
    _impl->cv.notify_all();
}

void Emulation::onWait(std::function<void()> hook)
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    _impl->waitHook = std::move(hook);
}

void Emulation::onWrite(WriteHook hook)
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    _impl->writeHook = std::move(hook);
}

void Emulation::setImmediateTimeouts(bool on)
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    _impl->immediateTimeouts = on;
}

void Emulation::waitUntilBlocked()
{
    std::unique_lock<std::mutex> lock(_impl->mutex);
    _impl->cv.wait(lock, [&] { return _impl->blocked > 0; });
}

void Emulation::setWritesPend(bool on)
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    _impl->writesPend = on;
}

void Emulation::setControlsPend(bool on)
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    _impl->controlsPend = on;
}

void Emulation::failCall(const std::string &function, DWORD error, int nth)
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    _impl->faults[function].emplace_back(nth, error);
}

void Emulation::forceWaitResult(DWORD result, int nth)
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    _impl->faults[ForcedWaitResult].emplace_back(nth, result);
}

std::vector<std::string> Emulation::calls() const
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    return _impl->calls;
}

std::vector<std::string> Emulation::calls(const std::string &function) const
{
    std::vector<std::string> out;
    for (const std::string &call : calls())
        if (call.compare(0, function.size() + 1, function + "(") == 0)
            out.push_back(call);
    return out;
}

std::vector<std::vector<uint8_t>> Emulation::writes(const std::u16string &path) const
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    for (const auto &iface : _impl->ifaces)
        if (sameName(iface.spec.path, path))
            return iface.writes;
    return {};
}

std::size_t Emulation::liveHandles() const
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    return _impl->objects.size();
}

std::size_t Emulation::livePreparsed() const
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    return _impl->preparsed.size();
}

int Emulation::badReleases() const
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    return _impl->badReleases;
}

int Emulation::abandonedReads() const
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    return _impl->abandonedReads;
}

} // namespace win32emu

using win32emu::Emulation;

namespace {

win32emu::Emulation::Impl &emu() { return Emulation::get().impl(); }

using Lock = std::unique_lock<std::mutex>;

} // namespace

// kernel32 --------------------------------------------------------------------

DWORD GetLastError() { return win32emu::lastError; }

void SetLastError(DWORD error) { win32emu::lastError = error; }

BOOL CloseHandle(HANDLE handle)
{
    auto &e = emu();
    Lock lock(e.mutex);
    auto it = e.objects.find(handle);
    // A device information set is no kernel handle: only SetupDiDestroyDeviceInfoList frees it.
    if (it == e.objects.end() || dynamic_cast<win32emu::SetObject *>(it->second.get())) {
        e.record("CloseHandle(?)");
        ++e.badReleases;
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    e.record(std::string("CloseHandle(") + it->second->kind() + ")");
    // The platform would cancel them and later write their completion into
    // memory the caller may have freed: a fault of the caller, counted and
    // not written.
    if (auto *file = dynamic_cast<win32emu::FileObject *>(it->second.get()))
        e.abandonedReads += int(file->pending.size());
    e.objects.erase(it);
    return TRUE;
}

HANDLE CreateFileW(const WCHAR *path, DWORD access, DWORD share, void *security,
                   DWORD disposition, DWORD flags, HANDLE templateFile)
{
    auto &e = emu();
    Lock lock(e.mutex);
    std::u16string name(path);
    e.record("CreateFileW(" + win32emu::narrow(name) + ", " + win32emu::hex(access) + ", " +
             win32emu::hex(share) + ", " + (security ? "sa" : "null") + ", " +
             win32emu::hex(disposition) + ", " + win32emu::hex(flags) + ", " +
             (templateFile ? "template" : "null") + ")");
    if (e.failWin32("CreateFileW"))
        return INVALID_HANDLE_VALUE;
    for (std::size_t i = 0; i < e.ifaces.size(); ++i) {
        if (!win32emu::sameName(e.ifaces[i].spec.path, name))
            continue;
        if (!e.node(e.ifaces[i].node)->present) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        if (e.ifaces[i].spec.openError) {
            SetLastError(e.ifaces[i].spec.openError);
            return INVALID_HANDLE_VALUE;
        }
        auto file = std::make_unique<win32emu::FileObject>();
        file->iface = i;
        file->overlapped = (flags & FILE_FLAG_OVERLAPPED) != 0;
        return e.add(std::move(file));
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
}

HANDLE ReOpenFile(HANDLE original, DWORD access, DWORD share, DWORD flags)
{
    auto &e = emu();
    Lock lock(e.mutex);
    e.record("ReOpenFile(" + win32emu::hex(access) + ", " + win32emu::hex(share) + ", " +
             win32emu::hex(flags) + ")");
    if (e.failWin32("ReOpenFile"))
        return INVALID_HANDLE_VALUE;
    auto *source = e.object<win32emu::FileObject>(original);
    if (!source) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_HANDLE_VALUE;
    }
    auto file = std::make_unique<win32emu::FileObject>();
    file->iface = source->iface;
    file->overlapped = (flags & FILE_FLAG_OVERLAPPED) != 0;
    return e.add(std::move(file));
}

BOOL ReadFile(HANDLE handle, void *buffer, DWORD length, DWORD *read, OVERLAPPED *overlapped)
{
    auto &e = emu();
    Lock lock(e.mutex);
    e.record("ReadFile(" + std::to_string(length) + ")");
    if (e.failWin32("ReadFile"))
        return FALSE;
    auto *file = e.object<win32emu::FileObject>(handle);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The class driver refuses a buffer shorter than the collection's input
    // reports (the input block's byte length in its preparsed data).
    const auto &blob = e.ifaces[file->iface].spec.preparsed;
    const unsigned inputLength = blob.size() >= 24 ? unsigned(blob[22] | (blob[23] << 8)) : 0;
    if (length < inputLength) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    if (!e.overlappedCall(file, overlapped))
        return FALSE;
    win32emu::PendingRead pending{overlapped, static_cast<uint8_t *>(buffer), length};
    if (!file->queue.empty()) {
        e.complete(pending, file->queue.front());
        file->queue.pop_front();
        if (read)
            *read = DWORD(overlapped->InternalHigh);
        return TRUE;
    }
    overlapped->Internal = win32emu::StatusPending;
    file->pending.push_back(pending);
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
}

BOOL WriteFile(HANDLE handle, const void *buffer, DWORD length, DWORD *written,
               OVERLAPPED *overlapped)
{
    auto &e = emu();
    Lock lock(e.mutex);
    e.record("WriteFile(" + std::to_string(length) + (overlapped && overlapped->hEvent ? ", event" : "") + ")");
    if (e.failWin32("WriteFile"))
        return FALSE;
    auto *file = e.object<win32emu::FileObject>(handle);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!e.overlappedCall(file, overlapped))
        return FALSE;
    win32emu::Iface *iface = &e.ifaces[file->iface];
    const auto *bytes = static_cast<const uint8_t *>(buffer);
    iface->writes.emplace_back(bytes, bytes + length);
    overlapped->Internal = win32emu::StatusSuccess;
    overlapped->InternalHigh = length;
    e.setEvent(overlapped->hEvent, true);
    const bool pends = e.writesPend;
    if (!pends && written)
        *written = length;
    Emulation::WriteHook hook = e.writeHook;
    std::u16string path = iface->spec.path;
    std::vector<uint8_t> report = iface->writes.back();
    lock.unlock();
    if (hook)
        hook(path, report);
    if (pends) {
        SetLastError(ERROR_IO_PENDING);
        return FALSE;
    }
    return TRUE;
}

BOOL GetOverlappedResult(HANDLE handle, OVERLAPPED *overlapped, DWORD *transferred, BOOL wait)
{
    auto &e = emu();
    Lock lock(e.mutex);
    e.record(std::string("GetOverlappedResult(") + (wait ? "wait" : "nowait") + ")");
    auto *file = e.object<win32emu::FileObject>(handle);
    DWORD error = 0;
    if (e.fault("GetOverlappedResult", error)) {
        // The operation ended with that error: it no longer pends.
        if (file) {
            auto read = file->find(overlapped);
            if (read != file->pending.end())
                file->pending.erase(read);
        }
        overlapped->Internal = win32emu::StatusDeviceError;
        overlapped->InternalHigh = 0;
        e.setEvent(overlapped->hEvent, true);
        SetLastError(error);
        return FALSE;
    }
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // A cancelled read ends once it is waited for, also when another thread
    // cancels it during the wait.
    auto cancelRequested = [&] {
        auto *f = e.object<win32emu::FileObject>(handle);
        auto read = f ? f->find(overlapped) : std::deque<win32emu::PendingRead>::iterator();
        if (!f || read == f->pending.end() || !read->cancelRequested)
            return false;
        e.cancel(*read);
        f->pending.erase(read);
        return true;
    };
    if (overlapped->Internal == win32emu::StatusPending && !(wait && cancelRequested())) {
        if (!wait) {
            SetLastError(ERROR_IO_INCOMPLETE);
            return FALSE;
        }
        ++e.blocked;
        e.cv.notify_all();
        e.cv.wait(lock, [&] {
            return overlapped->Internal != win32emu::StatusPending || cancelRequested();
        });
        --e.blocked;
    }
    if (overlapped->Internal == win32emu::StatusCancelled) {
        SetLastError(ERROR_OPERATION_ABORTED);
        return FALSE;
    }
    if (transferred)
        *transferred = DWORD(overlapped->InternalHigh);
    return TRUE;
}

BOOL CancelIoEx(HANDLE handle, OVERLAPPED *overlapped)
{
    auto &e = emu();
    Lock lock(e.mutex);
    e.record("CancelIoEx()");
    auto *file = e.object<win32emu::FileObject>(handle);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Only requested: the read ends when it is waited for (GetOverlappedResult).
    bool found = false;
    for (auto &read : file->pending) {
        if (!overlapped || read.overlapped == overlapped) {
            read.cancelRequested = true;
            found = true;
        }
    }
    e.cv.notify_all();
    if (!found) {
        SetLastError(ERROR_NOT_FOUND);
        return FALSE;
    }
    return TRUE;
}

BOOL DeviceIoControl(HANDLE handle, DWORD code, void *, DWORD, void *out, DWORD outSize,
                     DWORD *returned, OVERLAPPED *overlapped)
{
    auto &e = emu();
    Lock lock(e.mutex);
    e.record("DeviceIoControl(" + win32emu::hex(code) + ", " + std::to_string(outSize) + ")");
    if (e.failWin32("DeviceIoControl"))
        return FALSE;
    auto *file = e.object<win32emu::FileObject>(handle);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!e.overlappedCall(file, overlapped))
        return FALSE;
    win32emu::Iface *iface = &e.ifaces[file->iface];
    if (code != windows::IoctlHidGetCollectionInformation) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!out || outSize < sizeof(windows::HidCollectionInformation)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    windows::HidCollectionInformation info = {};
    info.DescriptorSize = ULONG(iface->spec.preparsed.size());
    info.VendorID = iface->spec.vendorID;
    info.ProductID = iface->spec.productID;
    std::memcpy(out, &info, sizeof(info));
    if (returned)
        *returned = sizeof(info);
    overlapped->Internal = win32emu::StatusSuccess;
    overlapped->InternalHigh = sizeof(info);
    e.setEvent(overlapped->hEvent, true);
    if (e.controlsPend) {
        SetLastError(ERROR_IO_PENDING);
        return FALSE;
    }
    return TRUE;
}

HANDLE CreateEventW(void *, BOOL manualReset, BOOL initialState, const WCHAR *name)
{
    auto &e = emu();
    Lock lock(e.mutex);
    e.record("CreateEventW(" + std::to_string(manualReset) + ", " + std::to_string(initialState) +
             (name ? ", name" : "") + ")");
    if (e.failWin32("CreateEventW"))
        return nullptr;
    auto event = std::make_unique<win32emu::EventObject>();
    event->manual = manualReset;
    event->signaled = initialState;
    return e.add(std::move(event));
}

BOOL SetEvent(HANDLE handle)
{
    auto &e = emu();
    Lock lock(e.mutex);
    e.record("SetEvent()");
    if (e.failWin32("SetEvent"))
        return FALSE;
    if (!e.object<win32emu::EventObject>(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    e.setEvent(handle, true);
    return TRUE;
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE *handles, BOOL waitAll, DWORD milliseconds)
{
    auto &e = emu();
    std::function<void()> hook;
    {
        Lock lock(e.mutex);
        e.record("WaitForMultipleObjects(" + std::to_string(count) + ", " +
                 (waitAll ? "all" : "any") + ", " +
                 (milliseconds == INFINITE ? std::string("INFINITE") : std::to_string(milliseconds)) +
                 ")");
        hook = e.waitHook;
    }
    if (hook)
        hook();
    Lock lock(e.mutex);
    if (e.failWin32("WaitForMultipleObjects"))
        return WAIT_FAILED;
    DWORD forced = 0;
    if (e.fault(win32emu::ForcedWaitResult, forced))
        return forced;
    std::vector<win32emu::EventObject *> events;
    if (!e.waitableEvents(count, handles, events))
        return WAIT_FAILED;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        for (DWORD i = 0; i < count; ++i) {
            if (events[i]->signaled) {
                if (!events[i]->manual)
                    events[i]->signaled = false;
                return WAIT_OBJECT_0 + i;
            }
        }
        if (milliseconds == INFINITE) {
            ++e.blocked;
            e.cv.notify_all();
            e.cv.wait(lock);
            --e.blocked;
        }
        else if (milliseconds == 0 || e.immediateTimeouts ||
                 e.cv.wait_until(lock, deadline) == std::cv_status::timeout)
            return WAIT_TIMEOUT;
    }
}

DWORD FormatMessageW(DWORD flags, const void *source, DWORD messageId, DWORD languageId,
                     WCHAR *buffer, DWORD size, void *arguments)
{
    auto &e = emu();
    Lock lock(e.mutex);
    e.record("FormatMessageW(" + win32emu::hex(flags) + ", " + win32emu::hex(messageId) + ", " +
             std::to_string(languageId) + ", " + std::to_string(size) + ")");
    if (flags != FORMAT_MESSAGE_FROM_SYSTEM || source || arguments || !buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto it = win32emu::messages().find(messageId);
    if (it == win32emu::messages().end()) {
        SetLastError(win32emu::ErrorMessageNotFound);
        return 0;
    }
    std::u16string text = it->second + u"\r\n";
    if (text.size() + 1 > size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return DWORD(text.size());
}

// setupapi --------------------------------------------------------------------

HDEVINFO SetupDiGetClassDevsW(const GUID *classGuid, const WCHAR *enumerator, HWND parent,
                              DWORD flags)
{
    auto &e = emu();
    Lock lock(e.mutex);
    e.record("SetupDiGetClassDevsW(" + std::string(enumerator ? "enumerator" : "null") + ", " +
             (parent ? "hwnd" : "null") + ", " + win32emu::hex(flags) + ")");
    if (e.failWin32("SetupDiGetClassDevsW"))
        return INVALID_HANDLE_VALUE;
    auto set = std::make_unique<win32emu::SetObject>();
    if (classGuid && win32emu::sameGuid(*classGuid, win32emu::hidGuid()) && !enumerator) {
        for (std::size_t i = 0; i < e.ifaces.size(); ++i)
            set->interfaces.push_back(i);
    }
    return e.add(std::move(set));
}

BOOL SetupDiEnumDeviceInterfaces(HDEVINFO handle, SP_DEVINFO_DATA *device, const GUID *interfaceClass,
                                 DWORD index, SP_DEVICE_INTERFACE_DATA *data)
{
    auto &e = emu();
    Lock lock(e.mutex);
    e.record("SetupDiEnumDeviceInterfaces(" + std::string(device ? "device" : "null") + ", " +
             std::to_string(index) + ")");
    if (e.failWin32("SetupDiEnumDeviceInterfaces"))
        return FALSE;
    auto *set = e.object<win32emu::SetObject>(handle);
    if (!set) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!data || data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA) || !interfaceClass) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    if (index >= set->interfaces.size() || !win32emu::sameGuid(*interfaceClass, win32emu::hidGuid())) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    data->InterfaceClassGuid = *interfaceClass;
    data->Flags = 1;
    data->Reserved = set->interfaces[index] + 1;
    return TRUE;
}

BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO handle, SP_DEVICE_INTERFACE_DATA *data,
                                      SP_DEVICE_INTERFACE_DETAIL_DATA_W *detail, DWORD detailSize,
                                      DWORD *requiredSize, SP_DEVINFO_DATA *device)
{
    auto &e = emu();
    Lock lock(e.mutex);
    e.record("SetupDiGetDeviceInterfaceDetailW(" + std::string(detail ? "buffer" : "null") + ", " +
             std::to_string(detailSize) + ", " + (requiredSize ? "size" : "null") + ", " +
             (device ? "device" : "null") + ")");
    if (e.failWin32("SetupDiGetDeviceInterfaceDetailW"))
        return FALSE;
    if (!e.object<win32emu::SetObject>(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!data || data->Reserved == 0 || data->Reserved > e.ifaces.size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const win32emu::Iface &iface = e.ifaces[data->Reserved - 1];
    const DWORD needed = DWORD(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) +
                               (iface.spec.path.size() + 1) * sizeof(WCHAR));
    if (requiredSize)
        *requiredSize = needed;
    if (!detail) {
        SetLastError(detailSize == 0 ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    if (detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    if (detailSize < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    if (device && device->cbSize != sizeof(SP_DEVINFO_DATA)) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    auto *path = reinterpret_cast<WCHAR *>(reinterpret_cast<char *>(detail) +
                                           offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath));
    std::copy(iface.spec.path.begin(), iface.spec.path.end(), path);
    path[iface.spec.path.size()] = 0;
    if (device) {
        device->ClassGuid = win32emu::hidGuid();
        device->DevInst = iface.node;
    }
    return TRUE;
}

BOOL SetupDiOpenDeviceInfoW(HDEVINFO handle, const WCHAR *instanceId, HWND parent, DWORD flags,
                            SP_DEVINFO_DATA *device)
{
    auto &e = emu();
    Lock lock(e.mutex);
    std::u16string id(instanceId);
    e.record("SetupDiOpenDeviceInfoW(" + win32emu::narrow(id) + ", " + (parent ? "hwnd" : "null") +
             ", " + win32emu::hex(flags) + ")");
    if (e.failWin32("SetupDiOpenDeviceInfoW"))
        return FALSE;
    if (!e.object<win32emu::SetObject>(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!device || device->cbSize != sizeof(SP_DEVINFO_DATA)) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    for (std::size_t i = 0; i < e.nodes.size(); ++i) {
        if (e.nodes[i].present && win32emu::sameName(e.nodes[i].id, id)) {
            device->DevInst = DEVINST(i + 1);
            return TRUE;
        }
    }
    SetLastError(ERROR_NO_SUCH_DEVINST);
    return FALSE;
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO handle)
{
    auto &e = emu();
    Lock lock(e.mutex);
    e.record("SetupDiDestroyDeviceInfoList()");
    if (!e.object<win32emu::SetObject>(handle)) {
        ++e.badReleases;
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    e.objects.erase(handle);
    return TRUE;
}

// cfgmgr32 --------------------------------------------------------------------

namespace {

// The start of every Configuration Manager call: it is recorded, an injected
// fault is returned, and otherwise the node is looked up.
CONFIGRET configManagerCall(win32emu::Emulation::Impl &e, const char *name, const std::string &args,
                            DEVINST devinst, win32emu::Node *&node)
{
    e.record(std::string(name) + "(" + args + ")");
    DWORD fault = 0;
    if (e.fault(name, fault))
        return fault;
    node = e.node(devinst);
    return node ? CR_SUCCESS : win32emu::CrInvalidDevnode;
}

std::string numbers(std::initializer_list<unsigned long> values)
{
    std::string out;
    for (unsigned long value : values)
        out += (out.empty() ? "" : ", ") + std::to_string(value);
    return out;
}

} // namespace

CONFIGRET CM_Get_DevNode_Status(ULONG *status, ULONG *problem, DEVINST devinst, ULONG flags)
{
    auto &e = emu();
    Lock lock(e.mutex);
    win32emu::Node *node = nullptr;
    if (CONFIGRET result = configManagerCall(e, "CM_Get_DevNode_Status", numbers({devinst, flags}),
                                             devinst, node))
        return result;
    if (!node->present)
        return CR_NO_SUCH_DEVNODE;
    *status = 0x0180200A;
    *problem = 0;
    return CR_SUCCESS;
}

CONFIGRET CM_Get_Parent(DEVINST *parent, DEVINST devinst, ULONG flags)
{
    auto &e = emu();
    Lock lock(e.mutex);
    win32emu::Node *node = nullptr;
    if (CONFIGRET result = configManagerCall(e, "CM_Get_Parent", numbers({devinst, flags}),
                                             devinst, node))
        return result;
    if (!node->present || node->parent == 0)
        return CR_NO_SUCH_DEVNODE;
    *parent = node->parent;
    return CR_SUCCESS;
}

CONFIGRET CM_Get_Device_ID_Size(ULONG *length, DEVINST devinst, ULONG flags)
{
    auto &e = emu();
    Lock lock(e.mutex);
    win32emu::Node *node = nullptr;
    if (CONFIGRET result = configManagerCall(e, "CM_Get_Device_ID_Size", numbers({devinst, flags}),
                                             devinst, node))
        return result;
    *length = ULONG(node->id.size());
    return CR_SUCCESS;
}

CONFIGRET CM_Get_Device_IDW(DEVINST devinst, WCHAR *buffer, ULONG length, ULONG flags)
{
    auto &e = emu();
    Lock lock(e.mutex);
    win32emu::Node *node = nullptr;
    if (CONFIGRET result = configManagerCall(e, "CM_Get_Device_IDW", numbers({devinst, length, flags}),
                                             devinst, node))
        return result;
    if (length < node->id.size())
        return win32emu::CrBufferSmall;
    std::copy(node->id.begin(), node->id.end(), buffer);
    if (length > node->id.size())
        buffer[node->id.size()] = 0;
    return CR_SUCCESS;
}

// hid -------------------------------------------------------------------------

void HidD_GetHidGuid(GUID *guid)
{
    auto &e = emu();
    Lock lock(e.mutex);
    e.record("HidD_GetHidGuid()");
    *guid = win32emu::hidGuid();
}

BOOLEAN HidD_GetAttributes(HANDLE handle, HIDD_ATTRIBUTES *attributes)
{
    auto &e = emu();
    Lock lock(e.mutex);
    e.record("HidD_GetAttributes()");
    if (e.failWin32("HidD_GetAttributes"))
        return FALSE;
    win32emu::Iface *iface = e.ifaceOf(handle);
    if (!iface) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    attributes->Size = sizeof(HIDD_ATTRIBUTES);
    attributes->VendorID = iface->spec.vendorID;
    attributes->ProductID = iface->spec.productID;
    attributes->VersionNumber = 0x1201;
    return TRUE;
}

namespace {

BOOLEAN deviceString(const char *name, HANDLE handle, void *buffer, ULONG length,
                     std::u16string win32emu::InterfaceSpec::*member)
{
    auto &e = emu();
    Lock lock(e.mutex);
    e.record(std::string(name) + "(" + std::to_string(length) + ")");
    if (e.failWin32(name))
        return FALSE;
    win32emu::Iface *iface = e.ifaceOf(handle);
    if (!iface) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const std::u16string &text = iface->spec.*member;
    if ((text.size() + 1) * sizeof(WCHAR) > length) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    auto *out = static_cast<WCHAR *>(buffer);
    std::copy(text.begin(), text.end(), out);
    out[text.size()] = 0;
    return TRUE;
}

} // namespace

BOOLEAN HidD_GetManufacturerString(HANDLE handle, void *buffer, ULONG length)
{
    return deviceString("HidD_GetManufacturerString", handle, buffer, length,
                        &win32emu::InterfaceSpec::manufacturer);
}

BOOLEAN HidD_GetProductString(HANDLE handle, void *buffer, ULONG length)
{
    return deviceString("HidD_GetProductString", handle, buffer, length,
                        &win32emu::InterfaceSpec::product);
}

BOOLEAN HidD_GetPreparsedData(HANDLE handle, PHIDP_PREPARSED_DATA *data)
{
    auto &e = emu();
    Lock lock(e.mutex);
    e.record("HidD_GetPreparsedData()");
    if (e.failWin32("HidD_GetPreparsedData"))
        return FALSE;
    win32emu::Iface *iface = e.ifaceOf(handle);
    if (!iface) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Exactly the blob's size, so that a read past it shows under the sanitizers.
    const auto &blob = iface->spec.preparsed;
    std::unique_ptr<uint8_t[]> copy(new uint8_t[blob.size()]);
    std::copy(blob.begin(), blob.end(), copy.get());
    *data = reinterpret_cast<PHIDP_PREPARSED_DATA>(copy.get());
    e.preparsed.emplace(copy.get(), std::move(copy));
    return TRUE;
}

BOOLEAN HidD_FreePreparsedData(PHIDP_PREPARSED_DATA data)
{
    auto &e = emu();
    Lock lock(e.mutex);
    e.record("HidD_FreePreparsedData()");
    if (e.preparsed.erase(data) == 0) {
        ++e.badReleases;
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

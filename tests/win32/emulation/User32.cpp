// user32: window classes, windows and their threads' message queues, and the
// device notifications that come to a window as WM_DEVICECHANGE.
//
// A notification is sent, as the system does: it waits in the queue of the
// window's thread until that thread takes it in GetMessageW, which calls the
// window procedure at once, and the sender goes on only then (or when the
// window is destroyed).

#include "emulation/EmulatedTree.h"

using win32emu::Emulation;
using win32emu::emu;
using win32emu::Lock;

namespace {

// Calls the procedure of a window without the lock; false when there is no
// such window.
bool callProcedure(Lock &lock, HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT &result)
{
    auto &e = emu();
    auto *object = e.object<win32emu::WindowObject>(window);
    if (!object)
        return false;
    // Copied while the lock is held: once it is released, the procedure or another thread may
    // destroy the window object. For the same reason callers must look up again whatever they
    // found before this call.
    WNDPROC procedure = object->procedure;
    lock.unlock();
    result = procedure(window, message, wParam, lParam);
    lock.lock();
    return true;
}

} // namespace

ATOM RegisterClassExW(const WNDCLASSEXW *windowClass)
{
    auto &e = emu();
    Lock lock(e.mutex);
    e.record("RegisterClassExW()");
    if (e.failWin32("RegisterClassExW"))
        return 0;
    // A class needs a procedure and a name, as windows are created by that name and messages go to
    // that procedure.
    if (!windowClass || windowClass->cbSize != sizeof(WNDCLASSEXW) || !windowClass->lpfnWndProc ||
        !windowClass->lpszClassName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // When the name is taken, emplace changes nothing, so the first registration keeps its
    // procedure.
    if (!e.classes.emplace(windowClass->lpszClassName, windowClass->lpfnWndProc).second) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    // Never 0 for the first classes, since 0 means failure: the first one gives 0xC001.
    return ATOM(0xC000 + e.classes.size());
}

BOOL UnregisterClassW(const WCHAR *className, HINSTANCE)
{
    auto &e = emu();
    Lock lock(e.mutex);
    e.record("UnregisterClassW()");
    // Erasing a name that is not registered removes nothing and counts as a bad release.
    if (!className || e.classes.erase(className) == 0) {
        ++e.badReleases;
        SetLastError(win32emu::ErrorCannotFindWindowClass);
        return FALSE;
    }
    return TRUE;
}

HWND CreateWindowExW(DWORD, const WCHAR *className, const WCHAR *, DWORD, int, int, int, int, HWND parent,
                     HMENU, HINSTANCE, void *)
{
    auto &e = emu();
    Lock lock(e.mutex);
    e.record(std::string("CreateWindowExW(") + (parent == HWND_MESSAGE ? "HWND_MESSAGE" : "parent") + ")");
    if (e.failWin32("CreateWindowExW"))
        return nullptr;
    auto found = className ? e.classes.find(className) : e.classes.end();
    if (found == e.classes.end()) {
        SetLastError(win32emu::ErrorCannotFindWindowClass);
        return nullptr;
    }
    auto window = std::make_unique<win32emu::WindowObject>();
    // The window keeps its own copy of the procedure, so it goes on working after its class is
    // unregistered.
    window->procedure = found->second;
    window->className = found->first;
    // The creating thread owns the window: its messages go to that thread's queue, and only that
    // thread may destroy it.
    window->owner = std::this_thread::get_id();
    return static_cast<HWND>(e.add(std::move(window)));
}

BOOL DestroyWindow(HWND window)
{
    auto &e = emu();
    Lock lock(e.mutex);
    e.record("DestroyWindow()");
    auto *object = e.object<win32emu::WindowObject>(window);
    if (!object || object->owner != std::this_thread::get_id()) {
        SetLastError(win32emu::ErrorInvalidWindowHandle);
        return FALSE;
    }
    LRESULT result = 0;
    // Sent while the window is still in the table, so the procedure can use its handle. The lock
    // is released meanwhile, which is why the window is then erased by handle and not through the
    // pointer found above.
    callProcedure(lock, window, WM_DESTROY, 0, 0, result);
    e.objects.erase(window);
    // Senders waiting for this window go on.
    for (auto &[thread, queue] : e.queues)
        for (auto &sent : queue.sent)
            if (sent->window == window)
                sent->done = true;
    // Wakes senders in notifyWindows. Their messages stay in the queue, and GetMessageW later
    // drops those marked done without calling anything.
    e.cv.notify_all();
    return TRUE;
}

LRESULT DefWindowProcW(HWND, UINT, WPARAM, LPARAM) { return 0; }

BOOL GetMessageW(MSG *message, HWND window, UINT first, UINT last)
{
    auto &e = emu();
    Lock lock(e.mutex);
    e.record("GetMessageW()");
    // Only the unfiltered form is supported. The error value is -1, which a loop testing merely
    // for nonzero would take for a message.
    if (!message || window || first || last) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    for (;;) {
        // Looked up again on each turn, because the lock is given up while a procedure runs and
        // while the thread sleeps.
        win32emu::ThreadQueue &queue = e.queues[std::this_thread::get_id()];
        // Sent messages go first, then posted ones, then the quit flag. With one of each waiting,
        // this call runs the procedure for the sent message and returns the posted one, and the
        // next call returns FALSE.
        if (!queue.sent.empty()) {
            std::shared_ptr<win32emu::SentMessage> sent = queue.sent.front();
            // Removed before the procedure runs, so a GetMessageW called from inside it cannot
            // take the same message again.
            queue.sent.pop_front();
            LRESULT result = 0;
            // Already done means that the window was destroyed while the message waited; its
            // sender may have returned and freed the data behind lParam.
            if (!sent->done)
                callProcedure(lock, sent->window, sent->message, sent->wParam, sent->lParam, result);
            // Set only after the procedure has returned, since the sender keeps the broadcast
            // buffer alive just until then.
            sent->done = true;
            e.cv.notify_all();
            continue;
        }
        if (!queue.posted.empty()) {
            *message = queue.posted.front();
            queue.posted.pop_front();
            return TRUE;
        }
        if (queue.quit) {
            // Cleared so that one PostQuitMessage ends one loop and the thread can run another
            // later.
            queue.quit = false;
            *message = MSG{};
            return FALSE;
        }
        // Not counted as blocked: waitUntilBlocked is for the waits on events.
        e.cv.wait(lock);
    }
}

LRESULT DispatchMessageW(const MSG *message)
{
    auto &e = emu();
    Lock lock(e.mutex);
    e.record("DispatchMessageW()");
    // Stays 0 when there is no message or its window no longer exists.
    LRESULT result = 0;
    if (message)
        callProcedure(lock, message->hwnd, message->message, message->wParam, message->lParam, result);
    return result;
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto &e = emu();
    Lock lock(e.mutex);
    e.record("PostMessageW(" + win32emu::hex(message) + ")");
    if (e.failWin32("PostMessageW"))
        return FALSE;
    auto *object = e.object<win32emu::WindowObject>(window);
    if (!object) {
        SetLastError(win32emu::ErrorInvalidWindowHandle);
        return FALSE;
    }
    // The message goes to the queue of the window's owner, not of the caller. The queue is created
    // here if that thread has none yet.
    e.queues[object->owner].posted.push_back(MSG{window, message, wParam, lParam, 0, {0, 0}});
    // All threads share one condition variable, so all are woken and each checks its own queue
    // again.
    e.cv.notify_all();
    return TRUE;
}

void PostQuitMessage(int)
{
    auto &e = emu();
    Lock lock(e.mutex);
    e.record("PostQuitMessage()");
    // The flag belongs to the calling thread, so this must be called on the thread whose loop is
    // to end, for example from its window procedure.
    e.queues[std::this_thread::get_id()].quit = true;
    e.cv.notify_all();
}

HDEVNOTIFY RegisterDeviceNotificationW(HANDLE recipient, void *filter, DWORD flags)
{
    auto &e = emu();
    Lock lock(e.mutex);
    e.record("RegisterDeviceNotificationW(" + win32emu::hex(flags) + ")");
    if (e.failWin32("RegisterDeviceNotificationW"))
        return nullptr;
    const auto *broadcast = static_cast<const DEV_BROADCAST_DEVICEINTERFACE_W *>(filter);
    if (flags != DEVICE_NOTIFY_WINDOW_HANDLE || !e.object<win32emu::WindowObject>(recipient)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // A larger size is accepted, because the structure ends in a name of variable length.
    if (!broadcast || broadcast->dbcc_size < sizeof(DEV_BROADCAST_DEVICEINTERFACE_W) ||
        broadcast->dbcc_devicetype != DBT_DEVTYP_DEVICEINTERFACE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto registration = std::make_unique<win32emu::WindowRegistration>();
    // The handle is kept, not the object: notifyWindows looks the window up each time and passes
    // over a registration whose window is gone.
    registration->window = static_cast<HWND>(recipient);
    registration->interfaceClass = broadcast->dbcc_classguid;
    return e.add(std::move(registration));
}

BOOL UnregisterDeviceNotification(HDEVNOTIFY notification)
{
    auto &e = emu();
    Lock lock(e.mutex);
    e.record("UnregisterDeviceNotification()");
    if (!e.object<win32emu::WindowRegistration>(notification)) {
        ++e.badReleases;
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    e.objects.erase(notification);
    return TRUE;
}

namespace win32emu {

// Must be called without the mutex, and not from a thread that owns a registered window: it
// returns only when every message sent is done, and such a thread would wait for itself.
void notifyWindows(bool arrived, const std::u16string &path)
{
    auto &e = emu();
    // The broadcast as the system lays it out: the name after the class.
    const std::size_t offset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name);
    const std::size_t size = offset + (path.size() + 1) * sizeof(WCHAR);
    // Whole 64-bit units keep the structure aligned, and the zeros supply the name's terminating
    // null. A size of 50 bytes gives (50 + 7) / 8 = 7 units, or 56 bytes.
    std::vector<uint64_t> buffer((size + 7) / 8, 0);
    auto *broadcast = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W *>(buffer.data());
    broadcast->dbcc_size = DWORD(size);
    broadcast->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    broadcast->dbcc_classguid = hidGuid();
    std::copy(path.begin(), path.end(), broadcast->dbcc_name);

    Lock lock(e.mutex);
    std::vector<std::shared_ptr<SentMessage>> sent;
    for (auto &[handle, object] : e.objects) {
        auto *registration = dynamic_cast<WindowRegistration *>(object.get());
        if (!registration || !sameGuid(registration->interfaceClass, hidGuid()))
            continue;
        auto *window = e.object<WindowObject>(registration->window);
        if (!window)
            continue;
        auto message = std::make_shared<SentMessage>(SentMessage{
            registration->window, WM_DEVICECHANGE, arrived ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE,
            reinterpret_cast<LPARAM>(broadcast)});
        // Queue and sender share the message, so it outlives its removal from the queue and the
        // sender can still read the done flag.
        e.queues[window->owner].sent.push_back(message);
        sent.push_back(message);
    }
    e.cv.notify_all();
    // The order of completion does not matter, as a flag once set stays set. Leaving earlier would
    // free the buffer that lParam points to.
    for (const auto &message : sent)
        e.cv.wait(lock, [&] { return message->done; });
}

} // namespace win32emu

// kernel32: events and the wait for them.

#include "emulation/EmulatedTree.h"

#include <chrono>

using win32emu::Emulation;
using win32emu::emu;
using win32emu::Lock;

// Events are objects in the emulation's shared table, and one mutex guards them together with the
// call log and the injected faults. A call is logged before a fault can end it, so failed calls
// show in the log too. A wait first runs the test's hook, then scans the events by index and, if
// none is signaled, sleeps on the condition variable that the whole emulation shares.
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
    // The hook is copied under the lock and called without it, because it may call back into the
    // emulation, whose mutex is not recursive.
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
    // Faults are looked up after the hook, so the hook can still inject one for this very wait.
    if (e.failWin32("WaitForMultipleObjects"))
        return WAIT_FAILED;
    DWORD forced = 0;
    // A forced result is returned before the handles are looked at, so no auto-reset event is
    // consumed.
    if (e.fault(win32emu::ForcedWaitResult, forced))
        return forced;
    std::vector<win32emu::EventObject *> events;
    if (!e.waitableEvents(count, handles, events))
        return WAIT_FAILED;
    // Fixed once, so wakeups meant for others do not lengthen the wait. With INFINITE it goes
    // unused.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        // The lowest signaled index wins and only that event is reset: with events 0 and 2
        // signaled, the wait returns WAIT_OBJECT_0 and event 2 stays signaled.
        for (DWORD i = 0; i < count; ++i) {
            if (events[i]->signaled) {
                if (!events[i]->manual)
                    events[i]->signaled = false;
                return WAIT_OBJECT_0 + i;
            }
        }
        if (milliseconds == INFINITE) {
            // Raised under the lock, which only the wait below gives up, so waitUntilBlocked
            // cannot see the count before this thread sleeps.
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

#pragma once

#include "launcher/PlatformHandle.h"

#include <cstdint>
#include <initializer_list>

namespace TavloNative {

// The handles and ids of a process started by NativeWrapper::Win32CreateProcess.
// Owns the two handles: Dispose() closes them, and so does the destructor
// (the host's finalizer) when Dispose was not called; a successful start into
// a record that still holds handles closes them first. Default: every member
// absent or 0.
//
// Away from Windows hProcess is a process descriptor (pidfd), hThread stays
// absent and both ids are the process id; closing the descriptor releases the
// process as CloseHandle does on Windows (it is reaped when it ends), so the
// exit status is read while the record holds it.
class ProcessInfo
{
public:
    ProcessInfo() = default;
    ProcessInfo(const ProcessInfo &) = delete;
    ProcessInfo &operator=(const ProcessInfo &) = delete;
    ~ProcessInfo() { CloseHandles(); }

    // Closes hProcess, then hThread, when present, and makes them absent.
    // Idempotent; the ids stay.
    void Dispose() { CloseHandles(); }

    PlatformHandle hProcess;
    PlatformHandle hThread;
    uint32_t dwProcessId = 0;
    uint32_t dwThreadId = 0;

private:
    void CloseHandles();
    // The platform's CloseHandle (close() elsewhere); the result is ignored.
    static void closeHandle(const PlatformHandle &handle);
};

inline void ProcessInfo::CloseHandles()
{
    for (PlatformHandle *h : {&hProcess, &hThread}) {
        if (h->HasValue()) {
            closeHandle(*h);
            *h = PlatformHandle();
        }
    }
}

} // namespace TavloNative

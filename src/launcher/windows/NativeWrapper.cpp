#include "launcher/NativeWrapper.h"

#include "native/Util.h"

#include <windows.h>

#include <string>

namespace TavloNative {

namespace {

// Null for an absent string, else its zero-terminated copy.
wchar_t *orNull(const HostString &s, std::u16string &copy)
{
    return s.IsNull() ? nullptr : reinterpret_cast<wchar_t *>(&copy[0]);
}

HANDLE handleOf(const PlatformHandle &h)
{
    return h.HasValue() ? static_cast<HANDLE>(h.ToPointer()) : nullptr;
}

} // namespace

uint32_t NativeWrapper::Win32CreateProcess(const HostString &applicationName,
                                           const HostString &commandLine, bool inheritHandles,
                                           uint32_t creationFlags,
                                           const HostString &currentDirectory,
                                           const std::shared_ptr<const StartupInfo> &startupInfo,
                                           const std::shared_ptr<ProcessInfo> &processInfo)
{
    // Private copies: CreateProcessW may write into the command line.
    std::u16string application = Util::sstows(applicationName);
    std::u16string command = Util::sstows(commandLine);
    std::u16string directory = Util::sstows(currentDirectory);
    std::u16string desktop, title;

    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    if (startupInfo) {
        const StartupInfo &s = *startupInfo;
        desktop = Util::sstows(s.lpDesktop);
        title = Util::sstows(s.lpTitle);
        si.lpDesktop = orNull(s.lpDesktop, desktop);
        si.lpTitle = orNull(s.lpTitle, title);
        si.dwX = s.dwX;
        si.dwY = s.dwY;
        si.dwXSize = s.dwXSize;
        si.dwYSize = s.dwYSize;
        si.dwXCountChars = s.dwXCountChars;
        si.dwYCountChars = s.dwYCountChars;
        si.dwFillAttribute = s.dwFillAttribute;
        si.dwFlags = s.dwFlags;
        si.wShowWindow = s.wShowWindow;
        si.hStdInput = handleOf(s.hStdInput);
        si.hStdOutput = handleOf(s.hStdOutput);
        si.hStdError = handleOf(s.hStdError);
    }

    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(orNull(applicationName, application), orNull(commandLine, command),
                        nullptr, nullptr, inheritHandles ? TRUE : FALSE, creationFlags, nullptr,
                        orNull(currentDirectory, directory), &si, &pi))
        return GetLastError();

    if (processInfo) {
        // The record owns what it held before: closed, not lost.
        processInfo->Dispose();
        processInfo->hProcess = PlatformHandle::FromPointer(pi.hProcess);
        processInfo->hThread = PlatformHandle::FromPointer(pi.hThread);
        processInfo->dwProcessId = pi.dwProcessId;
        processInfo->dwThreadId = pi.dwThreadId;
    }
    else {
        // Nobody would ever close them.
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    return 0;
}

} // namespace TavloNative

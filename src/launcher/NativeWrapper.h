#pragma once

#include "launcher/ProcessInfo.h"
#include "launcher/StartupInfo.h"
#include "native/HostString.h"

#include <cstdint>
#include <memory>

namespace TavloNative {

// Starts processes for the host.
class NativeWrapper
{
public:
    // Starts `applicationName` (or the program the command line names when it
    // is absent) with the command line, creation flags, working directory and
    // start-up data given; absent strings and records are passed as null.
    // Answers 0, or the platform's error code of the failure (GetLastError()
    // on Windows, errno elsewhere), in which case processInfo is untouched.
    // On success a present processInfo receives the handles and ids; the
    // library never blocks on the process. Closing the handles releases the
    // process on every platform (away from Windows it is reaped when it
    // ends), and without processInfo they are closed at once.
    //
    // Away from Windows: the command line is split by the Windows rules
    // (CommandLineToArgvW); without applicationName its first word is looked
    // up on PATH; with STARTF_USESTDHANDLES in dwFlags the three handles are
    // file descriptors for 0, 1 and 2 (an absent one becomes /dev/null); only
    // descriptors 0 to 2 pass to the process unless inheritHandles. See
    // docs/host-api.md for the creation flags.
    static uint32_t Win32CreateProcess(const HostString &applicationName,
                                       const HostString &commandLine, bool inheritHandles,
                                       uint32_t creationFlags, const HostString &currentDirectory,
                                       const std::shared_ptr<const StartupInfo> &startupInfo,
                                       const std::shared_ptr<ProcessInfo> &processInfo);
};

} // namespace TavloNative

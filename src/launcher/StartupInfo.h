#pragma once

#include "launcher/PlatformHandle.h"
#include "native/HostString.h"

#include <cstdint>

namespace TavloNative {

// Window and handle start-up data for NativeWrapper::Win32CreateProcess, with
// the platform's member names (STARTUPINFOW). Default: every member absent or
// 0. The handles belong to the caller and are only copied.
class StartupInfo
{
public:
    // dwFlags bit: hStdInput, hStdOutput and hStdError are to be used.
    static constexpr uint32_t STARTF_USESTDHANDLES = 0x00000100;

    HostString lpDesktop;
    HostString lpTitle;
    uint32_t dwX = 0;
    uint32_t dwY = 0;
    uint32_t dwXSize = 0;
    uint32_t dwYSize = 0;
    uint32_t dwXCountChars = 0;
    uint32_t dwYCountChars = 0;
    uint32_t dwFillAttribute = 0;
    uint32_t dwFlags = 0;
    uint16_t wShowWindow = 0;
    PlatformHandle hStdInput;
    PlatformHandle hStdOutput;
    PlatformHandle hStdError;
};

} // namespace TavloNative

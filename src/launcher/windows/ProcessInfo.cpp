#include "launcher/ProcessInfo.h"

#include <windows.h>

namespace TavloNative {

void ProcessInfo::closeHandle(const PlatformHandle &handle)
{
    CloseHandle(handle.ToPointer());
}

} // namespace TavloNative

#include "launcher/ProcessInfo.h"

#include "launcher/linux/ProcessReaper.h"

namespace TavloNative {

// As CloseHandle on Windows: the process is released with its handle.
void ProcessInfo::closeHandle(const PlatformHandle &handle)
{
    ProcessReaper::release(handle.ToDescriptor());
}

} // namespace TavloNative

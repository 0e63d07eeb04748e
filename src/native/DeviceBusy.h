#pragma once

#include <stdexcept>
#include <string>

namespace TavloNative {

// A device operation that cannot run now without waiting for itself: a write
// to the device that the calling thread's own operation holds (from inside
// that operation's callback), or a wait that would close a cycle of threads
// waiting for each other's devices. Answered at once, never by waiting.
class DeviceBusy : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace TavloNative

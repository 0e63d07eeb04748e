#pragma once

#include <cstdint>

namespace TavloNative {

// The host's wrapped native handle (IntPtr), possibly absent. On Windows the
// value is a HANDLE; elsewhere a file descriptor (so 0, standard input, is a
// present handle). The value round-trips unchanged.
class PlatformHandle
{
public:
    // Absent.
    PlatformHandle() = default;
    explicit PlatformHandle(std::intptr_t value) : value_(value), present_(true) {}

    static PlatformHandle FromPointer(void *pointer)
    {
        return PlatformHandle(reinterpret_cast<std::intptr_t>(pointer));
    }
    static PlatformHandle FromDescriptor(int fd) { return PlatformHandle(fd); }

    bool HasValue() const { return present_; }
    explicit operator bool() const { return present_; }
    // The raw value; 0 when absent.
    std::intptr_t Value() const { return value_; }
    void *ToPointer() const { return reinterpret_cast<void *>(value_); }
    int ToDescriptor() const { return static_cast<int>(value_); }

    bool operator==(const PlatformHandle &o) const
    {
        return present_ == o.present_ && value_ == o.value_;
    }
    bool operator!=(const PlatformHandle &o) const { return !(*this == o); }

private:
    std::intptr_t value_ = 0;
    bool present_ = false;
};

} // namespace TavloNative

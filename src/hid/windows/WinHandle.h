/*
 * Move-only owner of a kernel handle: moving hands over the duty to close and leaves the source
 * empty, so that one object at a time closes the handle.
 */
#pragma once

#include "misc/windows/Win32Api.h"

namespace HID {

// Owns one kernel handle (file or event) and closes it. Null and
// INVALID_HANDLE_VALUE both mean "no handle".
class WinHandle
{
public:
    WinHandle() = default;
    explicit WinHandle(HANDLE handle) : _handle(handle) {}
    WinHandle(WinHandle &&other) noexcept : _handle(other.release()) {}
    WinHandle &operator=(WinHandle &&other) noexcept
    {
        // Without this check a self-move would close the handle it is meant to keep.
        if (this != &other) {
            reset();
            _handle = other.release();
        }
        return *this;
    }
    WinHandle(const WinHandle &) = delete;
    WinHandle &operator=(const WinHandle &) = delete;
    ~WinHandle() { reset(); }

    HANDLE get() const { return _handle; }
    bool valid() const { return _handle != nullptr && _handle != INVALID_HANDLE_VALUE; }

    HANDLE release()
    {
        HANDLE handle = _handle;
        // Emptied so that the destructor no longer closes what the caller now owns.
        _handle = INVALID_HANDLE_VALUE;
        return handle;
    }
    void reset()
    {
        if (valid())
            CloseHandle(_handle);
        _handle = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE _handle = INVALID_HANDLE_VALUE;
};

} // namespace HID

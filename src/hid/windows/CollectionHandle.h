#pragma once

#include "misc/windows/Handles.h"

#include <utility>

namespace HID {

// One opened top-level collection: its overlapped file handle and the
// manual-reset event of every read on it. The event is closed before the file.
struct CollectionHandle
{
    windows::KernelHandle file;
    windows::KernelHandle readEvent;

    CollectionHandle(windows::KernelHandle f, windows::KernelHandle event)
        : file(std::move(f)), readEvent(std::move(event))
    {
    }
    CollectionHandle(CollectionHandle &&) noexcept = default;
    CollectionHandle &operator=(CollectionHandle &&other) noexcept
    {
        readEvent = std::move(other.readEvent);
        file = std::move(other.file);
        return *this;
    }
    ~CollectionHandle() { readEvent.reset(); }
};

} // namespace HID

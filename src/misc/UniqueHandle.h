#pragma once

#include <utility>

// Owns one platform handle and closes it exactly once: in reset(), on move
// assignment over it, or with the object. Move-only, like std::unique_ptr,
// for handles that are not pointers to delete.
//
// Traits say what the handle is:
//   using Handle = ...;              the platform's handle type
//   static Handle invalid();         the value held when nothing is owned
//   static bool valid(Handle);       whether a value is a handle to close
//   static void close(Handle);       releases a valid handle
// valid() is separate from invalid() because some platforms have more than
// one "no handle" value (null and INVALID_HANDLE_VALUE; every negative
// descriptor).
template <typename Traits>
class UniqueHandle
{
public:
    using Handle = typename Traits::Handle;

    UniqueHandle() noexcept = default;
    explicit UniqueHandle(Handle handle) noexcept : _handle(handle) {}
    UniqueHandle(UniqueHandle &&other) noexcept : _handle(other.release()) {}
    UniqueHandle &operator=(UniqueHandle &&other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle &) = delete;
    UniqueHandle &operator=(const UniqueHandle &) = delete;
    ~UniqueHandle() { reset(); }

    Handle get() const noexcept { return _handle; }
    explicit operator bool() const noexcept { return Traits::valid(_handle); }

    // Hands the handle over to the caller, who closes it from now on.
    Handle release() noexcept { return std::exchange(_handle, Traits::invalid()); }

    // Closes the owned handle, if any, and owns `handle` instead.
    void reset(Handle handle = Traits::invalid()) noexcept
    {
        const Handle old = std::exchange(_handle, handle);
        if (Traits::valid(old))
            Traits::close(old);
    }

private:
    Handle _handle = Traits::invalid();
};

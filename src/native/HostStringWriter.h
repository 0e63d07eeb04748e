#pragma once

#include "native/HostString.h"

#include <cstddef>

namespace TavloNative {

// Builds a HostString by writing its units straight into the string's one
// allocation: a conversion that knows how many units it makes costs no
// buffer of its own. Internal to the library.
class HostStringWriter
{
public:
    // Room for `capacity` units (the zero unit after them is kept apart).
    explicit HostStringWriter(std::size_t capacity);
    ~HostStringWriter();
    HostStringWriter(const HostStringWriter &) = delete;
    HostStringWriter &operator=(const HostStringWriter &) = delete;

    // Where the units go; null for a capacity of 0.
    char16_t *units() const { return units_; }
    std::size_t capacity() const { return capacity_; }
    // The present string of the first `length` units written (at most the
    // capacity). The writer holds nothing afterwards.
    HostString take(std::size_t length);

private:
    HostString::Block *block_;
    char16_t *units_;
    std::size_t capacity_;
};

} // namespace TavloNative

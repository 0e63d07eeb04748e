#pragma once

#include "misc/windows/Handles.h"

#include <cstddef>
#include <cstdint>

namespace HID {

// A collection's preparsed data (HidD_GetPreparsedData) with its size from
// the class driver, freed with the object. `event` is a manual-reset event
// that no I/O of the handle uses meanwhile.
class PreparsedDataHandle
{
public:
    PreparsedDataHandle(HANDLE file, HANDLE event);
    PreparsedDataHandle(const PreparsedDataHandle &) = delete;
    PreparsedDataHandle &operator=(const PreparsedDataHandle &) = delete;

    const uint8_t *data() const { return reinterpret_cast<const uint8_t *>(_data.get()); }
    std::size_t size() const { return _size; }

private:
    windows::HidPreparsedData _data;
    std::size_t _size = 0;
};

} // namespace HID

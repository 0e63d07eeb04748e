#pragma once

#include <cstdint>
#include <exception>
#include <vector>

namespace HIDPP20 {

// An error message from a HID++ 2.0 device: its code and the extra data the
// device sent with it (possibly empty).
class Error : public std::exception
{
public:
    enum ErrorCode : uint8_t
    {
        NoError = 0,
        Unknown = 1,
        InvalidArgument = 2,
        OutOfRange = 3,
        HardwareError = 4,
        VendorInternal = 5,
        InvalidFeatureIndex = 6,
        InvalidFunctionID = 7,
        Busy = 8,
        Unsupported = 9,
        UnknownDevice = 10,
    };

    explicit Error(uint8_t errorCode, std::vector<uint8_t> data = {});

    const char *what() const noexcept override;
    uint8_t errorCode() const { return _error_code; }
    const std::vector<uint8_t> &data() const { return _data; }

private:
    uint8_t _error_code;
    std::vector<uint8_t> _data;
};

} // namespace HIDPP20

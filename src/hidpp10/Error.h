#pragma once

#include <cstdint>
#include <exception>

namespace HIDPP10 {

// An error message from a HID++ 1.0 device, carrying its code.
class Error : public std::exception
{
public:
    enum ErrorCode : uint8_t
    {
        Success = 0,
        InvalidSubID = 1, // also the answer of a HID++ 1.0 device to a 2.0 request
        InvalidAddress = 2,
        InvalidValue = 3, // also an empty pairing slot of a receiver
        ConnectFail = 4,
        TooManyDevices = 5,
        AlreadyExists = 6,
        Busy = 7,
        UnknownDevice = 8,
        ResourceError = 9,
        RequestUnavailable = 10,
        InvalidParamValue = 11,
        WrongPINCode = 12,
    };

    explicit Error(uint8_t errorCode);

    const char *what() const noexcept override;
    uint8_t errorCode() const { return _error_code; }

private:
    uint8_t _error_code;
};

} // namespace HIDPP10

/*
 * Turns the code byte of a HID++ 1.0 error message into a fixed English text for whoever catches
 * the exception.
 */
#include "hidpp10/Error.h"

namespace HIDPP10 {

Error::Error(uint8_t errorCode) : _error_code(errorCode) {}

// Returns string literals only, so nothing is allocated and the pointer stays valid after the
// exception is gone.
const char *Error::what() const noexcept
{
    switch (_error_code) {
    case Success:
        return "Success";
    case InvalidSubID:
        return "Invalid sub ID";
    case InvalidAddress:
        return "Invalid address";
    case InvalidValue:
        return "Invalid value";
    case ConnectFail:
        return "Connect fail";
    case TooManyDevices:
        return "Too many devices";
    case AlreadyExists:
        return "Already exists";
    case Busy:
        return "Busy";
    case UnknownDevice:
        return "Unknown device";
    case ResourceError:
        return "Resource error";
    case RequestUnavailable:
        return "Request unavailable";
    case InvalidParamValue:
        return "Invalid param value";
    case WrongPINCode:
        return "Wrong PIN code";
    }
    // Reached for a code without an enumerator, such as 13, since the constructor accepts every
    // byte.
    return "Unknown error code";
}

} // namespace HIDPP10

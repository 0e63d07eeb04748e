/*
 * Carries a HID++ 2.0 error code with its extra data and gives the code a readable text.
 */
#include "hidpp20/Error.h"

#include <utility>

namespace HIDPP20 {

// Takes the data by value and moves it, so a temporary is not copied.
Error::Error(uint8_t errorCode, std::vector<uint8_t> data)
    : _error_code(errorCode), _data(std::move(data))
{
}

const char *Error::what() const noexcept
{
    switch (_error_code) {
    case NoError:
        return "No error";
    case Unknown:
        return "Unknown";
    case InvalidArgument:
        return "Invalid argument";
    case OutOfRange:
        return "Out of range";
    case HardwareError:
        return "Hardware error";
    case VendorInternal:
        return "Vendor internal";
    case InvalidFeatureIndex:
        return "Invalid feature index";
    case InvalidFunctionID:
        return "Invalid function ID";
    case Busy:
        return "Busy";
    case Unsupported:
        return "Unsupported";
    case UnknownDevice:
        return "Unknown device";
    }
    // Codes above 10 end here; errorCode() still returns the raw number.
    return "Unknown error code";
}

} // namespace HIDPP20

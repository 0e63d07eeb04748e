/*
 * Builds the error text once, so what() merely returns a pointer.
 */
#include "hidpp10/WriteError.h"

namespace HIDPP10 {

WriteError::WriteError(uint8_t errorCode)
    : _error_code(errorCode), _message("Write error: " + std::to_string(errorCode))
{
}

} // namespace HIDPP10

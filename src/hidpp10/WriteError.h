#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace HIDPP10 {

// A data packet the device did not acknowledge.
class WriteError : public std::exception
{
public:
    explicit WriteError(uint8_t errorCode);

    uint8_t errorCode() const { return _error_code; }
    const char *what() const noexcept override { return _message.c_str(); }

private:
    uint8_t _error_code;
    std::string _message;
};

} // namespace HIDPP10

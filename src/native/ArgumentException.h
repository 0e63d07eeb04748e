#pragma once

#include <exception>
#include <string>

namespace TavloNative {

// The host's argument exception: thrown by Dictionary::Add for a key that is
// already present. Derives from std::exception only, so that the host
// boundary's std::runtime_error handlers do not swallow it.
class ArgumentException : public std::exception
{
public:
    explicit ArgumentException(std::string message) : message_(std::move(message)) {}
    const char *what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

} // namespace TavloNative

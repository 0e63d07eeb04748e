#pragma once

#include <exception>
#include <string>

namespace sim {

// A scenario file that cannot be loaded. what() is "FILE:LINE: what is wrong",
// or "FILE: what is wrong" when no line applies (a file that cannot be read).
class ScenarioError : public std::exception
{
public:
    explicit ScenarioError(std::string message) : _message(std::move(message)) {}
    const char *what() const noexcept override { return _message.c_str(); }

private:
    std::string _message;
};

} // namespace sim

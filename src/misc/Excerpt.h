#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Text from outside (a file, a device, a command line) as an error message
// may quote it: short enough that a message built from input stays one
// readable line whatever the input holds.
class Excerpt
{
public:
    // The most bytes of the text a message quotes.
    static constexpr std::size_t Length = 60;

    // At most `length` bytes of the text, cut before a UTF-8 sequence it
    // would split and marked "...(N bytes)" when cut; control characters
    // are written \xNN, so the excerpt never breaks a line.
    static std::string of(std::string_view text, std::size_t length = Length);
    // The same in double quotes.
    static std::string quoted(std::string_view text, std::size_t length = Length);
};

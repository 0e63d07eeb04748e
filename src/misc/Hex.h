#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Hexadecimal numbers as files, kernels and command lines write them. Each
// caller words its own errors; these only say whether the text is a number.
class Hex
{
public:
    // Whether the text starts with "0x" or "0X".
    static bool prefixed(std::string_view text);
    // The value of 1 to 16 hexadecimal digits of either case; nothing else
    // (no prefix, sign or space) is taken.
    static std::optional<uint64_t> parse(std::string_view digits);

    enum class Case
    {
        Lower,
        Upper,
    };
    // Each byte as two digits, separated by spaces ("10 ff 8f"); "" for none.
    static std::string bytes(const std::vector<uint8_t> &bytes, Case digits = Case::Lower);
};

#include "misc/Hex.h"

bool Hex::prefixed(std::string_view text)
{
    return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

std::optional<uint64_t> Hex::parse(std::string_view digits)
{
    // Sixteen digits fill 64 bits exactly, so the loop cannot overflow. "1f" gives 1 * 16 + 15 =
    // 31.
    if (digits.empty() || digits.size() > 16)
        return std::nullopt;
    uint64_t value = 0;
    for (const char c : digits) {
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = unsigned(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = unsigned(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = unsigned(c - 'A' + 10);
        else
            return std::nullopt;
        value = value * 16 + digit;
    }
    return value;
}

std::string Hex::bytes(const std::vector<uint8_t> &bytes, Case digits)
{
    static const char Lower[] = "0123456789abcdef";
    static const char Upper[] = "0123456789ABCDEF";
    const char *set = digits == Case::Upper ? Upper : Lower;
    std::string text;
    text.reserve(bytes.size() * 3);
    for (uint8_t byte : bytes) {
        if (!text.empty())
            text += ' ';
        text += set[byte >> 4];
        text += set[byte & 0x0F];
    }
    return text;
}

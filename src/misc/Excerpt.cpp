#include "misc/Excerpt.h"

#include <cstdio>

namespace {

bool continuationByte(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

} // namespace

std::string Excerpt::of(std::string_view text, std::size_t length)
{
    std::size_t end = text.size();
    if (end > length) {
        end = length;
        while (end > 0 && continuationByte(static_cast<unsigned char>(text[end])))
            --end;
    }
    std::string out;
    out.reserve(end + 24);
    for (std::size_t i = 0; i < end; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    if (end < text.size())
        out += "...(" + std::to_string(text.size()) + " bytes)";
    return out;
}

std::string Excerpt::quoted(std::string_view text, std::size_t length)
{
    return "\"" + of(text, length) + "\"";
}

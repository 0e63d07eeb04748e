#pragma once

// Text that reaches a terminal: device strings (names, products, firmware
// prefixes, paths) and the error lines that quote them are shown with their
// control characters escaped, so that a device cannot move the cursor,
// clear the screen or break a table line. Header-only: every command and the
// tests over them use it. displayWidth() says how many columns such text
// takes, for tables that line up whatever the names hold.

#include "misc/Utf16Codec.h"

#include <cstddef>
#include <cstdio>
#include <string>

// `text` with every C0 control character (U+0000..U+001F, newlines and tabs
// included), DEL and C1 control character (U+0080..U+009F) written as an
// escape: "\x1b", "\x7f", "\u{9b}". Bytes that are no part of valid UTF-8
// are escaped as "\xNN" too (a lone 0x9b is CSI on some terminals). Other
// characters, backslashes included, are kept as they are.
inline std::string terminalText(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    char escape[12];
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        const std::size_t length = Utf16Codec::sequenceAt(text.data() + i, text.size() - i, c);
        if (length == 0 || c < 0x20 || c == 0x7F) {
            // One byte at a time: a control character or no part of UTF-8.
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(text[i]));
            out += escape;
            ++i;
            continue;
        }
        if (c >= 0x80 && c <= 0x9F) {
            std::snprintf(escape, sizeof escape, "\\u{%02x}", unsigned(c));
            out += escape;
        }
        else {
            out.append(text, i, length);
        }
        i += length;
    }
    return out;
}

// The columns a terminal gives the character: 0 for combining marks and
// zero-width characters, 2 for East Asian wide and fullwidth characters
// (and the emoji shown so), 1 for the rest. The ranges are the common
// wcwidth() ones, without the locale that wcwidth() depends on.
inline int displayColumns(char32_t c)
{
    auto in = [c](char32_t first, char32_t last) { return c >= first && c <= last; };
    if (in(0x0300, 0x036F) || in(0x1AB0, 0x1AFF) || in(0x1DC0, 0x1DFF) || in(0x200B, 0x200F) ||
        in(0x20D0, 0x20FF) || in(0xFE00, 0xFE0F) || in(0xFE20, 0xFE2F) || c == 0xFEFF)
        return 0;
    if (in(0x1100, 0x115F) || c == 0x2329 || c == 0x232A || (in(0x2E80, 0xA4CF) && c != 0x303F) ||
        in(0xAC00, 0xD7A3) || in(0xF900, 0xFAFF) || in(0xFE10, 0xFE19) || in(0xFE30, 0xFE6F) ||
        in(0xFF00, 0xFF60) || in(0xFFE0, 0xFFE6) || in(0x1F300, 0x1F64F) || in(0x1F900, 0x1F9FF) ||
        in(0x20000, 0x2FFFD) || in(0x30000, 0x3FFFD))
        return 2;
    return 1;
}

// The columns `text` (UTF-8, as terminalText() leaves it) takes on a
// terminal; a byte that is no part of valid UTF-8 counts one.
inline std::size_t displayWidth(const std::string &text)
{
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        const std::size_t length = Utf16Codec::sequenceAt(text.data() + i, text.size() - i, c);
        if (length == 0) {
            ++width;
            ++i;
            continue;
        }
        width += static_cast<std::size_t>(displayColumns(c));
        i += length;
    }
    return width;
}

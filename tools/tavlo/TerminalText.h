#pragma once

// Text that reaches a terminal: device strings (names, products, firmware
// prefixes, paths) and the error lines that quote them are shown with their
// control characters escaped, so that a device cannot move the cursor,
// clear the screen or break a table line. Header-only: every command and the
// tests over them use it.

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

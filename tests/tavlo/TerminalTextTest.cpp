// terminalText: what of a device string reaches the terminal; displayWidth:
// how many columns it takes there.

#include "HostOutput.h"
#include "TerminalText.h"

#include <gtest/gtest.h>

namespace {

struct Case
{
    const char *what;
    std::string text;
    std::string shown;
};

TEST(TerminalText, EscapesControlCharactersAndKeepsTheRest)
{
    const Case cases[] = {
        {"plain text", "Fjell Mouse M42", "Fjell Mouse M42"},
        {"empty", "", ""},
        {"line breaks", "a\nb\rc", "a\\x0ab\\x0dc"},
        {"tab, vertical tab, form feed", "a\tb\vc\fd", "a\\x09b\\x0bc\\x0cd"},
        {"escape sequence", "\x1b[2J\x1b]0;title\a", "\\x1b[2J\\x1b]0;title\\x07"},
        {"NUL and DEL", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
        {"C1 CSI and NEL in UTF-8", "a\xc2\x9b" "31m\xc2\x85", "a\\u{9b}31m\\u{85}"},
        {"first and last C1", "\xc2\x80\xc2\x9f", "\\u{80}\\u{9f}"},
        {"no-break space and accents", "\xc2\xa0" "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xa7",
         "\xc2\xa0" "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xa7"},
        {"lone C1 byte", "a\x9b" "b", "a\\x9bb"},
        {"cut sequence", "a\xe2\x82", "a\\xe2\\x82"},
        {"overlong form of a newline", "\xc0\x8a", "\\xc0\\x8a"},
        {"overlong three bytes", "\xe0\x80\x8a", "\\xe0\\x80\\x8a"},
        {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"Latin-1 byte", "Caf\xe9", "Caf\\xe9"},
        {"backslashes are kept", "\\\\?\\hid#vid_1209", "\\\\?\\hid#vid_1209"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(terminalText(c.text), c.shown) << c.what;
}

TEST(TerminalText, DisplayWidthCountsColumnsNotBytes)
{
    struct Width
    {
        const char *what;
        std::string text;
        std::size_t columns;
    };
    // The accented text takes 13 columns for its 15 bytes. A combining accent adds nothing to its
    // letter, wide characters count two, and an invalid byte counts one.
    const Width cases[] = {
        {"ASCII", "Fjell Mouse M42", 15},
        {"accented letters", "Fjell R\xc3\xb8" "d \xc3\x86" "rt", 13},
        {"combining accent", "e\xcc\x81", 1},
        {"wide CJK", "\xe9\xbc\xa0\xe6\xa0\x87", 4},
        {"Hangul", "\xea\xb0\x80", 2},
        {"fullwidth letter", "\xef\xbc\xa1", 2},
        {"emoji", "\xf0\x9f\x8e\xa7", 2},
        {"invalid byte", "a\xff", 2},
    };
    for (const Width &c : cases)
        EXPECT_EQ(displayWidth(c.text), c.columns) << c.what;
}

// Every column starts at the same terminal column, whatever the cells before
// it hold.
TEST(TerminalText, TableColumnsLineUpByDisplayWidth)
{
    testing::internal::CaptureStdout();
    // The widest name takes 9 columns, so with a gap of two the second column starts after 11. The
    // name of two wide characters fills 4 columns and gets 7 spaces, although it has 6 bytes. The
    // last column is not padded.
    printTable({{"NAME", "INDEX"}, {"Fjell R\xc3\xb8" "d", "01"}, {"\xe9\xbc\xa0\xe6\xa0\x87", "02"}, {"Plain", "FF"}});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "NAME       INDEX\n"
                                                      "Fjell R\xc3\xb8" "d  01\n"
                                                      "\xe9\xbc\xa0\xe6\xa0\x87" "       02\n"
                                                      "Plain      FF\n");
}

} // namespace

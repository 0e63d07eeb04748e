/*
 * Checks conversions between byte strings in a numbered code page and UTF-16 HostString values, in
 * both directions. Two tables drive the parameterized suites: each row becomes a test of its own
 * that runs the suite's expectations on that row. The plain tests take what the tables leave out,
 * such as null input, byte arrays, the length and size arguments of CodePage::toWide and the way
 * copies of a HostString share one buffer. The two long constants hold the same text in UTF-8 and
 * UTF-16, and serve both the decode table and the thread test.
 */
#include "native/ArgumentException.h"
#include "native/CodePage.h"
#include "native/NullReferenceException.h"
#include "native/Util.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace TavloNative;

namespace {

struct DecodeCase
{
    int codePage;
    // A row's bytes also go through c_str(), so a zero byte inside them would end the input there.
    std::string bytes;
    std::u16string text;
};

class Decode : public ::testing::TestWithParam<DecodeCase>
{
};

TEST_P(Decode, ctossAndStoss)
{
    const DecodeCase &c = GetParam();
    EXPECT_EQ(Util::ctoss(c.bytes.c_str(), c.codePage), HostString(c.text));
    EXPECT_EQ(Util::stoss(c.bytes, c.codePage), HostString(c.text));
    // Code page 0 acts as UTF-8 in this table, like 65001, so FromUtf8 must agree. A row with an
    // embedded zero would not fit here: FromUtf8 decodes past it, while stoss stops.
    if (c.codePage == 0 || c.codePage == 65001) {
        EXPECT_EQ(HostString::FromUtf8(c.bytes), HostString(c.text));
    }
}

// Long enough that no string type keeps it inline, with multi-unit characters.
const std::string longUtf8 = [] {
    std::string s;
    // Each round adds characters of 1, 2 and 4 bytes, so the string is 100 * 7 = 700 bytes long.
    for (int i = 0; i < 100; ++i)
        s += "a\xC3\xA9\xF0\x9F\x96\xB1";
    return s;
}();
const std::u16string longText = [] {
    // Must repeat the rounds of longUtf8 exactly. Here a round is 1 + 1 + 2 = 4 units, 400 in all.
    std::u16string s;
    for (int i = 0; i < 100; ++i)
        s += u"a\u00e9\U0001F5B1";
    return s;
}();

// The number of U+FFFD matters as much as their presence. A valid start that is cut short, E2 82,
// gives one for the whole fragment; bytes that can't belong to a sequence, as in ED A0 80, give
// one each. Literals such as "a\xFF" "b" are split because the hex escape would otherwise take the
// b as another digit.
INSTANTIATE_TEST_SUITE_P(
    Table, Decode,
    ::testing::Values(
        DecodeCase{0, "Mouse", u"Mouse"},
        DecodeCase{0, "", u""},
        DecodeCase{0, "\xC3\xA9t\xC3\xA9", u"\u00e9t\u00e9"},
        DecodeCase{0, "\xF0\x9F\x96\xB1", u"\U0001F5B1"},
        // Invalid input is replaced, never refused.
        DecodeCase{0, "a\xFF" "b", u"a\uFFFDb"},
        DecodeCase{0, "a\xE2\x82", u"a\uFFFD"},          // cut short
        DecodeCase{0, "\xC0\xAF", u"\uFFFD\uFFFD"},     // overlong
        DecodeCase{0, "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"}, // encoded surrogate
        DecodeCase{0, "a\xF0\x9F\x96", u"a\uFFFD"},       // a pair cut short at the end
        DecodeCase{0, "\xF0\x9F\x96\xB1\xF0", u"\U0001F5B1\uFFFD"},
        DecodeCase{0, "1234567", u"1234567"},           // at the inline buffers' edges
        DecodeCase{0, "12345678", u"12345678"},
        DecodeCase{0, "123456789012345", u"123456789012345"},
        DecodeCase{0, "1234567890123456", u"1234567890123456"},
        DecodeCase{65001, longUtf8, longText},
        DecodeCase{65001, "\xC3\xA9", u"\u00e9"},
        DecodeCase{1252, "caf\xE9 \x80", u"caf\u00e9 \u20ac"},
        DecodeCase{1251, "\xCF\xF0\xE8", u"\u041f\u0440\u0438"},
        DecodeCase{932, "\x82\xA0", u"\u3042"},
        DecodeCase{932, "\x82\xA0x\xFF" "b", u"\u3042x\uFFFDb"},
        DecodeCase{932, "a\x82", u"a\uFFFD"}, // cut short
        DecodeCase{28605, "\xA4", u"\u20ac"},
        DecodeCase{1252, std::string(300, '\xE9'), std::u16string(300, u'\u00e9')},
        // Encodings with shift states end before the terminator.
        DecodeCase{65000, "+AOk-", u"\u00e9"},
        DecodeCase{65000, "a+AAA-b", u"a"}, // a decoded zero ends the string
        DecodeCase{50220, "\x1B$B$\"\x1B(B", u"\u3042"},
        // The system's OEM, Macintosh and thread code pages.
        DecodeCase{1, "\xC3\xA9", u"\u00e9"},
        DecodeCase{3, "\xC3\xA9", u"\u00e9"},
        DecodeCase{2, "\x8E", u"\u00e9"},
        // A code page that does not exist converts nothing.
        DecodeCase{12345, "abc", u""}));

struct EncodeCase
{
    int codePage;
    std::u16string text;
    std::string bytes;
};

class Encode : public ::testing::TestWithParam<EncodeCase>
{
};

TEST_P(Encode, sstos)
{
    const EncodeCase &c = GetParam();
    EXPECT_EQ(Util::sstos(HostString(c.text), c.codePage), c.bytes);
}

// What can't be encoded is replaced too: by EF BF BD, which is U+FFFD, in UTF-8, and by a question
// mark in 1252. The row with a zero gives its length of 3 explicitly, and the zero must come
// through, unlike in decoding.
INSTANTIATE_TEST_SUITE_P(
    Table, Encode,
    ::testing::Values(
        EncodeCase{0, u"Mouse", "Mouse"},
        EncodeCase{0, u"\u00e9t\u00e9", "\xC3\xA9t\xC3\xA9"},
        EncodeCase{0, u"\U0001F5B1", "\xF0\x9F\x96\xB1"},
        EncodeCase{0, std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
        EncodeCase{0, u"a\xD800" u"b", "a\xEF\xBF\xBD" "b"}, // lone surrogate
        EncodeCase{1252, u"caf\u00e9 \u20ac", "caf\xE9 \x80"},
        EncodeCase{1252, u"a\u3042b", "a?b"}, // not in the code page
        EncodeCase{1252, u"\U0001F5B1x", "??x"}, // one per unit of a pair
        EncodeCase{932, u"\u3042", "\x82\xA0"},
        EncodeCase{65000, u"\u00e9", "+AOk-"},
        EncodeCase{1, u"\u00e9", "\xC3\xA9"},
        EncodeCase{12345, u"abc", ""}));

TEST(Conversion, AbsentAndNull)
{
    EXPECT_EQ(Util::ctoss(nullptr, 0), HostString(u""));
    // A null pointer decodes to a present, empty string, not to an absent one.
    EXPECT_FALSE(Util::ctoss(nullptr, 0).IsNull());
    EXPECT_EQ(Util::wctoss(nullptr), HostString(u""));
    EXPECT_EQ(Util::sstos(HostString(), 0), "");
    EXPECT_EQ(Util::sstos(HostString(u""), 0), "");
    EXPECT_EQ(Util::sstows(HostString()), u"");
}

TEST(Conversion, StopsAtTheFirstZero)
{
    // The explicit length of 5 keeps CD in the input. Without it std::string would itself stop at
    // the zero and the check would prove nothing.
    EXPECT_EQ(Util::stoss(std::string("AB\0CD", 5), 0), HostString(u"AB"));
    EXPECT_EQ(Util::wstoss(std::u16string(u"AB\0CD", 5)), HostString(u"AB"));
    EXPECT_EQ(Util::wctoss(u"xy"), HostString(u"xy"));
    // sstows keeps every unit.
    EXPECT_EQ(Util::sstows(HostString(std::u16string(u"A\0B", 3))), std::u16string(u"A\0B", 3));
}

TEST(Conversion, Bytes)
{
    const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    ByteArray a = Util::BytePtrToByteArray(bytes, 6);
    ASSERT_TRUE(a);
    EXPECT_EQ(*a, std::vector<uint8_t>(bytes, bytes + 6));
    ByteArray empty = Util::BytePtrToByteArray(nullptr, 0);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    EXPECT_THROW(Util::BytePtrToByteArray(bytes, -1), ArgumentException);

    // The target starts longer than the source, 10 bytes against 3, so a copy that failed to
    // shrink it would leave 0xEE bytes behind.
    std::vector<uint8_t> v(10, 0xEE);
    Util::ByteArrayToByteVector(v, std::make_shared<std::vector<uint8_t>>(std::vector<uint8_t>{7, 8, 9}));
    EXPECT_EQ(v, (std::vector<uint8_t>{7, 8, 9}));
    EXPECT_THROW(Util::ByteArrayToByteVector(v, nullptr), NullReferenceException);
}

// The converter's contract, which the conversions above build on: a size
// query, an output too small, a length without the terminator.
TEST(Conversion, CodePageToWide)
{
    for (int codePage : {65001, 1252}) {
        SCOPED_TRACE(codePage);
        // With length -1 the terminator is counted. The input has 5 bytes: UTF-8 joins the last
        // two into one character, 4 + 1 = 5, while 1252 decodes each byte alone, 5 + 1 = 6.
        EXPECT_EQ(CodePage::toWide(codePage, "caf\xC3\xA9", -1, nullptr, 0), codePage == 65001 ? 5 : 6);
        char16_t out[8] = {};
        EXPECT_EQ(CodePage::toWide(codePage, "abc", -1, out, 3), 0);
        EXPECT_EQ(CodePage::toWide(codePage, "abc", -1, out, 4), 4);
        EXPECT_EQ(std::u16string(out, 4), std::u16string(u"abc\0", 4));
        // The filler shows where writing stops: with length 2 the third unit must still be x, so
        // no terminator was added.
        std::fill(out, out + 8, u'x');
        EXPECT_EQ(CodePage::toWide(codePage, "abcd", 2, out, 8), 2);
        EXPECT_EQ(std::u16string(out, 3), u"abx");
        EXPECT_EQ(CodePage::toWide(codePage, "abc", 0, out, 8), 0);
        EXPECT_EQ(CodePage::toWide(codePage, nullptr, -1, out, 8), 0);
    }
}

TEST(HostString, CopiesShareTheirUnits)
{
    const std::u16string units(u"A\0B", 3);
    HostString s(units);
    EXPECT_EQ(s.Length(), 3u);
    EXPECT_EQ(s.Units(), units);
    EXPECT_EQ(s.Data()[3], u'\0');
    // Comparison covers the full length, so units after an embedded zero count.
    EXPECT_NE(s, HostString(u"A"));
    EXPECT_NE(s, HostString(std::u16string(u"A\0C", 3)));

    HostString copy = s;
    // Equal pointers, not just equal text, prove that the copy shares the buffer.
    EXPECT_EQ(copy.Data(), s.Data());
    HostString moved = std::move(copy);
    EXPECT_TRUE(copy.IsNull());
    EXPECT_EQ(moved.Data(), s.Data());
    copy = moved;
    // Self-assignment must not release the units it is about to keep.
    copy = copy;
    moved = HostString();
    EXPECT_EQ(copy.Data(), s.Data());
    EXPECT_EQ(copy, s);
    s = std::move(copy);
    EXPECT_EQ(s.Units(), units);

    // Empty strings are present, and equal whatever made them.
    for (const HostString &empty : {HostString(u""), HostString(std::u16string()), HostString(u"", 0),
                                    HostString(static_cast<const char16_t *>(nullptr)),
                                    HostString::FromUtf8("")}) {
        EXPECT_FALSE(empty.IsNull());
        EXPECT_EQ(empty.Length(), 0u);
        EXPECT_EQ(*empty.Data(), u'\0');
        EXPECT_EQ(empty, HostString(u""));
        EXPECT_NE(empty, HostString());
    }
    // Even an absent string gives a readable terminator, so Data() can be dereferenced without a
    // null check.
    EXPECT_EQ(*HostString().Data(), u'\0');
    EXPECT_TRUE(HostString().Units().empty());
}

// Threads copy and drop copies of one string at once: the count of its
// copies must stay exact (the sanitizer builds see it when it is not).
TEST(HostStringThreads, CopiesAndDropsCopiesAtOnce)
{
    const HostString shared = HostString::FromUtf8(longUtf8);
    const HostString empty(u"");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            std::vector<HostString> copies;
            for (int round = 0; round < 20; ++round) {
                // Each thread makes 200 copies a round and drops them together, so the counts rise
                // and fall in all four threads at once.
                for (int i = 0; i < 100; ++i) {
                    copies.push_back(shared);
                    copies.push_back(empty);
                }
                copies.clear();
            }
        });
    for (std::thread &t : threads)
        t.join();
    // A count that reached zero too early would have released the units still read here.
    EXPECT_EQ(shared, HostString(longText));
    EXPECT_EQ(shared.ToUtf8(), longUtf8);
}

TEST(HostString, Utf8RoundTripAndAbsence)
{
    HostString s = HostString::FromUtf8("K\xC3\xB6nig \xF0\x9F\x96\xB1");
    // Six characters of one unit each plus a surrogate pair make 8 units, from 11 bytes.
    EXPECT_EQ(s.Length(), 8u);
    EXPECT_EQ(s.ToUtf8(), "K\xC3\xB6nig \xF0\x9F\x96\xB1");
    EXPECT_TRUE(HostString().IsNull());
    EXPECT_TRUE(HostString::IsNullOrEmpty(HostString()));
    EXPECT_TRUE(HostString::IsNullOrEmpty(HostString(u"")));
    EXPECT_NE(HostString(), HostString(u""));
    // Every byte decodes, zeros included.
    EXPECT_EQ(HostString::FromUtf8(std::string("a\0\xFF", 3)), HostString(std::u16string(u"a\0\uFFFD", 3)));
}

} // namespace

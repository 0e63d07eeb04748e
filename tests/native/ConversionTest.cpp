/*
 * Checks the conversions between byte strings in a given code page and UTF-16 HostStrings, and the
 * copies between raw bytes, byte arrays and vectors. Two tables drive the decoding and encoding
 * directions, with malformed input and code pages that do not exist among their rows. Separate
 * tests pin down null against empty, embedded zeros, bad lengths and how length is counted.
 */
#include "native/ArgumentException.h"
#include "native/NullReferenceException.h"
#include "native/Util.h"

#include <gtest/gtest.h>

using namespace TavloNative;

namespace {

struct DecodeCase
{
    int codePage;
    std::string bytes;
    std::u16string text;
};

class Decode : public ::testing::TestWithParam<DecodeCase>
{
};

TEST_P(Decode, ctossAndStoss)
{
    const DecodeCase &c = GetParam();
    // c_str() ends at the first zero byte, so the two calls can agree only because no row contains
    // one.
    EXPECT_EQ(Util::ctoss(c.bytes.c_str(), c.codePage), HostString(c.text));
    EXPECT_EQ(Util::stoss(c.bytes, c.codePage), HostString(c.text));
}

// Code page 0 decodes as UTF-8 here, as do 1 and 3. A sequence cut short gives one replacement
// character for all its bytes, while overlong forms and encoded surrogates give one for each byte.
// Literals are split after a hex escape where the next letter would otherwise be read as another
// hex digit.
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
        DecodeCase{65001, "\xC3\xA9", u"\u00e9"},
        DecodeCase{1252, "caf\xE9 \x80", u"caf\u00e9 \u20ac"},
        DecodeCase{1251, "\xCF\xF0\xE8", u"\u041f\u0440\u0438"},
        DecodeCase{932, "\x82\xA0", u"\u3042"},
        DecodeCase{932, "\x82\xA0x\xFF" "b", u"\u3042x\uFFFDb"},
        DecodeCase{932, "a\x82", u"a\uFFFD"}, // cut short
        DecodeCase{28605, "\xA4", u"\u20ac"},
        // Encodings with shift states end before the terminator.
        DecodeCase{65000, "+AOk-", u"\u00e9"},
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
    // A null pointer becomes an empty string, not a null one.
    EXPECT_EQ(Util::ctoss(nullptr, 0), HostString(u""));
    EXPECT_FALSE(Util::ctoss(nullptr, 0).IsNull());
    EXPECT_EQ(Util::wctoss(nullptr), HostString(u""));
    EXPECT_EQ(Util::sstos(HostString(), 0), "");
    EXPECT_EQ(Util::sstos(HostString(u""), 0), "");
    EXPECT_EQ(Util::sstows(HostString()), u"");
}

TEST(Conversion, StopsAtTheFirstZero)
{
    // The explicit length puts all five characters in the source, so the cut after "AB" is made by
    // stoss.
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
    // A null pointer is accepted with length 0 and still yields an array, not null.
    ByteArray empty = Util::BytePtrToByteArray(nullptr, 0);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    EXPECT_THROW(Util::BytePtrToByteArray(bytes, -1), ArgumentException);

    std::vector<uint8_t> v(10, 0xEE);
    Util::ByteArrayToByteVector(v, std::make_shared<std::vector<uint8_t>>(std::vector<uint8_t>{7, 8, 9}));
    // The old content is replaced, not overwritten in place: ten elements shrink to three and no
    // 0xEE is left.
    EXPECT_EQ(v, (std::vector<uint8_t>{7, 8, 9}));
    EXPECT_THROW(Util::ByteArrayToByteVector(v, nullptr), NullReferenceException);
}

TEST(HostString, Utf8RoundTripAndAbsence)
{
    HostString s = HostString::FromUtf8("K\xC3\xB6nig \xF0\x9F\x96\xB1");
    // Length counts UTF-16 units: five letters, a space and two for the surrogate pair make 8.
    EXPECT_EQ(s.Length(), 8u);
    EXPECT_EQ(s.ToUtf8(), "K\xC3\xB6nig \xF0\x9F\x96\xB1");
    EXPECT_TRUE(HostString().IsNull());
    EXPECT_TRUE(HostString::IsNullOrEmpty(HostString()));
    EXPECT_TRUE(HostString::IsNullOrEmpty(HostString(u"")));
    // Null and empty both pass IsNullOrEmpty, yet they do not compare equal.
    EXPECT_NE(HostString(), HostString(u""));
}

} // namespace

// The Windows code's conversions refuse what is not valid UTF-8 or UTF-16,
// as the standard converters do, instead of passing on a changed path or id.
#include "misc/windows/Utf16.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using windows::WString;

WString wide(const std::u16string &s) { return WString(s.begin(), s.end()); }

TEST(Utf16, ValidTextRoundTrips)
{
    const std::string text = "USB\\VID_1209 \xC3\xA9\xE2\x82\xAC\xF0\x9F\x96\xB1\xF4\x8F\xBF\xBF";
    const WString units = windows::toUtf16(text);
    EXPECT_EQ(units, wide(u"USB\\VID_1209 \u00e9\u20ac\U0001F5B1\U0010FFFF"));
    EXPECT_EQ(windows::toUtf8(units), text);
    EXPECT_EQ(windows::toUtf16(""), WString());
}

TEST(Utf16, MalformedUtf8IsRefused)
{
    for (const char *bad : {"a\xFF", "a\xE2\x82", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80",
                            "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\x80", "\xC3(", "\xF0\x9F\x96"})
        EXPECT_THROW(windows::toUtf16(bad), std::range_error) << bad;
}

TEST(Utf16, LoneSurrogatesAreRefused)
{
    const char16_t high = 0xD83D, low = 0xDDB1;
    for (const std::u16string &bad : {std::u16string(1, high), std::u16string(1, low),
                                      std::u16string({u'a', high, u'b'}), std::u16string({low, high})})
        EXPECT_THROW(windows::toUtf8(wide(bad)), std::range_error);
}

} // namespace

#include "misc/Excerpt.h"

#include <gtest/gtest.h>

TEST(Excerpt, CutsLongTextOnACharacterAndMarksIt)
{
    EXPECT_EQ(Excerpt::of("short"), "short");
    EXPECT_EQ(Excerpt::of(std::string(60, 'a')), std::string(60, 'a'));
    EXPECT_EQ(Excerpt::of(std::string(61, 'a')), std::string(60, 'a') + "...(61 bytes)");
    // "é" is two bytes: a cut inside it keeps neither.
    EXPECT_EQ(Excerpt::of("abc\xC3\xA9z", 4), "abc...(6 bytes)");
    EXPECT_EQ(Excerpt::of("abc\xC3\xA9z", 5), "abc\xC3\xA9...(6 bytes)");
    // Nothing in an excerpt breaks the line it is quoted in.
    EXPECT_EQ(Excerpt::quoted("a\nb\x1b"), "\"a\\x0ab\\x1b\"");
}

/*
 * Checks the strict hex parser against a table of texts, where nullopt means refused, and the
 * separate test for a leading 0x or 0X, which parse() does not accept.
 */
#include "misc/Hex.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

TEST(Hex, ParsesDigitsOfEitherCaseAndNothingElse)
{
    struct Case
    {
        const char *text;
        std::optional<uint64_t> value;
    };
    const Case cases[] = {
        {"0", 0},
        {"120d", 0x120d},
        {"Fe5b", 0xfe5b},
        {"ffffffffffffffff", UINT64_MAX},
        {"0000000000000001", 1},
        {"", std::nullopt},
        {"10000000000000000", std::nullopt}, // 17 digits
        {"0x1", std::nullopt},
        {"+1", std::nullopt},
        {"-1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"g", std::nullopt},
        {"1\n", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Hex::parse(c.text), c.value) << '"' << c.text << '"';
    // The length of 3 keeps the embedded NUL in the string. The literal is split because "\02"
    // would be read as one octal escape.
    EXPECT_EQ(Hex::parse(std::string("1\0" "2", 3)), std::nullopt);
}

TEST(Hex, KnowsTheZeroXPrefix)
{
    EXPECT_TRUE(Hex::prefixed("0x"));
    EXPECT_TRUE(Hex::prefixed("0X1f"));
    EXPECT_FALSE(Hex::prefixed("0"));
    EXPECT_FALSE(Hex::prefixed("x1"));
    EXPECT_FALSE(Hex::prefixed("00x1"));
    EXPECT_FALSE(Hex::prefixed(""));
}

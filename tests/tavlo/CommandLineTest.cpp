/*
 * Checks how a command's argument list is parsed, by building a CommandLine from literal strings
 * and asking it for flags, options and positionals. Those queries tell it which names exist and
 * which take values, so the tests ask for options before positionals. finish() comes last and
 * rejects whatever no query has claimed. Rejected input is compared by its whole message, command
 * name included.
 */
#include "CommandLine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::ElementsAre;

namespace {

// Returns the message of the UsageError `f` throws, or an empty string when it throws none, so
// input accepted by mistake fails the comparison with the expected text.
std::string usageError(const std::function<void()> &f)
{
    try {
        f();
    }
    catch (const UsageError &e) {
        return e.what();
    }
    return "";
}

} // namespace

TEST(CommandLine, TakesFlagsOptionsAndPositionalsInAnyOrder)
{
    // "a.bin" goes to --file, which leaves PATH as positional 0 and "7" as positional 1. A
    // repeated flag is accepted, unlike a repeated single-value option.
    CommandLine args("cmd", {"PATH", "--dump", "--file", "a.bin", "--level=3", "7", "--dump"});
    EXPECT_TRUE(args.flag("--dump"));
    EXPECT_FALSE(args.flag("--watch"));
    EXPECT_EQ(args.option("--file"), "a.bin");
    EXPECT_EQ(args.option("--level"), "3");
    EXPECT_EQ(args.option("--json"), std::nullopt);
    EXPECT_EQ(args.positional(1, "INDEX"), "7");
    EXPECT_EQ(args.positional(0, "PATH"), "PATH");
    EXPECT_NO_THROW(args.finish());
}

TEST(CommandLine, CollectsRepeatedAndMultiValueOptions)
{
    // --pre takes values up to the next option: x and y, then z.
    CommandLine args("cmd", {"--in", "a", "--in=b", "--pre", "x", "y", "--pre", "z", "--", "--in"});
    EXPECT_THAT(args.options("--in"), ElementsAre("a", "b"));
    EXPECT_THAT(args.optionValues("--pre"), ElementsAre("x", "y", "z"));
    EXPECT_THAT(args.positionals(), ElementsAre("--in")); // after "--" nothing is an option
    EXPECT_NO_THROW(args.finish());
}

TEST(CommandLine, ReportsUsageErrorsOnOneLine)
{
    EXPECT_EQ(usageError([] { CommandLine a("hid", {"--bogus"}); a.flag("--dump"); a.finish(); }),
              "hid: unknown option --bogus");
    EXPECT_EQ(usageError([] { CommandLine a("hid", {"extra"}); a.finish(); }),
              "hid: unexpected argument extra");
    // An argument of any length is quoted as an excerpt.
    EXPECT_EQ(usageError([] { CommandLine a("hid", {std::string(100000, 'x')}); a.finish(); }),
              "hid: unexpected argument " + std::string(60, 'x') + "...(100000 bytes)");
    EXPECT_EQ(usageError([] { CommandLine a("hid", {"--file"}); a.option("--file"); }),
              "hid: --file needs a value");
    // An option name is not taken as the value of the option before it.
    EXPECT_EQ(usageError([] { CommandLine a("hid", {"--file", "--dump"}); a.option("--file"); }),
              "hid: --file needs a value");
    EXPECT_EQ(usageError([] { CommandLine a("hid", {"--f", "1", "--f", "2"}); a.option("--f"); }),
              "hid: --f given more than once");
    EXPECT_EQ(usageError([] { CommandLine a("hid", {"--dump=1"}); a.flag("--dump"); }),
              "hid: --dump takes no value");
    EXPECT_EQ(usageError([] { CommandLine a("battery", {"p"}); a.positional(1, "INDEX"); }),
              "battery: missing INDEX");
}

// A negative number is an argument the command rejects as a number, not an
// unknown option.
TEST(CommandLine, NegativeNumbersAreNoOptions)
{
    // "-2" is the value of --level, so "-1" is positional 1.
    CommandLine args("battery", {"PATH", "-1", "--level", "-2", "--dump"});
    EXPECT_TRUE(args.flag("--dump"));
    EXPECT_EQ(args.option("--level"), "-2");
    EXPECT_EQ(args.positional(1, "INDEX"), "-1");
    EXPECT_EQ(args.positional(0, "PATH"), "PATH");
    EXPECT_NO_THROW(args.finish());

    EXPECT_EQ(usageError([] { CommandLine a("hid", {"-x"}); a.finish(); }), "hid: unknown option -x");
    EXPECT_EQ(usageError([] { CommandLine a("hid", {"-"}); a.finish(); }), "hid: unexpected argument -");
}

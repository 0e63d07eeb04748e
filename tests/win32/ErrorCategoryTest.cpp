/*
 * Checks the error category for Windows codes: its name, the message text it takes from the
 * system, the empty message when there is none to give, and how its codes compare.
 */
#include "Win32Fixture.h"
#include "misc/windows/ErrorCategory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ErrorCategory = Win32Test;

TEST_F(ErrorCategory, NamesItselfAndGivesTheSystemTextWithoutItsLineBreak)
{
    EXPECT_STREQ(windows::category().name(), "windows");
    EXPECT_EQ(windows::category().message(5), "Access is denied.");

    std::system_error error(5, windows::category(), "ReadFile");
    EXPECT_STREQ(error.what(), "ReadFile: Access is denied.");
    EXPECT_EQ(error.code().value(), 5);
    EXPECT_EQ(&error.code().category(), &windows::category());
    // The first of several calls: building the system_error asks for the text again.
    EXPECT_EQ(emu().calls("FormatMessageW").front(), "FormatMessageW(1000, 5, 0, 256)");
}

TEST_F(ErrorCategory, CodesWithoutTextGiveAnEmptyMessage)
{
    // No system text, and a text longer than the 256-character buffer.
    EXPECT_EQ(windows::category().message(0x7654321), "");
    EXPECT_EQ(windows::category().message(0x20000001), "");
    EXPECT_STREQ(std::system_error(0x7654321, windows::category(), "SetEvent").what(), "SetEvent: ");
}

TEST_F(ErrorCategory, CodesCompareByValueAndCategory)
{
    std::error_code a(5, windows::category()), b(5, windows::category());
    EXPECT_EQ(a, b);
    // Standard error codes are equal only if the category object is the same too, so an equal
    // value 5 is not enough.
    EXPECT_NE(a, std::error_code(5, std::system_category()));
    EXPECT_NE(a, std::error_code(6, windows::category()));
}

} // namespace

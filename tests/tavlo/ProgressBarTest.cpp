// update-config's progress bar: it fits the terminal it is drawn on.

#include "ProgressBar.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgressBar, FitsTheTerminalWidth)
{
    struct Case
    {
        int columns;
        double percent;
        std::string shown;
    };
    const Case cases[] = {
        {0, 50, "\r[" + std::string(20, '#') + std::string(20, '.') + "]  50 %"},
        {200, 100, "\r[" + std::string(40, '#') + "] 100 %"},
        {30, 50, "\r[" + std::string(10, '#') + std::string(11, '.') + "]  50 %"},
        {14, 0, "\r[.....]   0 %"},
        {13, 50, "\r 50 %"},
        {1, 100, "\r100 %"},
    };
    for (const Case &c : cases) {
        const std::string bar = progressBar(c.percent, c.columns);
        EXPECT_EQ(bar, c.shown) << c.columns << " columns";
        // At 30 columns the line holds 1 + 21 + 7 = 29 characters, so the last column stays free;
        // the leading carriage return takes no column and is subtracted. Below 14 columns no bar
        // is drawn, and at 1 column even "100 %" is too long.
        if (c.columns >= 14) {
            EXPECT_LT(bar.size() - 1, static_cast<std::size_t>(c.columns));
        }
    }
}

} // namespace

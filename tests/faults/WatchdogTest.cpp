// The watchdog that the thread cases run under: a case that hangs fails by
// name and ends the program; one that ends in time goes on as usual.

#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

TEST(WatchdogDeathTest, ACaseThatHangsEndsTheProgramNamingTheCase)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runWithWatchdog("waits for ever", std::chrono::milliseconds(50),
                                [] {
                                    for (;;)
                                        std::this_thread::sleep_for(std::chrono::seconds(1));
                                }),
                ::testing::ExitedWithCode(1),
                "WatchdogDeathTest\\.ACaseThatHangsEndsTheProgramNamingTheCase: the case \"waits for ever\" "
                "is still running after 0\\.05 s");
}

TEST(Watchdog, ACaseThatEndsInTimeKeepsItsResult)
{
    int runs = 0;
    runWithWatchdog("ends at once", std::chrono::seconds(20), [&] { ++runs; });
    EXPECT_EQ(runs, 1);
}

} // namespace

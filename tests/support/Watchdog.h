#pragma once

// A time limit for a case that could otherwise only fail by hanging (a call
// that waits for a lock or a thread that never comes back): past the limit
// the case fails, by name, and the test program ends, instead of the whole
// suite stalling until something outside kills it.
//
//   #include "support/Watchdog.h"
//
//   runWithWatchdog("unsubscribe inside a progress callback", std::chrono::seconds(20), [&] {
//       ...   // EXPECT_ and ASSERT_ as anywhere
//   });
//
// The body runs on the calling thread. When it is still running at the limit,
// the watchdog's thread prints the case's name and the test's to standard
// error and ends the process with exit status 1: a hung thread cannot be
// ended any other way, and nothing after it could run. A table of cases puts
// each case under its own watchdog, or keeps one alive across a loop:
//
//   for (const Case &c : Cases) {
//       Watchdog watchdog(c.name, std::chrono::seconds(20));
//       ...
//   }

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

class Watchdog
{
public:
    Watchdog(std::string name, std::chrono::steady_clock::duration limit)
        : _name(std::move(name)), _test(currentTest()), _limit(limit)
    {
        _thread = std::thread([this] { watch(); });
    }
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

    // The case ended in time.
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _done = true;
        }
        _cv.notify_all();
        _thread.join();
    }

private:
    static std::string currentTest()
    {
        const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
        return info ? std::string(info->test_suite_name()) + "." + info->name() : std::string("(no test)");
    }

    void watch()
    {
        std::unique_lock<std::mutex> lock(_mutex);
        if (_cv.wait_for(lock, _limit, [this] { return _done; }))
            return;
        const auto seconds = std::chrono::duration_cast<std::chrono::duration<double>>(_limit).count();
        std::fprintf(stderr,
                     "\n[  FAILED  ] %s: the case \"%s\" is still running after %g s; it hangs. "
                     "Ending the test program.\n",
                     _test.c_str(), _name.c_str(), seconds);
        std::fflush(stderr);
        std::fflush(stdout);
        std::_Exit(EXIT_FAILURE);
    }

    const std::string _name;
    const std::string _test;
    const std::chrono::steady_clock::duration _limit;
    std::mutex _mutex;
    std::condition_variable _cv;
    bool _done = false;
    std::thread _thread;
};

// Runs `body` under a Watchdog named `name` with the time limit `limit`.
template <typename Body>
void runWithWatchdog(const std::string &name, std::chrono::steady_clock::duration limit, Body &&body)
{
    Watchdog watchdog(name, limit);
    std::forward<Body>(body)();
}

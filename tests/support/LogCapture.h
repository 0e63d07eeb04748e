#pragma once

// Captures everything written to std::cerr while it lives (the log writes
// there), and puts the log levels back to their defaults (only "error" on, no
// category overrides) when made and when destroyed.
//
//   #include "support/LogCapture.h"
//
//   LogCapture log;
//   Log::init("debug:call");
//   Log::debug("call") << "hello" << std::endl;
//   EXPECT_EQ(log.text(), "[debug:call] hello\n");
//   EXPECT_THAT(log.lines(), ElementsAre("[debug:call] hello"));
//
// Reading is safe while other threads log. Captures nest: the inner one sees
// the output while it lives, then the outer one sees it again.

#include <sstream>
#include <string>
#include <vector>

class LogCapture
{
public:
    LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;
    ~LogCapture();

    // Everything written so far, verbatim.
    std::string text() const;
    // The text split at newlines, without them; an unfinished last line is
    // included as it is.
    std::vector<std::string> lines() const;
    // Forgets what was captured so far.
    void clear();

private:
    std::stringbuf _captured;
    std::streambuf *_previous;
};

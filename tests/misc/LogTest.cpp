/*
 * Drives Log streams and their levels and compares the exact text that LogCapture collects. The
 * levels are global objects that the tests switch, so a test opens a LogCapture first: it supplies
 * the starting state, in which only errors are written, and restores it afterwards. Tests then
 * switch levels directly or through Log::init, write through a Log and read text() or lines().
 * They go from single streams, with flushing, moving and printf, through setting strings and
 * HIDPP_LOG, to eight threads writing at once. The last test checks the capture itself.
 */
#include "misc/Log.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace
{

// Sets or unsets HIDPP_LOG for one block and puts the old value back.
class ScopedEnv
{
public:
    explicit ScopedEnv(const char *value)
    {
        // The value is copied into a string because a later setenv or unsetenv may invalidate the
        // storage that getenv points to.
        if (const char *old = std::getenv(kName))
            _old = old;
        // Null and "" are different requests: null removes the variable, "" leaves it set but
        // empty, and Log::init treats the two differently.
        if (value)
            setenv(kName, value, 1);
        else
            unsetenv(kName);
    }
    ~ScopedEnv()
    {
        if (_old)
            setenv(kName, _old->c_str(), 1);
        else
            unsetenv(kName);
    }

private:
    static constexpr const char *kName = "HIDPP_LOG";
    // Empty when the variable was not set, so the destructor unsets it again. A variable that was
    // set to "" is held as a present, empty string and comes back as such.
    std::optional<std::string> _old;
};

} // namespace

TEST(LogTest, DefaultsWriteOnlyErrors)
{
    LogCapture log;
    Log::error(nullptr) << "x" << std::endl;
    Log::error("reportdesc") << "bad item" << std::endl;
    Log::debug("call") << "dropped" << std::endl;
    Log::info(nullptr) << "dropped" << std::endl;
    Log::warning(nullptr) << "dropped" << std::endl;
    // A null category gives the bare level name as prefix, any other the form level:category.
    // Dropped messages leave no trace, not even a prefix.
    EXPECT_EQ(log.text(), "[error] x\n[error:reportdesc] bad item\n");
}

TEST(LogTest, DeadStreamHasNoBufferAndStaysSilent)
{
    LogCapture log;
    // Debug is off here, so the Log is made without a stream buffer. A standard stream with a null
    // buffer has badbit set, which is why fail() is true and the inserts below do nothing.
    Log dead = Log::debug("call");
    EXPECT_EQ(dead.rdbuf(), nullptr);
    EXPECT_TRUE(dead.fail());
    dead << "text " << 42 << std::endl;
    // printf and printBytes are methods of Log itself, so the silence must hold for them as well
    // as for operator<<.
    dead.printf("%d\n", 1);
    const uint8_t bytes[] = {1, 2};
    dead.printBytes("Parameters:", bytes, bytes + 2);
    dead << std::flush;
    EXPECT_EQ(log.text(), "");

    Log live = Log::error();
    EXPECT_TRUE(live.good());
    EXPECT_NE(live.rdbuf(), nullptr);
}

TEST(LogTest, EachFlushIsOneChunkAndUnflushedTextIsLost)
{
    LogCapture log;
    {
        Log l = Log::error("x");
        // A flush sends what is buffered as one chunk and puts the prefix in front of it.
        // std::flush adds no newline, so the prefix of the third chunk lands right behind "two".
        // "three" and its std::endl are two inserts but one chunk.
        l << "one" << std::endl;
        l << "two" << std::flush;
        l << "three";
        l << std::endl;
        // The destructor does not write pending text, so a message without a final flush or endl
        // is lost.
        l << "never flushed";
    }
    EXPECT_EQ(log.text(), "[error:x] one\n[error:x] two[error:x] three\n");
}

TEST(LogTest, LiveOrDeadIsDecidedWhenMade)
{
    LogCapture log;
    Log madeWhileOff = Log::debug("call");
    Log madeWhileOn = Log::error(nullptr);
    // Switching a level changes only the Logs made afterwards. madeWhileOff has no buffer and does
    // not gain one, while madeWhileOn keeps writing, so code that holds on to a Log does not
    // follow later switches.
    Log::DebugLevel.setEnabled(true);
    Log::ErrorLevel.setEnabled(false);
    madeWhileOff << "no" << std::endl;
    madeWhileOn << "yes" << std::endl;
    Log::error(nullptr) << "no" << std::endl;
    Log::debug("call") << "yes" << std::endl;
    EXPECT_EQ(log.text(), "[error] yes\n[debug:call] yes\n");
}

TEST(LogTest, CategoryOverridesBothWays)
{
    LogCapture log;
    Log::DebugLevel.setEnabled("call", true);
    Log::ErrorLevel.setEnabled("quiet", false);
    Log::ErrorLevel.setEnabled("", false); // stored, never consulted

    EXPECT_TRUE(Log::DebugLevel.isEnabled("call"));
    // Categories are compared with case. One without an override, or a null one, gets the state of
    // the level itself.
    EXPECT_FALSE(Log::DebugLevel.isEnabled("Call"));
    EXPECT_FALSE(Log::DebugLevel.isEnabled("report"));
    EXPECT_FALSE(Log::DebugLevel.isEnabled(nullptr));
    EXPECT_FALSE(Log::ErrorLevel.isEnabled("quiet"));
    EXPECT_TRUE(Log::ErrorLevel.isEnabled("loud"));
    // An empty category counts as none, so the false stored under "" above is skipped and the
    // level's own state answers.
    EXPECT_TRUE(Log::ErrorLevel.isEnabled(""));
    EXPECT_TRUE(Log::ErrorLevel.isEnabled(nullptr));

    Log::DebugLevel.setEnabled("call", false); // replaces the override
    EXPECT_FALSE(Log::DebugLevel.isEnabled("call"));

    // The prefix does not depend on the level being enabled: debug is off for "call" at this
    // point.
    EXPECT_EQ(Log::DebugLevel.prefix("call"), "debug:call");
    EXPECT_EQ(Log::InfoLevel.prefix(nullptr), "info");
    EXPECT_EQ(Log::WarningLevel.prefix(""), "warning");

    Log::DebugLevel.setEnabled("call", true);
    // reset sets the level and also discards the overrides; otherwise "call" would still be
    // enabled.
    Log::DebugLevel.reset(false);
    EXPECT_FALSE(Log::DebugLevel.isEnabled("call"));
}

TEST(LogTest, MoveCarriesBufferedTextAndPrefix)
{
    LogCapture log;
    Log first = Log::error("move");
    first << "start";
    // The pending "start" and the prefix go to the new Log, so both halves come out as one chunk.
    // The moved-from Log can still be written to, but nothing of it appears.
    Log second(std::move(first));
    second << " end" << std::endl;
    first << "from the moved-from log" << std::endl;
    EXPECT_EQ(log.text(), "[error:move] start end\n");

    Log dead = Log::debug(nullptr);
    // Moving a dead Log must keep it dead; a move that gave it a working buffer would let "no"
    // through.
    Log movedDead(std::move(dead));
    EXPECT_TRUE(movedDead.fail());
    movedDead << "no" << std::endl;
    EXPECT_EQ(log.text(), "[error:move] start end\n");
}

// printf cuts the formatted text at each newline and sends every piece with its own prefix, so
// "text\n\ntext\n" gives three prefixed lines, the middle one empty. Text after the last newline
// stays in the buffer.
TEST(LogTest, PrintfMakesOneChunkPerLine)
{
    struct Case {
        const char *format;
        const char *expected;
    };
    const Case cases[] = {
        {"one\n", "[error] one\n"},
        {"text\n\ntext\n", "[error] text\n[error] \n[error] text\n"},
        {"\n", "[error] \n"},
        {"no newline", ""},
        {"first\nsecond", "[error] first\n"},
        {"", ""},
    };
    for (const Case &c : cases) {
        LogCapture log;
        // The formats have no conversions, so the extra 0 is ignored. The temporary Log is gone
        // before text() is read, which is why "second" without a newline never shows up.
        Log::error().printf(c.format, 0);
        EXPECT_EQ(log.text(), c.expected) << "format: " << c.format;
    }
}

TEST(LogTest, PrintfTailStartsTheNextChunk)
{
    LogCapture log;
    Log::InfoLevel.setEnabled(true);
    Log l = Log::info("feature");
    l << "pre ";
    // The buffered "pre " joins the first line. %02hhx keeps only the low byte, so 0x104 prints as
    // 04. "tail 7" has no newline and waits until the "!" and endl below complete it.
    l.printf("Feature [0x%04hx] %s has index 0x%02hhx\ntail %d", 0x1001, "battery", 0x104, 7);
    EXPECT_EQ(log.text(), "[info:feature] pre Feature [0x1001] battery has index 0x04\n");
    l << "!" << std::endl;
    EXPECT_THAT(log.lines(), ElementsAre("[info:feature] pre Feature [0x1001] battery has index 0x04",
                                         "[info:feature] tail 7!"));
}

TEST(LogTest, PrintfDropsMessageWhenFormattingFails)
{
    // A wide character that the C locale cannot convert makes formatting fail.
    LogCapture log;
    Log l = Log::error();
    // This relies on the program still being in the "C" locale it starts in. The whole message is
    // dropped, including "before ", and the stream is not marked as failed, so the next insert
    // works.
    l.printf("before %ls\n", L"\u20ac");
    EXPECT_EQ(log.text(), "");
    l << "still usable" << std::endl;
    EXPECT_EQ(log.text(), "[error] still usable\n");
}

TEST(LogTest, PrintfLongMessage)
{
    LogCapture log;
    // Far more than a small fixed buffer would hold: the text must arrive uncut and under a single
    // prefix.
    const std::string big(10000, 'z');
    Log::error().printf("%s\n", big.c_str());
    EXPECT_EQ(log.text(), "[error] " + big + "\n");
}

TEST(LogTest, PrintBytes)
{
    LogCapture log;
    Log::DebugLevel.setEnabled(true);
    const std::vector<uint8_t> params = {0x01, 0xAB, 0x00};
    // printBytes writes the label, then a space and two hex digits for each byte, and ends the
    // line itself. An empty range therefore leaves just the label, with no trailing space.
    Log::debug("call").printBytes("Parameters:", params.begin(), params.end());
    Log::debug("call").printBytes("Empty:", params.end(), params.end());
    // Where char is signed, '\xff' is -1 and would widen to ffffffff in hex. The expected "ff"
    // needs each element to be reduced to an unsigned byte first.
    const char signedBytes[] = {'\x7f', '\xff'};
    Log::debug("report").printBytes("Recv HID report:", signedBytes, signedBytes + 2);
    EXPECT_THAT(log.lines(), ElementsAre("[debug:call] Parameters: 01 ab 00", "[debug:call] Empty:",
                                         "[debug:report] Recv HID report: 7f ff"));

    log.clear();
    Log l = Log::debug();
    l.printBytes("x", params.begin(), params.begin() + 1);
    l << 255 << std::endl; // the hex mode stays set
    EXPECT_EQ(log.text(), "[debug] x 01\n[debug] ff\n");
}

namespace
{

// One question to isEnabled and its expected answer; a null category asks about the level itself.
struct Check {
    Log::Level *level;
    const char *category;
    bool enabled;
};

// A setting string, the exact text that parsing it must write, and the level states it must leave.
struct SettingCase {
    const char *setting;
    std::string output;
    std::vector<Check> checks;
};

} // namespace

TEST(LogTest, InitParsesSettings)
{
    Log::Level *const debug = &Log::DebugLevel;
    Log::Level *const info = &Log::InfoLevel;
    Log::Level *const warning = &Log::WarningLevel;
    Log::Level *const error = &Log::ErrorLevel;
    const std::string invalid = "Invalid log category tag: ";

    // Tags are separated by commas. One leading '-' means off, and the first ':' splits level from
    // category, so "debug:call:x" sets "call:x". Level names are matched exactly, with case and
    // spaces. An unknown one is reported without its '-' and category, and the other tags still
    // apply: "-foo:bar,--debug" reports "foo" and "-debug". An empty tag is reported too, except
    // after a trailing comma. Warnings are off in a fresh capture, but any of these strings turns
    // them on unless it holds "-warning".
    const SettingCase cases[] = {
        {"", "", {{warning, nullptr, true}, {debug, nullptr, false}, {info, nullptr, false}, {error, nullptr, true}}},
        {"debug:call",
         "",
         {{debug, "call", true}, {debug, "report", false}, {debug, nullptr, false}, {warning, nullptr, true}}},
        {"debug", "", {{debug, nullptr, true}, {debug, "anything", true}, {info, nullptr, false}}},
        {"debug:call,debug:report", "", {{debug, "call", true}, {debug, "report", true}, {debug, "hid", false}}},
        {"debug,-debug:report", "", {{debug, nullptr, true}, {debug, "call", true}, {debug, "report", false}}},
        {"-error", "", {{error, nullptr, false}, {error, "reportdesc", false}, {warning, nullptr, true}}},
        {"-warning", "", {{warning, nullptr, false}}},
        {"-error,error:reportdesc", "", {{error, nullptr, false}, {error, "reportdesc", true}}},
        {"info", "", {{info, "feature", true}, {info, nullptr, true}}},
        {"nonsense,info", invalid + "nonsense\n", {{info, nullptr, true}, {warning, nullptr, true}}},
        {"info,", "", {{info, nullptr, true}}},
        {"info,,debug", invalid + "\n", {{info, nullptr, true}, {debug, nullptr, true}}},
        {",info", invalid + "\n", {{info, nullptr, true}}},
        {"-", invalid + "\n", {{warning, nullptr, true}}},
        {"Debug,INFO", invalid + "Debug\n" + invalid + "INFO\n", {{debug, nullptr, false}, {info, nullptr, false}}},
        {"-foo:bar,--debug", invalid + "foo\n" + invalid + "-debug\n", {{debug, nullptr, false}}},
        {" debug", invalid + " debug\n", {{debug, nullptr, false}}},
        {"debug:call:x", "", {{debug, "call:x", true}, {debug, "call", false}}},
        {"debug:", "", {{debug, nullptr, false}, {debug, "", false}}},
        {"debug:call,-debug:call", "", {{debug, "call", false}}},
    };
    for (const SettingCase &c : cases) {
        // A new capture for each case, so neither levels nor text carry over from the one before.
        LogCapture log;
        Log::init(c.setting);
        EXPECT_EQ(log.text(), c.output) << "setting: \"" << c.setting << "\"";
        for (const Check &check : c.checks)
            EXPECT_EQ(check.level->isEnabled(check.category), check.enabled)
                << "setting: \"" << c.setting << "\", level " << check.level->name() << ", category "
                << (check.category ? check.category : "(null)");
    }
}

TEST(LogTest, InitAffectsWhatIsWritten)
{
    LogCapture log;
    // Debug is opened for one category only, while warnings come on with the setting although it
    // does not name them.
    Log::init("debug:call");
    Log::debug("call") << "c" << std::endl;
    Log::debug("report") << "r" << std::endl;
    Log::debug(nullptr) << "d" << std::endl;
    Log::warning(nullptr) << "w" << std::endl;
    EXPECT_THAT(log.lines(), ElementsAre("[debug:call] c", "[warning] w"));
}

TEST(LogTest, InitReadsEnvironmentWhenGivenNull)
{
    {
        LogCapture log;
        // With no argument and no variable there is no setting at all, so warnings stay off.
        ScopedEnv env(nullptr);
        Log::init(nullptr);
        EXPECT_FALSE(Log::WarningLevel.isEnabled(nullptr));
        EXPECT_TRUE(Log::ErrorLevel.isEnabled(nullptr));
    }
    {
        LogCapture log;
        // A variable that is set but empty does count as a setting, and that alone turns warnings
        // on.
        ScopedEnv env("");
        Log::init(nullptr);
        EXPECT_TRUE(Log::WarningLevel.isEnabled(nullptr));
        EXPECT_FALSE(Log::DebugLevel.isEnabled(nullptr));
        EXPECT_FALSE(Log::InfoLevel.isEnabled(nullptr));
        EXPECT_TRUE(Log::ErrorLevel.isEnabled(nullptr));
        EXPECT_EQ(log.text(), "");
    }
    {
        LogCapture log;
        // The variable goes through the same parsing as an argument, including the report of
        // unknown names.
        ScopedEnv env("info:feature,bogus");
        Log::init(nullptr);
        EXPECT_TRUE(Log::InfoLevel.isEnabled("feature"));
        EXPECT_FALSE(Log::InfoLevel.isEnabled(nullptr));
        EXPECT_EQ(log.text(), "Invalid log category tag: bogus\n");
    }
    {
        // A setting passed in wins over the environment.
        LogCapture log;
        ScopedEnv env("debug");
        Log::init("info");
        EXPECT_FALSE(Log::DebugLevel.isEnabled(nullptr));
        EXPECT_TRUE(Log::InfoLevel.isEnabled(nullptr));
    }
}

TEST(LogThreads, NeverInterleaveWithinALine)
{
    constexpr int kThreads = 8;
    constexpr int kMessages = 200;
    LogCapture log;
    Log::init("debug");
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            // Both strings outlive the loop, so the c_str() pointers are valid for as long as a
            // Log uses them.
            const std::string category = "t" + std::to_string(t);
            const std::string body(100, static_cast<char>('a' + t));
            for (int i = 0; i < kMessages; ++i) {
                // Odd rounds write one line through operator<<, even rounds write two through one
                // printf call. Other threads may get in between those two lines, but not inside
                // one.
                if (i % 2)
                    Log::debug(category.c_str()) << body << ' ' << i << std::endl;
                else
                    Log::debug(category.c_str()).printf("%s %d\nsecond %d\n", body.c_str(), i, i);
            }
        });
    }
    // All writers must have finished before the text is read.
    for (std::thread &thread : threads)
        thread.join();

    // Every line must be exactly one message of one thread.
    std::vector<int> seen(kThreads, 0);
    for (const std::string &line : log.lines()) {
        ASSERT_GT(line.size(), 11u) << line;
        // In "[debug:t0] " the thread digit is at index 8 and the prefix is 11 characters long,
        // hence the size check above. Only one digit is read, so kThreads must not exceed 10.
        const int t = line[8] - '0';
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        const std::string prefix = "[debug:t" + std::to_string(t) + "] ";
        ASSERT_EQ(line.compare(0, prefix.size(), prefix), 0) << line;
        const std::string rest = line.substr(prefix.size());
        const std::string body(100, static_cast<char>('a' + t));
        // The size test is needed because find_first_not_of also returns npos when nothing follows
        // the space, which would let a line without its number pass.
        const bool isBody = rest.compare(0, body.size() + 1, body + " ") == 0 &&
                            rest.size() > body.size() + 1 &&
                            rest.find_first_not_of("0123456789", body.size() + 1) == std::string::npos;
        const bool isSecond = rest.compare(0, 7, "second ") == 0 && rest.size() > 7 &&
                              rest.find_first_not_of("0123456789", 7) == std::string::npos;
        ASSERT_TRUE(isBody || isSecond) << line;
        ++seen[t];
    }
    // Of 200 rounds, 100 give one line and 100 give two, so 300 per thread. A lost or doubled line
    // shows up here.
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(seen[t], kMessages + kMessages / 2) << "thread " << t;
}

TEST(LogCaptureTest, RestoresDefaultsAndStream)
{
    std::streambuf *const before = std::cerr.rdbuf();
    {
        LogCapture outer;
        Log::init("debug");
        {
            // The nested capture starts from the defaults although the outer scope has turned
            // debug on. When it ends, output goes to the outer capture again, which must not have
            // seen "inner".
            LogCapture inner;
            EXPECT_FALSE(Log::DebugLevel.isEnabled(nullptr));
            Log::error() << "inner" << std::endl;
            EXPECT_EQ(inner.text(), "[error] inner\n");
        }
        Log::error() << "outer" << std::endl;
        EXPECT_EQ(outer.text(), "[error] outer\n");
        EXPECT_THAT(outer.lines(), ElementsAre("[error] outer"));
        outer.clear();
        EXPECT_THAT(outer.lines(), IsEmpty());
    }
    EXPECT_EQ(std::cerr.rdbuf(), before);
    // Log::init turned warnings on inside the block, so this shows that the levels are put back
    // along with the stream buffer.
    EXPECT_FALSE(Log::WarningLevel.isEnabled(nullptr));
}

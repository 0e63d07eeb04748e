// tavlo hid over virtual devices: what the listing shows.

#include "CommandLine.h"
#include "Commands.h"

#include "hid/virtual/VirtualBus.h"
#include "misc/Log.h"
#include "support/Descriptors.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

using testing::HasSubstr;

namespace {

class HidCommandTest : public testing::Test
{
protected:
    // The bus is one instance shared by the whole process. Without clearing it, devices of one
    // test would appear in the listings of the next.
    ~HidCommandTest() override { HID::VirtualBus::instance().clear(); }

    // Runs the command and returns only the part about virtual devices (the
    // machine's own devices, if any, come first).
    std::string run(std::vector<std::string> args, int expectedCode = 0)
    {
        std::ostringstream out;
        // The old buffer has to come back on both ways out: out is local, and std::cout would
        // otherwise keep pointing at a destroyed buffer.
        std::streambuf *previous = std::cout.rdbuf(out.rdbuf());
        int code = -1;
        try {
            code = runHidCommand(CommandLine("hid", std::move(args)));
        }
        catch (...) {
            std::cout.rdbuf(previous);
            // Passed on so that tests can check the exception itself; bad options and unreadable
            // files arrive this way, not as an exit code.
            throw;
        }
        std::cout.rdbuf(previous);
        EXPECT_EQ(code, expectedCode);
        std::string text = out.str();
        // Output without "sim:", as from --descriptor, is returned whole.
        auto sim = text.find("sim:");
        return sim == std::string::npos ? text : text.substr(sim);
    }

    static void add(const std::string &name, const HID::ReportDescriptor &desc, uint16_t pid = 0x5201)
    {
        HID::VirtualBus::instance().add(descriptors::virtualDevice(name, desc, 0x1209, pid), nullptr);
    }
};

} // namespace

TEST_F(HidCommandTest, ListsEveryDeviceWithItsCollectionsAndHIDPPReports)
{
    add("receiver", descriptors::receiver());
    add("keyboard", {descriptors::keyboard()}, 0x0042);
    // The argument 0x07 is the upper byte of the usages 0701 and 0702 in the listing. The HID++
    // line still names just short and long, since it goes by the reports that are there.
    auto ff43 = descriptors::hidppFF43(0x07); // claims very long reports it lacks
    add("headset", ff43, 0x0a01);
    LogCapture log;
    // The level is set before the run so that a leaked warning would reach the capture.
    Log::init("warning");
    // Devices come in the order they were added, with an empty line between them but none after
    // the last.
    EXPECT_EQ(run({}), "sim:receiver\n"
                       "  1209:5201  Fjell USB Receiver\n"
                       "  collections: 0001:0006 0001:0002 ff00:0001 ff00:0002\n"
                       "  HID++ reports: short, long\n"
                       "\n"
                       "sim:keyboard\n"
                       "  1209:0042  Fjell USB Receiver\n"
                       "  collections: 0001:0006\n"
                       "  no HID++ reports\n"
                       "\n"
                       "sim:headset\n"
                       "  1209:0a01  Fjell USB Receiver\n"
                       "  collections: ff43:0701 ff43:0702\n"
                       "  HID++ reports: short, long\n");
    // The descriptor check's warnings stay off the terminal, and the level
    // is as the user set it afterwards.
    EXPECT_EQ(log.text(), "");
    EXPECT_TRUE(Log::WarningLevel.isEnabled(nullptr));
}

TEST_F(HidCommandTest, DumpAddsTheDescriptorModel)
{
    add("receiver", descriptors::receiverHIDPP());
    // The model is indented below the normal entry. Report ids are decimal here, so 16 is id 0x10,
    // and 6*8 is the count times the size in bits.
    std::string out = run({"--dump"});
    EXPECT_THAT(out, HasSubstr("  HID++ reports: short, long\n"
                               "    Collection: ff000001\n"
                               "    - Report Input 16\n"
                               "      - Flags: 0 (Data, Array), Size: 6*8\n"
                               "        Usages: ff000001\n"
                               "    - Report Output 16\n"));
}

TEST_F(HidCommandTest, ShowsDevicesThatCannotBeOpenedAndThoseWithNothingOpen)
{
    add("fine", descriptors::receiverHIDPP());
    auto dup = descriptors::receiverHIDPP();
    // A second short HID++ collection repeats a report id the device already has. That makes
    // opening the whole device fail, and the listing must still go on to the next one.
    dup.push_back(descriptors::hidppShort());
    add("broken", dup);
    auto info = descriptors::virtualDevice("shut", {descriptors::mouse()});
    // Here the device opens but its one collection does not. The ids then read 0000:0000 and the
    // name is missing, although virtualDevice() gives 1209:5201 and a name when a collection does
    // open, as the escaping test below shows.
    info.collections[0].openFails = true;
    HID::VirtualBus::instance().add(info, nullptr);

    EXPECT_EQ(run({}), "sim:fine\n"
                       "  1209:5201  Fjell USB Receiver\n"
                       "  collections: ff00:0001 ff00:0002\n"
                       "  HID++ reports: short, long\n"
                       "\n"
                       "sim:broken\n"
                       "  cannot open: Same Report ID on different handle.\n"
                       "\n"
                       "sim:shut\n"
                       "  0000:0000\n"
                       "  collections: none opened\n"
                       "  no HID++ reports\n");
}

TEST_F(HidCommandTest, RejectsUnknownOptions)
{
    EXPECT_THROW(run({"--bogus"}), UsageError);
}

TEST_F(HidCommandTest, DescriptorFileIsParsedAndShownAsTextOrJson)
{
    // A receiver's short HID++ collection, as sysfs shows report_descriptor.
    const std::string bytes = {'\x06', '\x00', '\xFF', '\x09', '\x01', '\xA1', '\x01', '\x85', '\x10',
                               '\x75', '\x08', '\x95', '\x06', '\x09', '\x01', '\x81', '\x00', '\x09',
                               '\x01', '\x91', '\x00', '\xC0'};
    const std::string file = testing::TempDir() + "tavlo-descriptor.bin";
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the command reads it.
    std::ofstream(file, std::ios::binary) << bytes;

    EXPECT_EQ(run({"--descriptor", file}), "Collection: ff000001\n"
                                           "- Report Input 16\n"
                                           "  - Flags: 0 (Data, Array), Size: 6*8\n"
                                           "    Usages: ff000001\n"
                                           "- Report Output 16\n"
                                           "  - Flags: 0 (Data, Array), Size: 6*8\n"
                                           "    Usages: ff000001\n"
                                           "HID++ reports: short\n");
    // The value is 1 for short reports alone, where a receiver with short and long ones has 3.
    EXPECT_THAT(run({"--descriptor", file, "--json"}), HasSubstr("\"hidpp_flags\": 1\n}"));

    // Opening the stream again truncates the file, which leaves the first 8 of its 22 bytes: the
    // descriptor breaks off in the middle. The error must name the file as well as the reason.
    std::ofstream(file, std::ios::binary) << bytes.substr(0, 8);
    try {
        run({"--descriptor", file});
        FAIL() << "parsed";
    }
    catch (const std::runtime_error &e) {
        EXPECT_THAT(e.what(), HasSubstr(file + ": Malformed report descriptor"));
    }
    std::remove(file.c_str());
}

// Counts and sizes are unsigned: a report count of 0xFFFFFFFF is shown as
// such, not as -1.
TEST_F(HidCommandTest, DescriptorCountsAreShownUnsigned)
{
    const std::string bytes = {'\x06', '\x00', '\xFF', '\x09', '\x01', '\xA1', '\x01', '\x75', '\x20',
                               '\x97', '\xFF', '\xFF', '\xFF', '\xFF', '\x09', '\x01', '\x81', '\x02', '\xC0'};
    const std::string file = testing::TempDir() + "tavlo-descriptor-count.bin";
    std::ofstream(file, std::ios::binary) << bytes;
    // The number before the * is the count, 0xFFFFFFFF in decimal, and 32 is the size.
    EXPECT_THAT(run({"--descriptor", file}), HasSubstr("Size: 4294967295*32\n"));
    std::remove(file.c_str());
}

TEST_F(HidCommandTest, DescriptorFileErrorsNameTheFileOnce)
{
    const std::string file = testing::TempDir() + "tavlo-descriptor-bad.bin";
    const std::string dir = testing::TempDir() + "tavlo-descriptor-dir";
    std::filesystem::create_directory(dir);
    struct Case
    {
        const char *what;
        std::string name;
        std::size_t size; // of the file written first; npos: none
        std::string error;
    };
    const std::size_t none = std::string::npos;
    // The size (1u << 20) + 1 is 1048577 bytes, one more than the limit of 1 MiB. An existing file
    // of 0 bytes gets its own message, different from that of a missing one.
    const Case cases[] = {
        {"missing", file, none, "cannot open " + file + ": " + std::strerror(ENOENT)},
        {"too large", file, (1u << 20) + 1, file + " is too large (more than 1 MiB)"},
        {"empty", file, 0, file + ": empty report descriptor"},
        {"directory", dir, none, dir + " is a directory, not a file"},
    };
    for (const Case &c : cases) {
        // Removing the file first makes "missing" true even when an earlier run left one behind,
        // and keeps the cases independent of their order.
        std::remove(file.c_str());
        if (c.size != none)
            std::ofstream(file, std::ios::binary) << std::string(c.size, '\x06');
        try {
            run({"--descriptor", c.name});
            ADD_FAILURE() << c.what << ": no error";
        }
        catch (const std::runtime_error &e) {
            // The whole text is compared, not a part of it, so a file name put in front twice
            // would fail.
            EXPECT_EQ(e.what(), c.error) << c.what;
        }
    }
    std::remove(file.c_str());
    std::filesystem::remove(dir);
}

// Names and paths of devices reach the terminal with their control
// characters escaped: one line stays one line.
TEST_F(HidCommandTest, ListingEscapesControlCharactersInDeviceStrings)
{
    auto info = descriptors::virtualDevice("evil\nrow", descriptors::receiverHIDPP());
    info.product = "Fake\x1b[2J\rMouse\xc2\x9b";
    HID::VirtualBus::instance().add(info, nullptr);
    EXPECT_EQ(run({}), "sim:evil\\x0arow\n"
                       "  1209:5201  Fjell Fake\\x1b[2J\\x0dMouse\\u{9b}\n"
                       "  collections: ff00:0001 ff00:0002\n"
                       "  HID++ reports: short, long\n");
}

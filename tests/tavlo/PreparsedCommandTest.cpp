// tavlo hid --preparsed / --save-preparsed over blobs the builder writes.

#include "CommandLine.h"
#include "Commands.h"

#include "hid/preparsed/PreparsedDataBuilder.h"
#include "hid/virtual/VirtualBus.h"
#include "support/Descriptors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>

using testing::HasSubstr;

namespace {

// Runs the hid command inside the test process and checks what it prints, throws and leaves on
// disk. Blobs are built from descriptors and written to files, or saved by the command itself from
// a device on the virtual bus; reading saved files back through --preparsed shows that they are
// usable. The bus is one shared instance, so the fixture clears it after each test, along with the
// files listed in _files.
class PreparsedCommand : public testing::Test
{
protected:
    ~PreparsedCommand() override
    {
        HID::VirtualBus::instance().clear();
        for (const auto &file : _files)
            std::remove(file.c_str());
    }

    // The number in the name is the count of files so far, so it is taken before the push_back:
    // the first file ends in -0.bin, the second in -1.bin.
    std::string write(const std::vector<uint8_t> &blob)
    {
        // One name per test: ctest runs the tests of this file side by side.
        std::string name = testing::TempDir() + "tavlo-preparsed-" +
                           testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
                           std::to_string(_files.size()) + ".bin";
        // The stream is a temporary, closed at the end of this statement, so the bytes are on file
        // before a command reads them.
        std::ofstream(name, std::ios::binary)
            .write(reinterpret_cast<const char *>(blob.data()), std::streamsize(blob.size()));
        _files.push_back(name);
        return name;
    }

    // Returns what the command printed by swapping the buffer of std::cout for the call. A nonzero
    // result is recorded as a failure but the text still comes back; exceptions pass through for
    // the tests to catch.
    std::string run(std::vector<std::string> args)
    {
        std::ostringstream out;
        std::streambuf *previous = std::cout.rdbuf(out.rdbuf());
        try {
            EXPECT_EQ(runHidCommand(CommandLine("hid", std::move(args))), 0);
        }
        catch (...) {
            // Needed before the rethrow: unwinding destroys out, and std::cout would be left
            // pointing at its dead buffer.
            std::cout.rdbuf(previous);
            throw;
        }
        std::cout.rdbuf(previous);
        return out.str();
    }

    std::vector<std::string> _files;
};

TEST_F(PreparsedCommand, RebuildsTheCollectionsOfTheFilesInOrder)
{
    HID::PreparsedDataBuilder builder;
    std::string a = write(builder.build(descriptors::hidppShort()));
    std::string b = write(builder.build(descriptors::hidppLong()));
    std::string out = run({"--preparsed", a, b});
    EXPECT_THAT(out, HasSubstr("Collection: ff000001\n- Report Input 16\n  - Flags: 0 (Data, Array), Size: 6*8\n"
                               "    Usages: ff000001\n"));
    EXPECT_LT(out.find("Collection: ff000001"), out.find("Collection: ff000002"));
    // One file holds only the short report and the other only the long one, so this line must
    // combine the collections of both.
    EXPECT_THAT(out, HasSubstr("HID++ reports: short, long\n"));
}

TEST_F(PreparsedCommand, PrintsJson)
{
    std::string file = write(HID::PreparsedDataBuilder().build(descriptors::keyboard(1)));
    auto json = nlohmann::json::parse(run({"--preparsed", file, "--json"}));
    EXPECT_EQ(json["hidpp_flags"], 0);
    // The lookups below go into element 0, so a wrong count has to end the test here.
    ASSERT_EQ(json["collections"].size(), 1u);
    const auto &collection = json["collections"][0];
    EXPECT_EQ(collection["usage_page"], "0001");
    EXPECT_EQ(collection["usage"], "0006");
    const auto &input = collection["reports"][0];
    EXPECT_EQ(input["type"], "Input");
    EXPECT_EQ(input["id"], "01");
    EXPECT_EQ(input["fields"][0]["flags"], 2);
    EXPECT_EQ(input["fields"][0]["count"], 8);
    EXPECT_EQ(input["fields"][0]["size"], 1);
    // Eight fields of one bit cover the eight usages from E0 to E7, one bit for each modifier key.
    EXPECT_EQ(input["fields"][0]["range"], nlohmann::json::parse(R"([["0007", "00E0"], ["0007", "00E7"]])"));
    EXPECT_EQ(input["fields"][1]["usages"], nlohmann::json::parse(R"([["0000", "0000"]])"));
    EXPECT_EQ(collection["reports"][1]["type"], "Output");
}

TEST_F(PreparsedCommand, AFileCutShortNamesItself)
{
    auto blob = HID::PreparsedDataBuilder().build(descriptors::hidppLong());
    // Keeps only the first 100 bytes, so the blob ends before its data does.
    blob.resize(100);
    std::string file = write(blob);
    try {
        run({"--preparsed", file});
        FAIL();
    }
    catch (const std::runtime_error &e) {
        EXPECT_THAT(e.what(), HasSubstr(file + ": Preparsed data too short"));
    }
}

TEST_F(PreparsedCommand, SavesTheBlobsOfAVirtualDevice)
{
    HID::VirtualBus::instance().add(descriptors::virtualDevice("receiver", descriptors::receiverHIDPP()),
                                    nullptr);
    std::string dir = testing::TempDir();
    std::string out = run({"--save-preparsed", "sim:receiver", dir});
    std::string first = dir + "/collection-1.bin", second = dir + "/collection-2.bin";
    // The command picks these names itself, so they are handed to the destructor here. They are
    // the same on each run: another test saving into this directory could clash when run side by
    // side.
    _files = {first, second};
    EXPECT_EQ(out, first + "\n" + second + "\n");
    EXPECT_THAT(run({"--preparsed", first, second}), HasSubstr("HID++ reports: short, long\n"));
}

#ifndef _WIN32
// An empty or missing directory is refused (an empty one used to mean "/"),
// and a file already at a blob's name is replaced, never written through: a
// symbolic link planted there leaves its target untouched.
TEST_F(PreparsedCommand, SavesOnlyIntoADirectoryAndReplacesFilesInOneStep)
{
    HID::VirtualBus::instance().add(descriptors::virtualDevice("receiver", descriptors::receiverHIDPP()),
                                    nullptr);
    EXPECT_THROW(run({"--save-preparsed", "sim:receiver", ""}), UsageError);
    const std::string missing = testing::TempDir() + "tavlo-preparsed-missing";
    // The name is fixed, so a directory left there by an earlier run would defeat the check.
    std::filesystem::remove_all(missing);
    try {
        run({"--save-preparsed", "sim:receiver", missing});
        ADD_FAILURE() << "saved into a missing directory";
    }
    catch (const std::runtime_error &e) {
        EXPECT_EQ(e.what(), "cannot save into " + missing + ": " + std::strerror(ENOENT));
    }

    const std::string dir = testing::TempDir() + "tavlo-preparsed-save";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directory(dir);
    const std::string victim = dir + "/victim", first = dir + "/collection-1.bin";
    std::ofstream(victim) << "keep me";
    std::filesystem::create_symlink(victim, first);
    std::ofstream(dir + "/collection-2.bin") << "old";
    run({"--save-preparsed", "sim:receiver", dir});
    std::ifstream kept(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep me");
    EXPECT_FALSE(std::filesystem::is_symlink(first));
    EXPECT_THAT(run({"--preparsed", first, dir + "/collection-2.bin"}), HasSubstr("HID++ reports: short, long\n"));
    // Nothing but the blobs and the victim is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 3);

    // The system's reason when a blob cannot be written: here a directory
    // stands at its name.
    std::filesystem::remove(first);
    // A directory now holds the first blob's name, so the next save must fail on it.
    std::filesystem::create_directory(first);
    try {
        run({"--save-preparsed", "sim:receiver", dir});
        ADD_FAILURE() << "wrote over a directory";
    }
    catch (const std::runtime_error &e) {
        EXPECT_EQ(e.what(), "cannot write " + first + ": " + std::strerror(EISDIR));
    }
    // Still three entries: the victim, the directory named collection-1.bin and collection-2.bin.
    // A temporary file left by the failed save would make four.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 3);
    // The fixture removes only files listed in _files, so this directory is removed by hand.
    std::filesystem::remove_all(dir);
}
#endif

TEST_F(PreparsedCommand, RefusesMixedOrIncompleteOptions)
{
    // First the directory argument is missing, then both modes are asked for at once. No such
    // device or file is set up, so the UsageError has to come from the options alone.
    EXPECT_THROW(run({"--save-preparsed", "sim:x"}), UsageError);
    EXPECT_THROW(run({"--preparsed", "a", "--save-preparsed", "b", "c"}), UsageError);
    EXPECT_THROW(run({"--preparsed", "/nonexistent/tavlo.bin"}), std::runtime_error);
}

} // namespace

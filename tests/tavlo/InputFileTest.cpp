// readSmallFile: files named on the command line, read with a cap.

#include "InputFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

using testing::HasSubstr;

namespace {

std::string failure(const std::string &name, std::size_t limit)
{
    try {
        readSmallFile(name, limit);
    }
    catch (const std::runtime_error &e) {
        return e.what();
    }
    return "";
}

class InputFile : public testing::Test
{
protected:
    // One per test: ctest runs them side by side.
    std::string file = testing::TempDir() + "tavlo-input-" +
                       testing::UnitTest::GetInstance()->current_test_info()->name() + ".bin";

    ~InputFile() override { std::remove(file.c_str()); }

    void write(std::size_t size) { std::ofstream(file, std::ios::binary) << std::string(size, '\x42'); }
};

TEST_F(InputFile, ReadsUpToTheLimit)
{
    // Sizes around the 4096-byte steps it reads in.
    for (std::size_t size : {0u, 1u, 4095u, 4096u, 4097u, 10000u}) {
        write(size);
        EXPECT_EQ(readSmallFile(file, 10000), std::vector<uint8_t>(size, 0x42)) << size;
    }
}

TEST_F(InputFile, RefusesOneByteMore)
{
    for (std::size_t limit : {0u, 4095u, 4096u, 10000u}) {
        write(limit + 1);
        EXPECT_EQ(failure(file, limit), file + " is too large (more than " + sizeText(limit) + ")") << limit;
    }
}

TEST_F(InputFile, NamesTheFileOnceWithTheReason)
{
    std::remove(file.c_str());
    EXPECT_EQ(failure(file, 100), "cannot open " + file + ": " + std::strerror(ENOENT));
    const std::string dir = testing::TempDir();
    EXPECT_EQ(failure(dir, 100), dir + " is a directory, not a file");
}

#ifndef _WIN32
// A file with no end stops at the cap instead of filling the memory.
TEST_F(InputFile, EndlessFileStopsAtTheCap)
{
    EXPECT_EQ(failure("/dev/zero", 1 << 20), "/dev/zero is too large (more than 1 MiB)");
}
#endif

TEST(InputFileSize, ShownInTheLargestWholeUnit)
{
    EXPECT_EQ(sizeText(16u << 20), "16 MiB");
    EXPECT_EQ(sizeText(1u << 20), "1 MiB");
    EXPECT_EQ(sizeText(4096), "4 KiB");
    EXPECT_EQ(sizeText(4095), "4095 bytes");
    EXPECT_EQ(sizeText(0), "0 bytes");
}

} // namespace

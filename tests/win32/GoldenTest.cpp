// Reconstruction cases, one per file in golden/: the capability entries of a
// blob, the descriptor dump expected from them and the error lines expected
// while rebuilding.
#include "PreparsedBlob.h"
#include "hid/ReportDescriptor.h"
#include "hid/preparsed/PreparsedData.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// One parsed case file: the input for the blob and the two results expected from it.
struct GoldenCase
{
    HID::Usage usage;
    unsigned unused = 1;
    // Indexed in the order input, output, feature, which is also the argument order of blob::make.
    std::vector<blob::Entry> blocks[3];
    std::string descriptor;
    std::vector<std::string> log;
};

// Reads the file in up to three parts: entries first, then the text after each "---" marker line.
// Throws if the file cannot be opened or an entry line does not parse.
GoldenCase readCase(const std::filesystem::path &file)
{
    std::ifstream in(file);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    GoldenCase c;
    enum { Entries, Descriptor, Log } part = Entries;
    for (std::string line; std::getline(in, line);) {
        if (line == "--- descriptor") {
            part = Descriptor;
            continue;
        }
        if (line == "--- log") {
            part = Log;
            continue;
        }
        if (part == Descriptor) {
            // Kept verbatim, blank lines and lines starting with # included, because the dump is
            // compared as one string.
            c.descriptor += line + "\n";
            continue;
        }
        if (part == Log) {
            if (!line.empty())
                c.log.push_back(line);
            continue;
        }
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "collection") {
            unsigned page, usage;
            words >> std::hex >> page >> usage;
            c.usage = HID::Usage(uint16_t(page), uint16_t(usage));
        }
        else if (kind == "unused")
            words >> c.unused;
        else {
            const char *kinds[3] = {"input", "output", "feature"};
            // An unknown kind gives 3, the distance to the end of the array, which is rejected
            // below.
            auto block = std::find(kinds, kinds + 3, kind) - kinds;
            unsigned page, id, position, size, count, bits, first, last;
            // The number base stays set until changed, so it is switched per group: 10 means 16 as
            // a page, ID, bits or usage, but ten as a position, size or count.
            words >> std::hex >> page >> id >> std::dec >> position >> size >> count >> std::hex >>
                bits >> first >> last;
            if (block == 3 || !words)
                throw std::runtime_error(file.string() + ": bad line: " + line);
            c.blocks[block].push_back({uint16_t(page), uint8_t(id), position, uint16_t(size),
                                       uint16_t(count), bits, uint16_t(first), uint16_t(last)});
        }
    }
    return c;
}

std::vector<std::string> caseFiles()
{
    std::vector<std::string> files;
    for (const auto &entry : std::filesystem::directory_iterator(TAVLO_WIN32_GOLDEN_DIR))
        if (entry.path().extension() == ".case")
            files.push_back(entry.path().filename().string());
    // Directory iteration has no defined order; sorting keeps the order of the tests stable.
    std::sort(files.begin(), files.end());
    return files;
}

class Golden : public ::testing::TestWithParam<std::string>
{
};

TEST_P(Golden, RebuildsTheExpectedDescriptor)
{
    GoldenCase c = readCase(std::filesystem::path(TAVLO_WIN32_GOLDEN_DIR) / GetParam());
    auto data = blob::make(c.usage, c.blocks[0], c.blocks[1], c.blocks[2], c.unused);
    // Has to exist before the reconstruction so that it catches the lines logged there.
    LogCapture log;
    HID::ReportCollection collection = HID::reconstructCollection(data.data(), data.size());
    std::ostringstream dump;
    HID::writeReportDescriptor(dump, {collection});
    EXPECT_EQ(dump.str(), c.descriptor);
    EXPECT_EQ(log.lines(), c.log);
}

// The directory is read when the tests are registered, so a new .case file becomes a test without
// a change here.
INSTANTIATE_TEST_SUITE_P(Cases, Golden, ::testing::ValuesIn(caseFiles()), [](const auto &info) {
    std::string name = std::filesystem::path(info.param).stem().string();
    // Test names may not hold other characters: a-b.case becomes a_b. The cast is needed because
    // isalnum is undefined for negative values.
    std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum((unsigned char)ch); }, '_');
    return name;
});

} // namespace

// tavlo hid --preparsed FILE... [--json]: the collections of one device
// rebuilt from saved preparsed-data blobs (one file per collection, in
// order), as the Windows backend would see them.
// tavlo hid --save-preparsed PATH DIR: writes those blobs of a device (on
// Windows) or of a virtual device (what the Windows driver would make of it).

#include "CommandLine.h"
#include "HidText.h"
#include "OutputFile.h"
#include "PreparsedCommand.h"
#include "TerminalText.h"

#include "hid/RawDevice.h"
#include "hid/ReportDescriptor.h"
#include "hid/preparsed/PreparsedData.h"
#include "hid/preparsed/PreparsedDataBuilder.h"
#include "hid/virtual/VirtualBus.h"

#ifdef _WIN32
#include "hid/windows/PreparsedDataReader.h"
#endif

#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

int showPreparsed(const std::vector<std::string> &files, bool json)
{
    HID::ReportDescriptor descriptor;
    for (const std::string &file : files) {
        std::vector<uint8_t> blob = readSmallFile(file);
        try {
            descriptor.push_back(HID::reconstructCollection(blob.data(), blob.size()));
        }
        catch (const std::runtime_error &e) {
            throw std::runtime_error(file + ": " + e.what());
        }
    }
    printDescriptorModel(std::cout, descriptor, json);
    return 0;
}

// A virtual device's blobs are what the Windows driver would make of its
// collections; a platform device's are the driver's own.
std::vector<std::vector<uint8_t>> preparsedData(const std::string &path)
{
    std::vector<std::vector<uint8_t>> blobs;
    if (HID::VirtualBus::instance().find(path)) {
        HID::RawDevice device(path);
        for (const HID::ReportCollection &collection : device.reportDescriptor())
            blobs.push_back(HID::PreparsedDataBuilder().build(collection));
        return blobs;
    }
#ifdef _WIN32
    return HID::readPreparsedData(path);
#else
    throw std::runtime_error("--save-preparsed reads the Windows HID driver's data: Windows and "
                             "virtual devices only");
#endif
}

// Each blob replaces its file in one step: an existing file (or a symbolic
// link planted in its place) is never written through.
int savePreparsed(const std::string &path, const std::string &dir)
{
    requireDirectory(dir);
    auto blobs = preparsedData(path);
    if (blobs.empty()) {
        std::cout << "No collection of " << terminalText(path) << " could be opened.\n";
        return 1;
    }
    for (std::size_t i = 0; i < blobs.size(); ++i) {
        const std::string name = dir + "/collection-" + std::to_string(i + 1) + ".bin";
        replaceFile(name, blobs[i]);
        std::cout << terminalText(name) << "\n";
    }
    return 0;
}

} // namespace

bool runPreparsedOptions(const CommandLine &args, int &exitCode)
{
    std::vector<std::string> files = args.optionValues("--preparsed");
    std::vector<std::string> save = args.optionValues("--save-preparsed");
    if (files.empty() && save.empty())
        return false;
    if (!files.empty() && !save.empty())
        throw UsageError("--preparsed and --save-preparsed do not go together");
    if (!save.empty()) {
        if (save.size() != 2)
            throw UsageError("--save-preparsed needs a device path and a directory");
        if (save[1].empty())
            throw UsageError("--save-preparsed: the directory is empty; give one, such as .");
        args.finish();
        exitCode = savePreparsed(save[0], save[1]);
        return true;
    }
    bool json = args.flag("--json");
    args.finish();
    exitCode = showPreparsed(files, json);
    return true;
}

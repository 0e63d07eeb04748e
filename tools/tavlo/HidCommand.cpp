// tavlo hid: every HID device the monitor finds, with its collections and
// the HID++ report types its descriptor carries.

#include "CommandLine.h"
#include "Commands.h"
#include "DescriptorJson.h"
#include "HidText.h"
#include "HidrawOptions.h"
#include "PreparsedCommand.h"
#include "TerminalText.h"

#include "hid/DeviceMonitor.h"
#include "hid/RawDevice.h"
#include "hid/ReportDescriptor.h"

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct HidOptions
{
    bool dump = false; // the descriptor model of each device
};

HidOptions parseOptions(const CommandLine &args)
{
    HidOptions options;
    options.dump = args.flag("--dump");
    args.finish();
    return options;
}

// What the listing shows of one device, wherever its model came from.
struct HidDeviceEntry
{
    std::string path;
    std::string error; // why it could not be opened; the rest is then empty
    uint16_t vendorID = 0;
    uint16_t productID = 0;
    std::string name;
    HID::ReportDescriptor descriptor;
};

HidDeviceEntry openEntry(const std::string &path)
{
    HidDeviceEntry entry;
    entry.path = path;
    try {
        HID::RawDevice device(path);
        entry.vendorID = device.vendorID();
        entry.productID = device.productID();
        entry.name = device.name();
        entry.descriptor = device.reportDescriptor();
    }
    catch (const std::exception &e) {
        entry.error = e.what();
    }
    return entry;
}

class PathList : public HID::DeviceMonitor
{
public:
    std::vector<std::string> paths;

protected:
    void addDevice(const char *path) override { paths.emplace_back(path); }
    void removeDevice(const char *) override {}
};

void printEntry(std::ostream &out, const HidDeviceEntry &entry, const HidOptions &options)
{
    out << terminalText(entry.path) << "\n";
    if (!entry.error.empty()) {
        out << "  cannot open: " << terminalText(entry.error) << "\n";
        return;
    }
    out << "  " << hex4(entry.vendorID) << ":" << hex4(entry.productID);
    if (!entry.name.empty())
        out << "  " << terminalText(entry.name);
    out << "\n";
    out << "  collections:";
    if (entry.descriptor.empty())
        out << " none opened";
    for (const HID::ReportCollection &collection : entry.descriptor)
        out << " " << hex4(collection.usage.usage_page) << ":" << hex4(collection.usage.usage);
    out << "\n";
    // The check's warnings about skipped collections stay off the terminal:
    // the line says the same in its own words.
    out << "  " << hidppReportTypes(hidppFlagsQuietly(entry.descriptor)) << "\n";
    if (options.dump) {
        std::ostringstream dump;
        HID::writeReportDescriptor(dump, entry.descriptor);
        std::istringstream lines(dump.str());
        for (std::string line; std::getline(lines, line);)
            out << "    " << line << "\n";
    }
}

} // namespace

int runHidCommand(const CommandLine &args)
{
    int exitCode = 0;
    if (runPreparsedOptions(args, exitCode))
        return exitCode;
    if (runHidrawOptions(args, exitCode))
        return exitCode;
    const HidOptions options = parseOptions(args);

    PathList monitor;
    monitor.enumerate();
    if (monitor.paths.empty()) {
        std::cout << "No HID devices found.\n";
        return 0;
    }
    bool first = true;
    for (const std::string &path : monitor.paths) {
        if (!first)
            std::cout << "\n";
        first = false;
        printEntry(std::cout, openEntry(path), options);
    }
    return 0;
}

// tavlo hid: every HID device the monitor finds, with its collections and
// the HID++ report types its descriptor carries; with --json as one object.

#include "CommandLine.h"
#include "Commands.h"
#include "DescriptorJson.h"
#include "HidText.h"
#include "HidrawOptions.h"
#include "JsonOutput.h"
#include "PreparsedCommand.h"
#include "TerminalText.h"

#include "hid/DeviceMonitor.h"
#include "hid/RawDevice.h"
#include "hid/ReportDescriptor.h"

#include <algorithm>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// At most one of the two is set once parseOptions has returned; printEntry looks only at dump, and
// runHidCommand picks the output form by json.
struct HidOptions
{
    bool dump = false; // the descriptor model of each device
    bool json = false; // the list as one JSON object
};

HidOptions parseOptions(const CommandLine &args)
{
    HidOptions options;
    options.dump = args.flag("--dump");
    options.json = args.flag("--json");
    args.finish();
    if (options.dump && options.json)
        throw UsageError("hid: --dump and --json do not go together (hid --descriptor FILE --json shows a model)");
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

// Reads what the listing needs into a plain entry, so that printEntry and entryJson work from the
// same data and never touch the device.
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
        // The failure becomes part of the entry, so one device that cannot be opened does not end
        // the listing of the others.
        entry.error = e.what();
    }
    return entry;
}

// Gathers paths while enumerate runs and opens nothing itself; runHidCommand opens the devices
// afterwards, one by one.
class PathList : public HID::DeviceMonitor
{
public:
    std::vector<std::string> paths;

protected:
    // The string made here is a copy, so the path stays usable after the callback returns.
    void addDevice(const char *path) override { paths.emplace_back(path); }
    void removeDevice(const char *) override {}
};

// Writes one device as indented lines under its path. An entry with an error ends after that
// error, since its ids and collections hold only defaults.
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
        // The model is written to a string first so that each of its lines can be indented by four
        // spaces under the device.
        std::ostringstream dump;
        HID::writeReportDescriptor(dump, entry.descriptor);
        std::istringstream lines(dump.str());
        for (std::string line; std::getline(lines, line);)
            out << "    " << line << "\n";
    }
}

// The longest report of `type` in bytes, its id byte counted when the
// collection numbers its reports; 0 when it declares none.
unsigned reportLength(const HID::ReportCollection &collection, HID::ReportID::Type type)
{
    // Stays 0 when no report has the wanted type, which entryJson passes on as the length.
    unsigned longest = 0;
    for (const auto &report : collection.reports) {
        if (report.first.type != type)
            continue;
        // Fields are added up in bits and rounded up to bytes once per report, as a field need not
        // fill a byte. Three fields of 1 bit give (3 + 7) / 8 = 1 byte; 19 fields of 8 bits under
        // a nonzero id give 19 + 1 = 20.
        unsigned long bits = 0;
        for (const HID::ReportField &field : report.second)
            bits += static_cast<unsigned long>(field.count) * field.size;
        longest = std::max(longest, static_cast<unsigned>((bits + 7) / 8) + (report.first.id != 0 ? 1u : 0u));
    }
    return longest;
}

// A device that failed to open yields only path and error, so a reader of the JSON must check for
// error before using the other members.
nlohmann::json entryJson(const HidDeviceEntry &entry)
{
    nlohmann::json device = {{"path", entry.path}};
    if (!entry.error.empty()) {
        device["error"] = entry.error;
        return device;
    }
    device["vendorId"] = hexId(entry.vendorID, 4);
    device["productId"] = hexId(entry.productID, 4);
    device["name"] = entry.name;
    nlohmann::json collections = nlohmann::json::array();
    for (const HID::ReportCollection &collection : entry.descriptor)
        collections.push_back({{"usagePage", hexId(collection.usage.usage_page, 4)},
                               {"usage", hexId(collection.usage.usage, 4)},
                               {"inputReportLength", reportLength(collection, HID::ReportID::Type::Input)},
                               {"outputReportLength", reportLength(collection, HID::ReportID::Type::Output)},
                               {"featureReportLength", reportLength(collection, HID::ReportID::Type::Feature)}});
    device["collections"] = std::move(collections);
    return device;
}

} // namespace

// The two option helpers come first, and each ends the command with its own exit code when it
// returns true. Only when both decline are the listing's flags parsed.
int runHidCommand(const CommandLine &args)
{
    int exitCode = 0;
    if (runPreparsedOptions(args, exitCode))
        return exitCode;
    if (runHidrawOptions(args, exitCode))
        return exitCode;
    // Parsed before the enumeration, so a wrong pair of flags throws before the listing opens a
    // device.
    const HidOptions options = parseOptions(args);

    PathList monitor;
    monitor.enumerate();
    if (options.json) {
        // With no devices this stays an empty array, so the JSON form still prints an object where
        // the text form prints a sentence.
        nlohmann::json devices = nlohmann::json::array();
        for (const std::string &path : monitor.paths)
            devices.push_back(entryJson(openEntry(path)));
        printJsonSuccess({{"devices", std::move(devices)}});
        return 0;
    }
    if (monitor.paths.empty()) {
        std::cout << "No HID devices found.\n";
        return 0;
    }
    // Puts a blank line between devices, with none before the first or after the last.
    bool first = true;
    for (const std::string &path : monitor.paths) {
        if (!first)
            std::cout << "\n";
        first = false;
        printEntry(std::cout, openEntry(path), options);
    }
    return 0;
}

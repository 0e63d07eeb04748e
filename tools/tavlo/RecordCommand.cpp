// tavlo record PATH [INDEX] [--out FILE] [--with-properties] [--exchange]
// [--keep-ids]: a device read and written down as a scenario file
// (docs/recording.md).

#include "Anonymiser.h"
#include "CommandLine.h"
#include "Commands.h"
#include "DeviceRecorder.h"
#include "ExchangeLog.h"
#include "HostArguments.h"
#include "JsonOutput.h"
#include "OutputFile.h"

#include "hidpp/SimpleDispatcher.h"
#include "misc/Version.h"
#include "native/DeviceSession.h"
#include "sim/ScenarioDevice.h"
#include "sim/ScenarioError.h"

#include <chrono>
#include <ctime>
#include <iostream>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>

namespace {

using Json = nlohmann::ordered_json;

struct RecordArguments
{
    std::string path;
    std::optional<std::string> out;
    bool keepIds = false;
    bool exchange = false;
    RecordOptions options;
};

RecordArguments parseArguments(const CommandLine &args)
{
    RecordArguments a;
    a.out = args.option("--out");
    a.keepIds = args.flag("--keep-ids");
    a.exchange = args.flag("--exchange");
    a.options.withProperties = args.flag("--with-properties");
    a.options.libraryReads = a.exchange;
    a.path = args.positional(0, "PATH");
    // Only the index is asked for: finish() names any argument after it.
    const std::size_t count = args.positionals().size();
    if (count > 1)
        a.options.index = parseByte(args.positional(1, "INDEX"), "INDEX");
    if (count > 2)
        throw UsageError(args.command() + ": unexpected argument " + args.positionals()[2]);
    args.finish();
    if (a.out && a.out->empty())
        throw UsageError("--out needs a file name");
    return a;
}

std::string utcNow()
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
#if defined(_WIN32)
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// The exchange device beside the recorded one: the same identity and
// collections, answering from the log.
Json exchangeDevice(const Json &device, std::vector<ExchangeLog::Entry> entries)
{
    Json exchange = {{"kind", "exchange"}, {"name", device["name"].get<std::string>() + "-exchange"}};
    for (const char *key : {"vendorId", "productId", "manufacturer", "product", "bus", "collections"})
        if (device.contains(key))
            exchange[key] = device[key];
    exchange["exchange"] = ExchangeLog::toJson(entries);
    return exchange;
}

// The device as a scenario device, and the log of what was said.
Json recordPath(const RecordArguments &a, ExchangeLog &log)
{
    // As every operation of the library: the device is ours while we read it.
    TavloNative::DeviceSession session(a.path, HIDPP::DeviceIndex::Direct);
    HIDPP::SimpleDispatcher *dispatcher = nullptr;
    try {
        dispatcher = &session.link();
    }
    catch (const HIDPP::Dispatcher::NoHIDPPReportException &) {
        if (a.options.index && *a.options.index != 0xFF)
            throw std::runtime_error(a.path + " has no HID++ collection: nothing is paired to it");
        HID::RawDevice raw(a.path);
        return recordPlainDevice(a.path, scenarioName(a.path, raw.name()));
    }
    // The log outlives the dispatcher, which goes first however this ends.
    if (a.exchange)
        dispatcher->rawDevice().setTap(&log);
    const std::string name = scenarioName(a.path, dispatcher->rawDevice().name());
    return recordDevice(*dispatcher, name, a.options);
}

void writeOutput(const RecordArguments &a, const std::string &text)
{
    if (!a.out) {
        std::cout << text;
        return;
    }
    // Through a temporary file beside it: a file already there is replaced
    // only by a complete recording, and a symbolic link is replaced, not
    // written through.
    replaceFile(*a.out, std::vector<uint8_t>(text.begin(), text.end()));
    std::cout << "Recorded " << a.path << " into " << *a.out << "\n";
}

} // namespace

int runRecordCommand(const CommandLine &args)
{
    const RecordArguments a = parseArguments(args);

    ExchangeLog log;
    Json device = recordPath(a, log);
    // An index of a receiver's empty slot: there is nothing to write down.
    if (a.options.index && device["kind"] == "receiver" && device.value("paired", Json::array()).empty())
        throw std::runtime_error("nothing paired at index " + hexId(*a.options.index, 2) + " of " + a.path);
    std::vector<ExchangeLog::Entry> entries = log.entries();

    Json recorded = {{"at", utcNow()}, {"by", std::string("tavlo ") + Version::text()}};
    if (a.keepIds) {
        recorded["path"] = a.path;
        recorded["idsKept"] = true;
    }
    else {
        Anonymiser anonymiser(std::random_device{}());
        anonymiser.anonymiseDevice(device, "devices[0]");
        if (a.exchange)
            anonymiser.anonymiseExchange(entries, "devices[1]");
        recorded["replaced"] = anonymiser.replaced();
    }

    Json devices = Json::array({device});
    // A device without HID++ was only opened: there is no exchange to replay.
    if (a.exchange && device["kind"] != "plain")
        devices.push_back(exchangeDevice(device, entries));
    const Json file = {{"comment", "Recorded by tavlo record; see docs/recording.md."},
                       {"recorded", recorded},
                       {"devices", devices}};
    // Device text that is no valid UTF-8 cannot stand in JSON as it is.
    const std::string text = file.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";

    // What we write must load: a recording that does not is our fault.
    try {
        sim::readScenario(text, a.out ? *a.out : "the recording");
    }
    catch (const sim::ScenarioError &e) {
        throw std::runtime_error(std::string("the recording is no valid scenario: ") + e.what());
    }
    writeOutput(a, text);
    return 0;
}

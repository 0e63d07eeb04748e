// The "exchange" device of a scenario: a recorded log of requests and their
// answers, replayed byte for byte.

#include "sim/ScenarioReaders.h"

#include "misc/Hex.h"
#include "sim/Collections.h"
#include "sim/ExchangeDevice.h"

#include <cmath>

namespace sim {

namespace {

// The longest report a log may hold: a very long HID++ report is 64 bytes,
// other collections may declare longer reports, and a bad file must not make
// us allocate without bound.
constexpr std::size_t MaxReportBytes = 1024;
// The error text in readDelayScale spells this limit out as 100, so the two must change together.
constexpr double MaxDelayScale = 100.0;

// "10 ff 00 11 00 00 00": two hexadecimal digits per byte, blanks between
// bytes allowed.
std::vector<uint8_t> readReport(const ScenarioNode &node)
{
    if (!node.value().is_string())
        node.fail("expected a report as hexadecimal bytes, e.g. \"10 ff 00 11 00 00 00\"");
    const std::string text = node.string();
    std::vector<uint8_t> bytes;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        const std::optional<uint64_t> byte =
            i + 1 < text.size() ? Hex::parse(std::string_view(text).substr(i, 2)) : std::nullopt;
        if (!byte)
            node.fail("expected two hexadecimal digits per byte at offset " + std::to_string(i));
        bytes.push_back(uint8_t(*byte));
        i += 2;
    }
    if (bytes.empty())
        node.fail("a report has at least one byte");
    if (bytes.size() > MaxReportBytes)
        node.fail("at most " + std::to_string(MaxReportBytes) + " bytes in a report");
    return bytes;
}

// An entry may leave out "answers". Its request still matches in the replay, so the device stays
// silent without counting it as a failure.
ExchangeDevice::Entry readEntry(const ScenarioNode &node)
{
    node.allowOnly({"request", "answers"});
    ExchangeDevice::Entry entry;
    entry.request = readReport(node.member("request"));
    if (auto answers = node.optional("answers")) {
        for (std::size_t i = 0; i < answers->size(); ++i) {
            const ScenarioNode a = answers->element(i);
            a.allowOnly({"report", "delayMs"});
            ExchangeDevice::Answer answer;
            answer.report = readReport(a.member("report"));
            // A missing delay is 0, and the upper bound of 600000 ms is ten minutes.
            answer.delay = std::chrono::milliseconds(a.numberOr<unsigned>("delayMs", 0, 600000));
            entry.answers.push_back(std::move(answer));
        }
    }
    return entry;
}

double readDelayScale(const ScenarioNode &node)
{
    // The type is tested first, so the conversions to its right run on numbers only. Zero is
    // allowed and makes all the answers due without delay.
    const ScenarioNode::json &v = node.value();
    if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < 0 ||
        v.get<double>() > MaxDelayScale)
        node.fail("expected a number from 0 to 100");
    return v.get<double>();
}

} // namespace

// Fills the identity and the replay settings, then builds the model last, because the finished
// config is moved into it. Keys that are absent keep the defaults of ExchangeDevice::Config:
// matched order and a scale of 1.
ScenarioDevice readExchange(const ScenarioNode &node)
{
    node.allowOnly(joinKeys(IdentityFields, {"order", "delayScale", "knobs", "exchange"}));
    ScenarioDevice device;
    readIdentity(node, device.info, 0x5206, "HID++ 2.0 device");
    device.info.collections = readCollections(
        node, {{Collections::hidppShort(), false}, {Collections::hidppLong(), false}});

    ExchangeDevice::Config config;
    if (auto order = node.optional("order"))
        config.order = order->choice<ExchangeDevice::Order>(
            {{"matched", ExchangeDevice::Order::Matched}, {"recorded", ExchangeDevice::Order::Recorded}});
    if (auto scale = node.optional("delayScale"))
        config.delayScale = readDelayScale(*scale);
    if (auto knobs = node.optional("knobs")) {
        // The answers are what was recorded: only the link's knob applies.
        knobs->allowOnly({"immediateTimeouts"});
        // This knob is stored on the scenario device; the ExchangeDevice model never sees it.
        device.immediateTimeouts = knobs->boolOr("immediateTimeouts", false);
    }
    // The key is required, but an empty list is not refused here. A device with no entries treats
    // its first request as the unexpected one.
    const ScenarioNode entries = node.member("exchange");
    for (std::size_t i = 0; i < entries.size(); ++i)
        config.entries.push_back(readEntry(entries.element(i)));

    device.model = std::make_shared<ExchangeDevice>(std::move(config));
    return device;
}

} // namespace sim

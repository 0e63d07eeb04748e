// tavlo call PATH INDEX FEATURE FUNCTION [BYTES...]: one raw feature request
// and the bytes of its answer.

#include "CommandLine.h"
#include "Commands.h"
#include "FailureText.h"
#include "HostArguments.h"
#include "HostOutput.h"
#include "JsonOutput.h"

#include "hidpp20/Error.h"
#include "hidpp20/FeatureNames.h"
#include "misc/Hex.h"
#include "native/ArgumentException.h"
#include "native/HIDPPWrapper.h"

#include <iostream>
#include <optional>
#include <string_view>

using namespace TavloNative;

namespace {

// Hexadecimal digits, with or without 0x, at most `digits` of them; a
// UsageError naming `what` otherwise.
uint64_t parseHex(const std::string &text, std::size_t digits, uint64_t most, const std::string &what,
                  const std::string &form)
{
    // The prefix comes off before the digits are counted, so "0x1004" passes as four digits. A
    // bare "0x" keeps its two characters, as stripping it would leave nothing to parse.
    std::string_view body(text);
    if (body.size() > 2 && Hex::prefixed(body))
        body.remove_prefix(2);
    std::optional<uint64_t> value;
    // The length limit counts leading zeros too: with four digits allowed, "01004" is refused
    // although its value would fit.
    if (!body.empty() && body.size() <= digits)
        value = Hex::parse(body);
    // Callers narrow the result with a cast, so `most` has to fit their type: 0xFFFF for the
    // uint16_t feature, 0xFF for a parameter byte.
    if (!value || *value > most)
        throw UsageError(what + " must be " + form + ", not \"" + text + "\"");
    return *value;
}

uint8_t parseFunction(const std::string &text)
{
    // Decimal, or 0x-hex, as INDEX; a bare letter ("a") too.
    uint8_t value = 0;
    try {
        value = parseByte(text, "FUNCTION");
    }
    catch (const UsageError &) {
        // Any value above 15 would do here. It sends text that parseByte rejects into the range
        // check below, so "xyz" and "16" end in the same message naming 0 to 15.
        value = 0xFF;
    }
    if (value > 15)
        throw UsageError("FUNCTION must be a number from 0 to 15, not \"" + text + "\"");
    return value;
}

// The blank goes in front of every byte but the first, so 0x12 and 0x34 give "12 34" with none
// trailing. No bytes give an empty string.
std::string spaced(const std::vector<uint8_t> &bytes)
{
    std::string out;
    for (uint8_t b : bytes)
        out += (out.empty() ? "" : " ") + hexId(b, 2);
    return out;
}

std::string errorText(uint8_t code)
{
    return "0x" + hexId(code, 2) + " (" + HIDPP20::Error(code).what() + ")";
}

} // namespace

int runCallCommand(const CommandLine &args)
{
    bool json = args.flag("--json");
    DeviceAddress address = deviceAddress(args);
    const auto feature = static_cast<uint16_t>(
        parseHex(args.positional(2, "FEATURE"), 4, 0xFFFF, "FEATURE", "a feature id such as 0x1004"));
    const uint8_t function = parseFunction(args.positional(3, "FUNCTION"));
    // Taking all positionals marks the BYTES as used; without this, finish() would reject them as
    // unexpected arguments. Their values and number are checked below instead.
    std::vector<std::string> positionals = args.positionals();
    args.finish();
    auto params = std::make_shared<std::vector<uint8_t>>();
    // PATH, INDEX, FEATURE and FUNCTION fill positions 0 to 3, so the bytes start at 4, and i - 3
    // numbers them from 1 in the error message.
    for (std::size_t i = 4; i < positionals.size(); ++i)
        params->push_back(static_cast<uint8_t>(
            parseHex(positionals[i], 2, 0xFF, "BYTE " + std::to_string(i - 3), "a hexadecimal byte such as 12 or 0x12")));
    // This limit holds for every device. A device with smaller reports can still refuse a list
    // that passes here, which arrives as the ArgumentException caught below.
    if (params->size() > HIDPPWrapper::MaxFeatureParameters)
        throw UsageError("at most " + std::to_string(HIDPPWrapper::MaxFeatureParameters) +
                         " BYTES, not " + std::to_string(params->size()));

    auto info = std::make_shared<FeatureCallInfo>();
    bool answered = false;
    try {
        answered = withAddressHint(address, [&] {
            return HIDPPWrapper::CallFeature(HostString::FromUtf8(address.path), address.index, feature, function,
                                             params, info);
        });
    }
    catch (const ArgumentException &e) {
        // More bytes than this device's reports hold: the command line's fault.
        throw UsageError(e.what());
    }
    const char *name = HIDPP20::featureName(feature);
    // Built after the call because the feature index comes from info. The success answer and both
    // failure reports start from these fields. A feature without a known name gives a JSON null,
    // since a JSON string cannot be made from a null pointer.
    nlohmann::json request = {{"path", address.path},
                              {"index", hexId(address.index, 2)},
                              {"feature", hexId(feature, 4)},
                              {"featureName", name ? nlohmann::json(name) : nlohmann::json(nullptr)},
                              {"featureIndex", hexId(info->FeatureIndex, 2)},
                              {"function", function}};
    if (!answered) {
        // A nonzero code is the device's own error answer and is reported with its name. With zero
        // there is no such answer, and the reason comes from LastFailure.
        if (info->ErrorCode != 0) {
            nlohmann::json fields = request;
            fields["errorCode"] = hexId(info->ErrorCode, 2);
            fields["errorName"] = HIDPP20::Error(info->ErrorCode).what();
            return operationFailed(deviceText(address) + " answered with the error " + errorText(info->ErrorCode), json,
                                   fields);
        }
        return operationFailed(failureLine("call", address), json, LastFailure::get(), request);
    }
    const std::vector<uint8_t> &bytes = *info->Parameters;
    if (json) {
        nlohmann::json array = nlohmann::json::array();
        for (uint8_t b : bytes)
            array.push_back(hexId(b, 2));
        nlohmann::json fields = request;
        fields["answer"] = std::move(array);
        printJsonSuccess(std::move(fields));
        return 0;
    }
    // An answer without bytes prints an empty line.
    std::cout << spaced(bytes) << "\n";
    return 0;
}

// tavlo pair PATH: pairs a new device to a receiver, showing each step as it
// comes (the passkey and how to enter it among them) and the result.
// tavlo unpair PATH INDEX: unpairs the device at INDEX.
//
// Ctrl-C, SIGTERM or SIGHUP during pair cancel it; the library closes the
// receiver's pairing lock before the command ends.

#include "CommandLine.h"
#include "Commands.h"
#include "HostArguments.h"
#include "HostOutput.h"
#include "Interrupt.h"
#include "JsonOutput.h"
#include "TerminalText.h"

#include "native/HIDPPWrapper.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

using namespace TavloNative;

namespace {

constexpr int DefaultTimeout = 30;

int timeoutOf(const CommandLine &args)
{
    const std::optional<std::string> text = args.option("--timeout");
    if (!text)
        return DefaultTimeout;
    const bool digits = !text->empty() && text->size() <= 3 &&
                        std::all_of(text->begin(), text->end(), [](char c) { return c >= '0' && c <= '9'; });
    const int seconds = digits ? std::stoi(*text) : 0;
    if (seconds < 1 || seconds > 255)
        throw UsageError("--timeout must be a number of seconds from 1 to 255, not \"" + *text + "\"");
    return seconds;
}

// The receiver's kind codes as list shows the device types.
std::string kindName(uint8_t kind)
{
    switch (kind) {
    case 1: return "keyboard";
    case 2: return "mouse";
    case 3: return "numpad";
    case 4: return "presenter";
    case 8: return "trackball";
    case 9: return "touchpad";
    default: return "unknown";
    }
}

std::string reasonName(PairingFailure reason)
{
    switch (reason) {
    case PairingFailure::None: return "none";
    case PairingFailure::Timeout: return "timeout";
    case PairingFailure::NotSupported: return "not-supported";
    case PairingFailure::TooManyDevices: return "too-many-devices";
    case PairingFailure::SequenceTimeout: return "sequence-timeout";
    case PairingFailure::DeviceTimeout: return "device-timeout";
    case PairingFailure::DeviceFailed: return "failed";
    case PairingFailure::Cancelled: return "cancelled";
    case PairingFailure::Other: return "other";
    }
    return "other";
}

// "right, left, ..., then both buttons together".
std::string clickText(const std::string &clicks)
{
    std::string out;
    for (char c : clicks)
        out += std::string(out.empty() ? "" : ", ") + (c == 'r' ? "right" : "left");
    return out + ", then both buttons together";
}

nlohmann::json stepJson(const PairingStep &s)
{
    switch (s.Kind) {
    case PairingStepKind::Open:
        return {{"step", "open"}};
    case PairingStepKind::DeviceFound: {
        nlohmann::json j = {{"step", "found"},
                            {"kind", kindName(s.DeviceKind)},
                            {"name", s.Name.IsNull() ? nullptr : nlohmann::json(s.Name.ToUtf8())},
                            {"wirelessProductId", hexId(s.WirelessProductId, 4)}};
        if (!s.Address.IsNull())
            j["address"] = s.Address.ToUtf8();
        return j;
    }
    case PairingStepKind::Passkey: {
        nlohmann::json j = {{"step", "passkey"},
                            {"passkey", s.Passkey.ToUtf8()},
                            {"entry", s.Entry == PasskeyEntry::Typed ? "typed" : "clicked"}};
        if (s.Entry == PasskeyEntry::Clicked) {
            nlohmann::json clicks = nlohmann::json::array();
            for (char c : s.Clicks.ToUtf8())
                clicks.push_back(c == 'r' ? "right" : "left");
            j["clicks"] = std::move(clicks);
        }
        return j;
    }
    case PairingStepKind::Paired:
        return {{"step", "paired"}, {"index", hexId(s.Index, 2)}};
    case PairingStepKind::Failed:
        return {{"step", "failed"}, {"reason", reasonName(s.Reason)}, {"code", hexId(s.ReasonCode, 2)},
                {"text", s.Text.ToUtf8()}};
    }
    return nlohmann::json::object();
}

void showStep(const PairingStep &s, const std::string &path, int seconds)
{
    switch (s.Kind) {
    case PairingStepKind::Open:
        std::cout << "Pairing on " << terminalText(path) << " for " << seconds
                  << " s: switch the new device on, or press its connect button." << std::endl;
        break;
    case PairingStepKind::DeviceFound:
        std::cout << "Found " << kindName(s.DeviceKind)
                  << (s.Name.IsNull() || s.Name.Length() == 0 ? "" : " \"" + terminalText(s.Name.ToUtf8()) + "\"")
                  << ", wireless product id " << hexId(s.WirelessProductId, 4)
                  << (s.Address.IsNull() ? "" : ", address " + s.Address.ToUtf8()) << std::endl;
        break;
    case PairingStepKind::Passkey:
        if (s.Entry == PasskeyEntry::Typed)
            std::cout << "Passkey " << s.Passkey.ToUtf8() << ": type it on the device, then Enter." << std::endl;
        else
            std::cout << "Passkey " << s.Passkey.ToUtf8() << ": click " << clickText(s.Clicks.ToUtf8()) << "."
                      << std::endl;
        break;
    case PairingStepKind::Paired:
    case PairingStepKind::Failed:
        // The result follows.
        break;
    }
}

// Why the library refused, as it recorded it for the calling thread.
std::string because(const std::string &text = LastFailure::get().text)
{
    return text.empty() ? "" : ": " + text;
}

// The result as the last line of the steps' lines, or as the command's one
// object.
int failed(const std::string &message, bool json, const nlohmann::json &fields)
{
    if (!json)
        return operationFailed(message);
    nlohmann::json object = {{"ok", false}, {"error", message}};
    object.update(fields);
    printJsonLine(object);
    return operationFailed(message);
}

} // namespace

int runPairCommand(const CommandLine &args)
{
    const bool json = args.flag("--json");
    const int seconds = timeoutOf(args);
    const std::string path = args.positional(0, "PATH");
    args.finish();

    // Signals blocked before the pairing's thread starts: this thread waits
    // for a signal, which cancels the pairing, or for the pairing's end.
    Interrupt interrupt;
    PairingStep result;
    bool paired = false;
    std::exception_ptr failure;
    std::string reason;
    std::thread pairing([&] {
        try {
            paired = HIDPPWrapper::PairDevice(HostString::FromUtf8(path), seconds, [&](const PairingStep &s) {
                if (s.Kind == PairingStepKind::Paired || s.Kind == PairingStepKind::Failed)
                    result = s;
                if (json)
                    printJsonLine(stepJson(s));
                else
                    showStep(s, path, seconds);
                std::cout.flush();
                return true;
            });
            reason = LastFailure::get().text;
        }
        catch (...) {
            failure = std::current_exception();
        }
        interrupt.wake();
    });
    if (interrupt.wait())
        HIDPPWrapper::CancelPairing(HostString::FromUtf8(path));
    pairing.join();
    if (failure)
        std::rethrow_exception(failure);

    if (!paired) {
        if (result.Kind != PairingStepKind::Failed)
            return failed("no pairing on " + path + because(reason), json, {{"path", path}});
        nlohmann::json fields = {{"path", path}, {"reason", reasonName(result.Reason)},
                                 {"code", hexId(result.ReasonCode, 2)}};
        return failed("pairing on " + path + " failed: " + result.Text.ToUtf8(), json, fields);
    }
    if (json) {
        printJsonLine({{"ok", true},
                       {"path", path},
                          {"index", hexId(result.Index, 2)},
                          {"kind", kindName(result.DeviceKind)},
                          {"name", result.Name.IsNull() ? nullptr : nlohmann::json(result.Name.ToUtf8())},
                          {"wirelessProductId", hexId(result.WirelessProductId, 4)}});
        return 0;
    }
    std::cout << "Paired at index " << indexText(result.Index) << ": " << kindName(result.DeviceKind)
              << (result.Name.IsNull() || result.Name.Length() == 0 ? ""
                                                                     : " \"" + terminalText(result.Name.ToUtf8()) + "\"")
              << std::endl;
    return 0;
}

int runUnpairCommand(const CommandLine &args)
{
    const bool json = args.flag("--json");
    const DeviceAddress device = deviceAddress(args);
    args.finish();

    if (!HIDPPWrapper::UnpairDevice(HostString::FromUtf8(device.path), device.index))
        return operationFailed("could not unpair " + deviceText(device) + because(), json);
    if (json) {
        printJsonSuccess({{"path", device.path}, {"index", hexId(device.index, 2)}});
        return 0;
    }
    std::cout << "Unpaired " << deviceText(device) << std::endl;
    return 0;
}

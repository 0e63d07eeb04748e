#include "FailureText.h"

#include "HostOutput.h"
#include "JsonOutput.h"

#include "hidpp/DeviceIndex.h"
#include "hidpp/SimpleDispatcher.h"
#include "misc/Log.h"
#include "native/FailureReason.h"

#ifdef __linux__
#include "hid/linux/HidrawSettings.h"
#include "hid/linux/SysfsTree.h"

#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <optional>
#include <regex>

using TavloNative::FailureReason;

namespace {

bool isHidrawNode(const std::string &path)
{
    // Static, so the pattern is compiled once. The whole path has to match: "/dev/hidraw3" does,
    // "/dev/hidraw" and "/dev/hidraw3/x" do not.
    static const std::regex node("/dev/hidraw[0-9]+");
    return std::regex_match(path, node);
}

// The sysfs path of the device a hidraw node belongs to, when sysfs has it.
std::optional<std::string> devicePathOfNode(const std::string &node)
{
#ifdef __linux__
    try {
        const HID::SysfsTree tree(HID::HidrawSettings::current().sysfsRoot);
        if (tree.root().empty())
            return std::nullopt;
        // Dropping five characters removes "/dev/", so "/dev/hidraw3" is looked up as "hidraw3".
        // This relies on the caller having checked the path with isHidrawNode().
        const auto dir = HID::SysfsTree::canonical(tree.root() + "/class/hidraw/" + node.substr(5));
        if (!dir)
            return std::nullopt;
        if (const auto found = tree.node(*dir))
            return found->physicalDevice;
    }
    catch (const std::exception &) {
    }
#else
    (void)node;
#endif
    return std::nullopt;
}

// A device whose hidraw nodes cannot be opened (no udev rule giving access,
// usually) opens with no collections and so "has no HID++ reports": the
// node that fails, and why, or "" when every node opens.
std::string unopenedNode(const std::string &path)
{
#ifdef __linux__
    try {
        const HID::HidrawSettings settings = HID::HidrawSettings::current();
        const HID::SysfsTree tree(settings.sysfsRoot);
        // Stops at the first node that fails; nodes that open are closed again at once.
        for (const HID::HidrawNode &node : tree.deviceNodes(path)) {
            const std::string nodePath = settings.devRoot + "/" + node.name;
            errno = 0;
            const int fd = settings.open(nodePath);
            if (fd >= 0) {
                ::close(fd);
                continue;
            }
            // Saved straight away, because building the message makes further calls that may
            // change errno.
            const int error = errno;
            return "cannot open " + nodePath + ": " + std::strerror(error) +
                   (error == EACCES || error == EPERM ? " (see the udev rule in docs/hidraw.md)" : "");
        }
    }
    catch (const std::exception &) {
    }
#else
    (void)path;
#endif
    return "";
}

// Whether the device at `path` answers at index 0xff as HID++ 2.0 or later:
// a device attached directly, not a receiver.
bool attachedDirectly(const std::string &path)
{
    // Its warnings and errors are no news to the person at the shell.
    const bool warnings = Log::WarningLevel.isEnabled(nullptr);
    // Both levels are saved before either is changed, so each gets back its own earlier state.
    const bool errors = Log::ErrorLevel.isEnabled(nullptr);
    Log::WarningLevel.setEnabled(false);
    Log::ErrorLevel.setEnabled(false);
    bool direct = false;
    try {
        HIDPP::SimpleDispatcher dispatcher(path.c_str());
        HIDPP::Device device(&dispatcher, HIDPP::DeviceIndex::Direct);
        // A major version of 2 or more counts as direct; a device that reports 1.0 does not, nor
        // does one whose probe throws.
        direct = std::get<0>(device.protocolVersion()) >= 2;
    }
    catch (const std::exception &) {
    }
    // Reached after a failed probe too, since the catch above does not rethrow.
    Log::WarningLevel.setEnabled(warnings);
    Log::ErrorLevel.setEnabled(errors);
    return direct;
}

} // namespace

std::string addressHint(const DeviceAddress &device)
{
    // A node path returns from this block in either case, so the device is never probed through
    // it.
    if (isHidrawNode(device.path)) {
        const std::optional<std::string> path = devicePathOfNode(device.path);
        if (path)
            return device.path + " is a hidraw node; name its device by its sysfs path: " + *path;
        return device.path + " is a hidraw node; name the device by its sysfs path, as tavlo list and tavlo hid "
                             "show it";
    }
    // The index is tested first, so the device is opened again only for a paired index.
    if (HIDPP::isPairedIndex(static_cast<HIDPP::DeviceIndex>(device.index)) && attachedDirectly(device.path))
        return device.path + " is attached directly, not through a receiver: use index 0xff";
    return "";
}

std::string reasonWords(const FailureReason &reason)
{
    using Kind = FailureReason::Kind;
    switch (reason.kind) {
    case Kind::None:
        return "";
    case Kind::Timeout:
    case Kind::DeviceError:
    case Kind::Refused:
    case Kind::CallbackAborted:
        // Their texts say what failed, and where.
        return reason.text;
    case Kind::NoHidppReports:
        return "the device has no HID++ reports";
    default:
        if (reason.step == FailureReason::Step::None)
            return reason.text;
        return std::string("the ") + TavloNative::stepText(reason.step) + " failed: " + reason.text;
    }
}

std::string failureLine(const std::string &command, const FailureReason &reason, const std::string &words)
{
    if (reason.path.empty())
        return words;
    return command + " " + reason.path + (reason.index >= 0 ? " " + hexId(unsigned(reason.index), 2) : "") + ": " +
           words;
}

namespace {

// The thread's reason in words, with what explains it further and a hint.
std::string explainedReason(const FailureReason &reason, const DeviceAddress &device)
{
    std::string words = reasonWords(reason);
    if (reason.kind == FailureReason::Kind::NoHidppReports) {
        const std::string unopened = unopenedNode(device.path);
        if (!unopened.empty())
            words += ": " + unopened;
    }
    const std::string hint = addressHint(device);
    if (!hint.empty())
        words += (words.empty() ? "" : "; ") + hint;
    return words;
}

} // namespace

std::string failureLine(const std::string &command, const DeviceAddress &device)
{
    FailureReason reason = TavloNative::LastFailure::get();
    if (reason.path.empty()) {
        reason.path = device.path;
        reason.index = device.index;
    }
    const std::string words = explainedReason(reason, device);
    return failureLine(command, reason, words.empty() ? "failed" : words);
}

std::string failureDetail(const DeviceAddress &device)
{
    const std::string words = explainedReason(TavloNative::LastFailure::get(), device);
    return words.empty() ? "" : ": " + words;
}

nlohmann::json failureFields(const FailureReason &reason)
{
    nlohmann::json fields = {{"errorKind", reason ? TavloNative::kindName(reason.kind) : "Other"}};
    if (!reason.path.empty())
        fields["errorPath"] = reason.path;
    if (reason.index >= 0)
        fields["errorIndex"] = hexId(unsigned(reason.index), 2);
    if (reason.step != FailureReason::Step::None)
        fields["errorStep"] = TavloNative::stepText(reason.step);
    return fields;
}

FailureReason reasonOf(const std::exception_ptr &exception)
{
    FailureReason reason = TavloNative::failureOf(exception, FailureReason::Kind::Other);
    const FailureReason recorded = TavloNative::LastFailure::get();
    bool hinted = false;
    try {
        std::rethrow_exception(exception);
    }
    catch (const HintedFailure &) {
        hinted = true;
    }
    catch (...) {
    }
    // The exception that ended a host operation was recorded with its
    // device and step; a hinted one keeps its own text.
    if (recorded && (recorded.kind == reason.kind || hinted)) {
        const std::string text = reason.text;
        reason = recorded;
        if (hinted)
            reason.text = text;
    }
    return reason;
}

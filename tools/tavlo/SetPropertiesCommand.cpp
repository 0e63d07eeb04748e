// tavlo set-properties PATH INDEX [--name N] [--model-name1 N]
// [--model-name2 N] [--extended-model-id N]: changes the given properties.

#include "CommandLine.h"
#include "Commands.h"
#include "FailureText.h"
#include "HostArguments.h"
#include "HostOutput.h"
#include "JsonOutput.h"

#include "native/DevicePropertyKey.h"
#include "native/DevicePropertyLengthMap.h"
#include "native/HIDPPWrapper.h"

#include <iostream>

using namespace TavloNative;

namespace {

// The most a device name can hold: its length goes out in one byte. The
// device may take fewer; it says so before anything is written.
constexpr std::size_t MaxDeviceNameBytes = 255;

// Every value is checked before the device is opened: the host operation
// writes in order and stops at the first refused value, so a value found
// too long there would leave the ones before it written.
//
// What is wrong with the value of `option`, or "" when it fits.
std::string lengthProblem(const std::optional<std::string> &value, const char *option, std::size_t limit)
{
    if (!value || value->size() <= limit)
        return "";
    return std::string(option) + " is " + std::to_string(value->size()) + " bytes long; it holds at most " +
           std::to_string(limit) + " bytes (UTF-8): nothing was written";
}

} // namespace

int runSetPropertiesCommand(const CommandLine &args)
{
    bool json = args.flag("--json");
    const std::optional<std::string> name = args.option("--name");
    const std::optional<std::string> model1 = args.option("--model-name1");
    const std::optional<std::string> model2 = args.option("--model-name2");
    const std::optional<std::string> extended = args.option("--extended-model-id");
    auto info = std::make_shared<DevicePropertyInfo>();
    if (extended) {
        info->ExtendedModelId = parseByte(*extended, "--extended-model-id");
        if (info->ExtendedModelId == 0)
            throw UsageError("--extended-model-id 0 means \"leave unchanged\"; give 1 to 255");
    }
    DeviceAddress device = deviceAddress(args);
    args.finish();
    if (name)
        info->DeviceName = HostString::FromUtf8(*name);
    if (model1)
        info->ModelName1 = HostString::FromUtf8(*model1);
    if (model2)
        info->ModelName2 = HostString::FromUtf8(*model2);
    // Empty names are not written either.
    if (HostString::IsNullOrEmpty(info->DeviceName) && HostString::IsNullOrEmpty(info->ModelName1) &&
        HostString::IsNullOrEmpty(info->ModelName2) && info->ExtendedModelId == 0)
        throw UsageError("nothing to set: give --name, --model-name1, --model-name2 or --extended-model-id");
    for (const std::string &problem :
         {lengthProblem(name, "--name", MaxDeviceNameBytes),
          lengthProblem(model1, "--model-name1", DevicePropertyLength(DevicePropertyKey::ModelName1)),
          lengthProblem(model2, "--model-name2", DevicePropertyLength(DevicePropertyKey::ModelName2))})
        if (!problem.empty()) {
            FailureReason refused;
            refused.kind = FailureReason::Kind::Refused;
            refused.text = problem;
            return operationFailed(problem, json, refused);
        }

    const bool ok = withAddressHint(device, [&] {
        return HIDPPWrapper::UpdateDeviceProperty(HostString::FromUtf8(device.path), device.index, info);
    });
    // The reason names the field refused and those written before it.
    if (!ok)
        return operationFailed(failureLine("set-properties", device), json, LastFailure::get());
    if (json) {
        nlohmann::json written = nlohmann::json::object();
        if (!HostString::IsNullOrEmpty(info->DeviceName))
            written["name"] = *name;
        if (!HostString::IsNullOrEmpty(info->ModelName1))
            written["modelName1"] = *model1;
        if (!HostString::IsNullOrEmpty(info->ModelName2))
            written["modelName2"] = *model2;
        if (info->ExtendedModelId != 0)
            written["extendedModelId"] = hexId(info->ExtendedModelId, 2);
        printJsonSuccess({{"path", device.path}, {"index", hexId(device.index, 2)}, {"written", written}});
        return 0;
    }
    std::cout << "Properties written.\n";
    return 0;
}

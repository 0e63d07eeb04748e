// tavlo set-properties PATH INDEX [--name N] [--model-name1 N]
// [--model-name2 N] [--extended-model-id N]: changes the given properties.

#include "CommandLine.h"
#include "Commands.h"
#include "HostArguments.h"
#include "HostOutput.h"

#include "native/HIDPPWrapper.h"

#include <iostream>

using namespace TavloNative;

int runSetPropertiesCommand(const CommandLine &args)
{
    bool json = args.flag("--json");
    auto info = std::make_shared<DevicePropertyInfo>();
    if (auto name = args.option("--name"))
        info->DeviceName = HostString::FromUtf8(*name);
    if (auto name = args.option("--model-name1"))
        info->ModelName1 = HostString::FromUtf8(*name);
    if (auto name = args.option("--model-name2"))
        info->ModelName2 = HostString::FromUtf8(*name);
    if (auto id = args.option("--extended-model-id")) {
        info->ExtendedModelId = parseByte(*id, "--extended-model-id");
        if (info->ExtendedModelId == 0)
            throw UsageError("--extended-model-id 0 means \"leave unchanged\"; give 1 to 255");
    }
    DeviceAddress device = deviceAddress(args);
    args.finish();
    // Empty names are not written either.
    if (HostString::IsNullOrEmpty(info->DeviceName) && HostString::IsNullOrEmpty(info->ModelName1) &&
        HostString::IsNullOrEmpty(info->ModelName2) && info->ExtendedModelId == 0)
        throw UsageError("nothing to set: give --name, --model-name1, --model-name2 or --extended-model-id");

    bool ok = HIDPPWrapper::UpdateDeviceProperty(HostString::FromUtf8(device.path), device.index, info);
    if (json)
        std::cout << nlohmann::json{{"ok", ok}}.dump(2) << "\n";
    if (!ok)
        return operationFailed("the properties of " + deviceText(device) +
                               " were not all written (a model name longer than 14 bytes, or the device refused)");
    if (!json)
        std::cout << "Properties written.\n";
    return 0;
}

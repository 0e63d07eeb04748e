// tavlo properties PATH INDEX: the configurable properties of one device.

#include "CommandLine.h"
#include "Commands.h"
#include "HostArguments.h"
#include "HostOutput.h"

#include "native/HIDPPWrapper.h"

#include <iostream>

using namespace TavloNative;

int runPropertiesCommand(const CommandLine &args)
{
    bool json = args.flag("--json");
    DeviceAddress device = deviceAddress(args);
    args.finish();

    auto info = std::make_shared<DevicePropertyInfo>();
    if (!HIDPPWrapper::GetDeviceProperty(HostString::FromUtf8(device.path), device.index, info))
        return operationFailed("no property could be read from " + deviceText(device));
    if (json) {
        std::cout << toJson(*info).dump(2) << "\n";
        return 0;
    }
    printFields({{"Model name 1", info->ModelName1.ToUtf8()},
                 {"Model name 2", info->ModelName2.ToUtf8()},
                 {"Extended model id", std::to_string(info->ExtendedModelId)}});
    return 0;
}

// tavlo properties PATH INDEX: the configurable properties of one device.

#include "CommandLine.h"
#include "Commands.h"
#include "FailureText.h"
#include "HostArguments.h"
#include "HostOutput.h"
#include "JsonOutput.h"

#include "native/HIDPPWrapper.h"

using namespace TavloNative;

int runPropertiesCommand(const CommandLine &args)
{
    bool json = args.flag("--json");
    DeviceAddress device = deviceAddress(args);
    args.finish();

    auto info = std::make_shared<DevicePropertyInfo>();
    const bool read = withAddressHint(device, [&] {
        return HIDPPWrapper::GetDeviceProperty(HostString::FromUtf8(device.path), device.index, info);
    });
    if (!read)
        return operationFailed(failureLine("properties", device), json, LastFailure::get());
    if (json) {
        printJsonSuccess({{"path", device.path}, {"index", hexId(device.index, 2)}, {"properties", toJson(*info)}});
        return 0;
    }
    printFields({{"Model name 1", info->ModelName1.ToUtf8()},
                 {"Model name 2", info->ModelName2.ToUtf8()},
                 {"Extended model id", std::to_string(info->ExtendedModelId)}});
    return 0;
}

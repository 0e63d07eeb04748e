// tavlo battery PATH INDEX: the battery state of one device.

#include "CommandLine.h"
#include "Commands.h"
#include "HostArguments.h"
#include "HostOutput.h"

#include "native/HIDPPWrapper.h"

#include <iostream>

using namespace TavloNative;

int runBatteryCommand(const CommandLine &args)
{
    bool json = args.flag("--json");
    DeviceAddress device = deviceAddress(args);
    args.finish();

    auto info = std::make_shared<BatteryInfo>();
    if (!HIDPPWrapper::GetBatteryInfo(HostString::FromUtf8(device.path), device.index, info))
        return operationFailed("no battery state from " + deviceText(device));
    if (json) {
        std::cout << toJson(*info).dump(2) << "\n";
        return 0;
    }
    printFields({{"Level", std::to_string(info->Level) + " %"},
                 {"Voltage", std::to_string(info->Voltage)},
                 {"Status", chargeStatusName(info->ChargeStatus)},
                 {"Speed", chargeSpeedName(info->ChargeSpeedStatus)}});
    return 0;
}

// tavlo battery PATH INDEX: the battery state of one device.

#include "CommandLine.h"
#include "Commands.h"
#include "FailureText.h"
#include "HostArguments.h"
#include "HostOutput.h"
#include "JsonOutput.h"

#include "native/HIDPPWrapper.h"

using namespace TavloNative;

// The arguments are all taken before finish(), so a wrong command line throws before the device is
// contacted. GetBatteryInfo fills the shared BatteryInfo and returns whether that worked.
int runBatteryCommand(const CommandLine &args)
{
    bool json = args.flag("--json");
    DeviceAddress device = deviceAddress(args);
    args.finish();

    auto info = std::make_shared<BatteryInfo>();
    const bool read = withAddressHint(device, [&] {
        return HIDPPWrapper::GetBatteryInfo(HostString::FromUtf8(device.path), device.index, info);
    });
    // The fields of info are used only past this point; a failed read reports LastFailure instead
    // of printing values that were never filled in.
    if (!read)
        return operationFailed(failureLine("battery", device), json, LastFailure::get());
    if (json) {
        printJsonSuccess({{"path", device.path}, {"index", hexId(device.index, 2)}, {"battery", toJson(*info)}});
        return 0;
    }
    printFields({{"Level", std::to_string(info->Level) + " %"},
                 {"Voltage", std::to_string(info->Voltage)},
                 {"Status", chargeStatusName(info->ChargeStatus)},
                 {"Speed", chargeSpeedName(info->ChargeSpeedStatus)}});
    return 0;
}

/*
 * Maps feature ids to readable names through a fixed table searched from the top.
 */
#include "hidpp20/FeatureNames.h"

#include "hidpp20/IADCMeasurement.h"
#include "hidpp20/IBatteryLevelStatus.h"
#include "hidpp20/IBatteryVoltage.h"
#include "hidpp20/IDFU.h"
#include "hidpp20/IDeviceFWVersion.h"
#include "hidpp20/IDeviceProperty.h"
#include "hidpp20/IDeviceTypeName.h"
#include "hidpp20/IFeatureSet.h"
#include "hidpp20/IHiddenFeatures.h"
#include "hidpp20/IUnifiedBattery.h"

namespace HIDPP20 {

namespace {

struct Named
{
    uint16_t id;
    const char *name;
};

// Rows need no particular order for the search, but an id entered twice would always give the
// first row's name.
constexpr Named FeatureNames[] = {
    {0x0000, "Root"},
    {IFeatureSet::ID, "FeatureSet"},
    {0x0002, "FeatureInfo"},
    {IDeviceFWVersion::ID, "DeviceFWVersion"},
    {0x0004, "DeviceUnitId"},
    {IDeviceTypeName::ID, "DeviceTypeName"},
    {0x0006, "DeviceGroups"},
    {0x0007, "DeviceFriendlyName"},
    {0x0008, "KeepAlive"},
    {0x0020, "ConfigChange"},
    {0x0021, "UniqueRandomId"},
    {IDFU::ID, "DFU"},
    {IBatteryLevelStatus::ID, "BatteryLevelStatus"},
    {IBatteryVoltage::ID, "BatteryVoltage"},
    {IUnifiedBattery::ID, "UnifiedBattery"},
    {IDeviceProperty::ID, "Configurable device properties"},
    {0x1814, "ChangeHost"},
    {0x1815, "HostsInfo"},
    {0x1D4B, "WirelessDeviceStatus"},
    {IHiddenFeatures::ID, "Enable hidden features"},
    {IADCMeasurement::ID, "ADCMeasurement"},
};

} // namespace

// Compares ids one by one, so 0x1814 gives "ChangeHost". The text is a string literal: it stays
// valid for the whole run and the caller must not free it.
const char *featureName(uint16_t featureId)
{
    for (const Named &named : FeatureNames)
        if (named.id == featureId)
            return named.name;
    // An id outside the table gives null, not an empty string, so callers must test the result
    // before printing it.
    return nullptr;
}

} // namespace HIDPP20

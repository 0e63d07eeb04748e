#include "hid/windows/DeviceData.h"

#include "misc/windows/ErrorCategory.h"

namespace HID {

DeviceData::DeviceData() : _data()
{
    _data.cbSize = sizeof(_data);
}

DeviceData::DeviceData(HDEVINFO set, const windows::WString &instanceId) : DeviceData()
{
    if (!SetupDiOpenDeviceInfoW(set, instanceId.c_str(), nullptr, 0, &_data))
        throw windows::systemError(GetLastError(), "SetupDiOpenDeviceInfo");
}

DeviceData::~DeviceData() = default;

std::pair<DEVINST, bool> DeviceData::parentDevInst() const
{
    ULONG status = 0, problem = 0;
    CONFIGRET result = CM_Get_DevNode_Status(&status, &problem, _data.DevInst, 0);
    if (result == CR_NO_SUCH_DEVNODE)
        return {0, false};
    if (result != CR_SUCCESS)
        throw windows::configManagerError("CM_Get_DevNode_Status");
    DEVINST parent = 0;
    result = CM_Get_Parent(&parent, _data.DevInst, 0);
    // Gone since the status query, or a node with no parent to name the
    // physical device by: either way nothing to report or open.
    if (result == CR_NO_SUCH_DEVNODE)
        return {0, false};
    if (result != CR_SUCCESS)
        throw windows::configManagerError("CM_Get_Parent");
    return {parent, true};
}

} // namespace HID

/*
 * Reads a node's instance id in two steps, first its length, then the text.
 */
#include "hid/windows/DeviceInstanceId.h"

#include "misc/windows/ErrorCategory.h"

namespace HID {

windows::WString deviceInstanceId(DEVINST node)
{
    ULONG length = 0;
    if (CM_Get_Device_ID_Size(&length, node, 0) != CR_SUCCESS)
        throw windows::configManagerError("CM_Get_Device_ID_Size");
    // The length leaves out the NUL: 20 characters need a buffer of 21, cut back to 20 below.
    windows::WString id(length + 1, WCHAR(0));
    if (CM_Get_Device_IDW(node, &id[0], length + 1, 0) != CR_SUCCESS)
        throw windows::configManagerError("CM_Get_Device_ID");
    id.resize(length);
    return id;
}

} // namespace HID

/*
 * Finds the collections of one physical device by walking the present HID interfaces and keeping
 * those whose parent node is the one the instance id names. The id is resolved once, before the
 * loop, so each step compares only node numbers.
 */
#include "hid/windows/CollectionInterfaces.h"

#include "hid/windows/DeviceData.h"
#include "hid/windows/DeviceInfoSet.h"
#include "hid/windows/DeviceInterfaceData.h"

namespace HID {

void forEachCollectionInterface(const std::string &path,
                                const std::function<void(const windows::WString &)> &visit)
{
    const windows::WString instanceId = windows::toUtf16(path);
    GUID guid = {};
    HidD_GetHidGuid(&guid);
    DeviceInfoSet set(guid);
    const DEVINST target = DeviceData(set.get(), instanceId).devInst();
    for (DWORD index = 0;; ++index) {
        std::unique_ptr<DeviceInterfaceData> iface = set.enumInterface(index);
        if (!iface)
            break;
        // A node that left during the walk is skipped, not treated as an error.
        auto [parent, present] = iface->parentDevInst();
        if (!present || parent != target)
            continue;
        visit(iface->devicePath());
    }
}

} // namespace HID

/*
 * Forwards the device monitor's add and remove reports to one callback, which tells them apart by
 * the type argument and gets the path pointer as it came.
 */
#include "native/HIDPPDevicePrinter.h"

namespace TavloNative {

HIDPPDevicePrinter::HIDPPDevicePrinter(Callback callback, void *context)
    : callback_(callback), context_(context)
{
}

HIDPPDevicePrinter::~HIDPPDevicePrinter() = default;

void HIDPPDevicePrinter::addDevice(const char *path)
{
    if (callback_)
        callback_(context_, DeviceChangedCallbackType::DeviceAdded, path);
}

void HIDPPDevicePrinter::removeDevice(const char *path)
{
    if (callback_)
        callback_(context_, DeviceChangedCallbackType::DeviceRemoved, path);
}

} // namespace TavloNative

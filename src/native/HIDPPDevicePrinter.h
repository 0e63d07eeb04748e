#pragma once

#include "hid/DeviceMonitor.h"
#include "native/DeviceChangedCallbackType.h"

namespace TavloNative {

// A device monitor that hands every reported path to a plain callback,
// synchronously on the thread that enumerates. The context pointer is passed
// back unchanged; neither it nor the callback is owned.
class HIDPPDevicePrinter : public HID::DeviceMonitor
{
public:
    using Callback = void (*)(void *context, DeviceChangedCallbackType type, const char *path);

    // `callback` may be null: the reports are then dropped.
    HIDPPDevicePrinter(Callback callback, void *context);
    ~HIDPPDevicePrinter() override;

protected:
    void addDevice(const char *path) override;
    void removeDevice(const char *path) override;

private:
    Callback callback_;
    void *context_;
};

} // namespace TavloNative

#pragma once

#include "hid/HotplugDevices.h"
#include "hid/PlatformBackend.h"
#include "hid/windows/ConfigManagerNotification.h"
#include "hid/windows/DeviceNotificationWindow.h"
#include "hid/windows/InterfaceChanges.h"

#include <chrono>
#include <memory>
#include <vector>

namespace HID {

// Arrivals and removals of HID devices on Windows. The notifications name HID
// interfaces; what is reported is their parent device node, as enumerate()
// names a device: added once its interfaces have stopped arriving for the
// settle time (one per top-level collection, one after the other), removed
// when its last interface has gone (HotplugDevices).
//
// The source is CM_Register_Notification where the system has it, else a
// message-only window registered with RegisterDeviceNotificationW. Both are
// registered before the devices present are listed, so that nothing that
// changes meanwhile is missed or reported twice.
class Win32Hotplug : public platform::Hotplug
{
public:
    enum class Source
    {
        Any,    // the Configuration Manager where it exists, else the window
        Window, // the window, whatever the system has
    };

    // How long a new device may keep adding interfaces before its arrival
    // is reported.
    static constexpr int DefaultSettleMs = 250;

    explicit Win32Hotplug(std::chrono::milliseconds settle, Source source = Source::Any);
    ~Win32Hotplug() override;

    void enumerate(const platform::PathCallback &addDevice) override;
    void run(const platform::PathCallback &added, const platform::PathCallback &removed) override;
    // Unregisters at once and ends run().
    void stop() override;

    // Whether the notifications come through the window.
    bool usesWindow() const { return _window != nullptr; }

private:
    void interfaceArrived(const windows::WString &path);

    GUID _guid;
    InterfaceChanges _changes;
    std::unique_ptr<ConfigManagerNotification> _configManager;
    std::unique_ptr<DeviceNotificationWindow> _window;
    HotplugDevices<windows::WString> _devices; // by interface path (lower case)
    std::vector<windows::WString> _present;    // devices at construction, in listing order
};

} // namespace HID

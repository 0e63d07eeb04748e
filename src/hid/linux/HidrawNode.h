#pragma once

#include <string>

namespace HID {

// One hidraw node as sysfs shows it. Every path is canonical.
struct HidrawNode
{
    std::string sysfsPath;      // the node's own directory: <hid device>/hidraw/hidrawN
    std::string hidDevice;      // the HID device: report_descriptor and uevent (HID_ID, HID_NAME)
    std::string physicalDevice; // the path that names the device: the USB device, else the HID device
    std::string name;           // hidrawN, the name of the node below the dev root
    bool usb = false;           // physicalDevice is a USB device (identity files there)
};

} // namespace HID

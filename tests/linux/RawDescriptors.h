#pragma once

// Raw report descriptors written the way real devices write them, as the
// kernel exposes them in sysfs (report_descriptor). Each parses into the
// model named in its comment.

#include <cstdint>
#include <vector>

namespace raw {

template <std::size_t N>
std::vector<uint8_t> bytes(const uint8_t (&data)[N])
{
    return std::vector<uint8_t>(data, data + N);
}

// A USB receiver's HID++ interface: one application collection per report
// type on page 0xFF00. Parses into descriptors::receiverHIDPP().
inline constexpr uint8_t ReceiverHIDPP[] = {
    0x06, 0x00, 0xFF, // Usage Page (Vendor 0xFF00)
    0x09, 0x01,       // Usage (1: short HID++)
    0xA1, 0x01,       // Collection (Application)
    0x85, 0x10,       //   Report ID (0x10)
    0x75, 0x08,       //   Report Size (8)
    0x95, 0x06,       //   Report Count (6)
    0x15, 0x00,       //   Logical Minimum (0)
    0x26, 0xFF, 0x00, //   Logical Maximum (255)
    0x09, 0x01,       //   Usage (1)
    0x81, 0x00,       //   Input (Data, Array, Absolute)
    0x09, 0x01,       //   Usage (1)
    0x91, 0x00,       //   Output (Data, Array, Absolute)
    0xC0,             // End Collection
    0x06, 0x00, 0xFF, // Usage Page (Vendor 0xFF00)
    0x09, 0x02,       // Usage (2: long HID++)
    0xA1, 0x01,       // Collection (Application)
    0x85, 0x11,       //   Report ID (0x11)
    0x75, 0x08,       //   Report Size (8)
    0x95, 0x13,       //   Report Count (19)
    0x15, 0x00,       //   Logical Minimum (0)
    0x26, 0xFF, 0x00, //   Logical Maximum (255)
    0x09, 0x02,       //   Usage (2)
    0x81, 0x00,       //   Input (Data, Array, Absolute)
    0x09, 0x02,       //   Usage (2)
    0x91, 0x00,       //   Output (Data, Array, Absolute)
    0xC0,             // End Collection
};

// The receiver's boot keyboard interface, without report ids. Parses into
// descriptors::keyboard(0).
inline constexpr uint8_t ReceiverKeyboard[] = {
    0x05, 0x01,       // Usage Page (Generic Desktop)
    0x09, 0x06,       // Usage (Keyboard)
    0xA1, 0x01,       // Collection (Application)
    0x05, 0x07,       //   Usage Page (Keyboard/Keypad)
    0x19, 0xE0,       //   Usage Minimum (Left Control)
    0x29, 0xE7,       //   Usage Maximum (Right GUI)
    0x15, 0x00,       //   Logical Minimum (0)
    0x25, 0x01,       //   Logical Maximum (1)
    0x75, 0x01,       //   Report Size (1)
    0x95, 0x08,       //   Report Count (8)
    0x81, 0x02,       //   Input (Data, Variable, Absolute): modifiers
    0x95, 0x01,       //   Report Count (1)
    0x75, 0x08,       //   Report Size (8)
    0x81, 0x01,       //   Input (Constant): reserved byte
    0x95, 0x05,       //   Report Count (5)
    0x75, 0x01,       //   Report Size (1)
    0x05, 0x08,       //   Usage Page (LEDs)
    0x19, 0x01,       //   Usage Minimum (Num Lock)
    0x29, 0x05,       //   Usage Maximum (Kana)
    0x91, 0x02,       //   Output (Data, Variable, Absolute)
    0x95, 0x01,       //   Report Count (1)
    0x75, 0x03,       //   Report Size (3)
    0x91, 0x01,       //   Output (Constant): padding
    0x95, 0x06,       //   Report Count (6)
    0x75, 0x08,       //   Report Size (8)
    0x15, 0x00,       //   Logical Minimum (0)
    0x25, 0x65,       //   Logical Maximum (101)
    0x05, 0x07,       //   Usage Page (Keyboard/Keypad)
    0x19, 0x00,       //   Usage Minimum (0)
    0x29, 0x65,       //   Usage Maximum (101)
    0x81, 0x00,       //   Input (Data, Array, Absolute): key codes
    0xC0,             // End Collection
};

// The receiver's pointer interface: mouse (report id 2; parses into
// descriptors::mouse(2)), consumer control (id 3) and system control (id 4).
inline constexpr uint8_t ReceiverMouse[] = {
    0x05, 0x01,       // Usage Page (Generic Desktop)
    0x09, 0x02,       // Usage (Mouse)
    0xA1, 0x01,       // Collection (Application)
    0x85, 0x02,       //   Report ID (2)
    0x09, 0x01,       //   Usage (Pointer)
    0xA1, 0x00,       //   Collection (Physical)
    0x05, 0x09,       //     Usage Page (Button)
    0x19, 0x01,       //     Usage Minimum (1)
    0x29, 0x10,       //     Usage Maximum (16)
    0x15, 0x00,       //     Logical Minimum (0)
    0x25, 0x01,       //     Logical Maximum (1)
    0x95, 0x10,       //     Report Count (16)
    0x75, 0x01,       //     Report Size (1)
    0x81, 0x02,       //     Input (Data, Variable, Absolute)
    0x05, 0x01,       //     Usage Page (Generic Desktop)
    0x16, 0x01, 0x80, //     Logical Minimum (-32767)
    0x26, 0xFF, 0x7F, //     Logical Maximum (32767)
    0x75, 0x10,       //     Report Size (16)
    0x95, 0x02,       //     Report Count (2)
    0x09, 0x30,       //     Usage (X)
    0x09, 0x31,       //     Usage (Y)
    0x81, 0x06,       //     Input (Data, Variable, Relative)
    0x15, 0x81,       //     Logical Minimum (-127)
    0x25, 0x7F,       //     Logical Maximum (127)
    0x75, 0x08,       //     Report Size (8)
    0x95, 0x01,       //     Report Count (1)
    0x09, 0x38,       //     Usage (Wheel)
    0x81, 0x06,       //     Input (Data, Variable, Relative)
    0x05, 0x0C,       //     Usage Page (Consumer)
    0x0A, 0x38, 0x02, //     Usage (AC Pan)
    0x95, 0x01,       //     Report Count (1)
    0x81, 0x06,       //     Input (Data, Variable, Relative)
    0xC0,             //   End Collection
    0xC0,             // End Collection
    0x05, 0x0C,       // Usage Page (Consumer)
    0x09, 0x01,       // Usage (Consumer Control)
    0xA1, 0x01,       // Collection (Application)
    0x85, 0x03,       //   Report ID (3)
    0x75, 0x10,       //   Report Size (16)
    0x95, 0x02,       //   Report Count (2)
    0x15, 0x01,       //   Logical Minimum (1)
    0x26, 0xFF, 0x02, //   Logical Maximum (0x2FF)
    0x19, 0x01,       //   Usage Minimum (1)
    0x2A, 0xFF, 0x02, //   Usage Maximum (0x2FF)
    0x81, 0x00,       //   Input (Data, Array, Absolute)
    0xC0,             // End Collection
    0x05, 0x01,       // Usage Page (Generic Desktop)
    0x09, 0x80,       // Usage (System Control)
    0xA1, 0x01,       // Collection (Application)
    0x85, 0x04,       //   Report ID (4)
    0x75, 0x02,       //   Report Size (2)
    0x95, 0x01,       //   Report Count (1)
    0x15, 0x01,       //   Logical Minimum (1)
    0x25, 0x03,       //   Logical Maximum (3)
    0x09, 0x82,       //   Usage (System Sleep)
    0x09, 0x81,       //   Usage (System Power Down)
    0x09, 0x83,       //   Usage (System Wake Up)
    0x81, 0x60,       //   Input (Data, Array, Absolute, No Preferred, Null State)
    0x75, 0x06,       //   Report Size (6)
    0x81, 0x03,       //   Input (Constant, Variable): padding
    0xC0,             // End Collection
};

// A Bluetooth keyboard: one descriptor with its keyboard (id 1), consumer
// control (id 3) and the HID++ long report on page 0xFF43 (usage 0x0202:
// the device has the long type only).
inline constexpr uint8_t BluetoothKeyboard[] = {
    0x05, 0x01,       // Usage Page (Generic Desktop)
    0x09, 0x06,       // Usage (Keyboard)
    0xA1, 0x01,       // Collection (Application)
    0x85, 0x01,       //   Report ID (1)
    0x95, 0x08,       //   Report Count (8)
    0x75, 0x01,       //   Report Size (1)
    0x15, 0x00,       //   Logical Minimum (0)
    0x25, 0x01,       //   Logical Maximum (1)
    0x05, 0x07,       //   Usage Page (Keyboard/Keypad)
    0x19, 0xE0,       //   Usage Minimum (Left Control)
    0x29, 0xE7,       //   Usage Maximum (Right GUI)
    0x81, 0x02,       //   Input (Data, Variable, Absolute)
    0x95, 0x06,       //   Report Count (6)
    0x75, 0x08,       //   Report Size (8)
    0x26, 0xFF, 0x00, //   Logical Maximum (255)
    0x19, 0x00,       //   Usage Minimum (0)
    0x2A, 0xFF, 0x00, //   Usage Maximum (255)
    0x81, 0x00,       //   Input (Data, Array, Absolute)
    0x05, 0x08,       //   Usage Page (LEDs)
    0x95, 0x05,       //   Report Count (5)
    0x75, 0x01,       //   Report Size (1)
    0x25, 0x01,       //   Logical Maximum (1)
    0x19, 0x01,       //   Usage Minimum (Num Lock)
    0x29, 0x05,       //   Usage Maximum (Kana)
    0x91, 0x02,       //   Output (Data, Variable, Absolute)
    0x95, 0x01,       //   Report Count (1)
    0x75, 0x03,       //   Report Size (3)
    0x91, 0x03,       //   Output (Constant, Variable)
    0xC0,             // End Collection
    0x05, 0x0C,       // Usage Page (Consumer)
    0x09, 0x01,       // Usage (Consumer Control)
    0xA1, 0x01,       // Collection (Application)
    0x85, 0x03,       //   Report ID (3)
    0x75, 0x10,       //   Report Size (16)
    0x95, 0x02,       //   Report Count (2)
    0x15, 0x01,       //   Logical Minimum (1)
    0x26, 0xFF, 0x02, //   Logical Maximum (0x2FF)
    0x19, 0x01,       //   Usage Minimum (1)
    0x2A, 0xFF, 0x02, //   Usage Maximum (0x2FF)
    0x81, 0x00,       //   Input (Data, Array, Absolute)
    0xC0,             // End Collection
    0x06, 0x43, 0xFF, // Usage Page (Vendor 0xFF43)
    0x0A, 0x02, 0x02, // Usage (0x0202: long HID++, set {long})
    0xA1, 0x01,       // Collection (Application)
    0x85, 0x11,       //   Report ID (0x11)
    0x75, 0x08,       //   Report Size (8)
    0x95, 0x13,       //   Report Count (19)
    0x15, 0x00,       //   Logical Minimum (0)
    0x26, 0xFF, 0x00, //   Logical Maximum (255)
    0x09, 0x02,       //   Usage (2)
    0x81, 0x00,       //   Input (Data, Array, Absolute)
    0x09, 0x02,       //   Usage (2)
    0x91, 0x00,       //   Output (Data, Array, Absolute)
    0xC0,             // End Collection
};

} // namespace raw

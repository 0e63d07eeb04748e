#pragma once

// The enumerations that several layers name: device types, firmware entity
// types, transports, and a battery's charge state and speed. Each is defined
// here once, with a table that gives every code its identifier (the
// enumerator's name, as tavlo prints it and its JSON holds it), a label for
// people and the word that scenario files use for it. The feature clients
// (IDeviceTypeName::DeviceType, IDeviceFWVersion::FirmwareType, whose classes
// also name each value, IDeviceTypeName::Mouse) and the host
// records (native/*Flags.h) take these enumerations as their own, tavlo and
// the device-type feature read their texts here, and the scenario reader
// their words; the tables live at the bottom of the layers so that sim/ can
// read them too.
//
// Codes outside a table are carried unchanged: every lookup answers null for
// them, and the caller decides how to show one.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ProtocolCodes {

// The code of the device-type feature.
enum class DeviceType : uint8_t
{
    Keyboard = 0,
    RemoteControl = 1,
    Numpad = 2,
    Mouse = 3,
    Trackpad = 4,
    Trackball = 5,
    Presenter = 6,
    Receiver = 7,
    Headset = 8,
    Webcam = 9,
    SteeringWheel = 10,
    Joystick = 11,
    Gamepad = 12,
    Dock = 13,
    Speaker = 14,
    Microphone = 15,
    IlluminationLight = 16,
    ProgrammableController = 17,
    CarSimPedals = 18,
    Adapter = 19,
};

// The entity type code of the firmware feature.
enum class FirmwareType : uint8_t
{
    Firmware = 0,
    Bootloader = 1,
    Hardware = 2,
    Touchpad = 3,
    OpticalSensor = 4,
    Softdevice = 5,
    RFCompanionMCU = 6,
    FactoryApplication = 7,
    RGBCustomEffect = 8,
    MotorDrive = 9,
};

// One transport: a bit of the firmware feature's transport byte, or Unknown
// for a connection not determined.
enum class Transport : uint8_t
{
    Unknown = 0,
    BT = 1,
    BTLE = 2,
    WP = 4,
    USB = 8,
};

// A battery's charging state, as the host sees it.
enum class ChargeStatus : uint8_t
{
    Unknown = 0,
    Charging = 1,
    Discharging = 2,
    ChargeComplete = 3,
    Error = 4,
};

// A battery's charging speed, as the host sees it.
enum class ChargeSpeed : uint8_t
{
    Unknown = 0,
    Standard = 1,
    Fast = 2,
    Slow = 3,
};

template <typename Enum>
struct CodeName
{
    Enum code;
    const char *identifier;
    const char *label;
    const char *scenarioWord; // null: scenario files give the number
};

inline constexpr CodeName<DeviceType> DeviceTypes[] = {
    {DeviceType::Keyboard, "Keyboard", "Keyboard", "keyboard"},
    {DeviceType::RemoteControl, "RemoteControl", "Remote control", "remote-control"},
    {DeviceType::Numpad, "Numpad", "Numpad", "numpad"},
    {DeviceType::Mouse, "Mouse", "Mouse", "mouse"},
    {DeviceType::Trackpad, "Trackpad", "Trackpad", "trackpad"},
    {DeviceType::Trackball, "Trackball", "Trackball", "trackball"},
    {DeviceType::Presenter, "Presenter", "Presenter", "presenter"},
    {DeviceType::Receiver, "Receiver", "Receiver", "receiver"},
    {DeviceType::Headset, "Headset", "Headset", "headset"},
    {DeviceType::Webcam, "Webcam", "Webcam", "webcam"},
    {DeviceType::SteeringWheel, "SteeringWheel", "Steering wheel", "steering-wheel"},
    {DeviceType::Joystick, "Joystick", "Joystick", "joystick"},
    {DeviceType::Gamepad, "Gamepad", "Gamepad", "gamepad"},
    {DeviceType::Dock, "Dock", "Dock", "dock"},
    {DeviceType::Speaker, "Speaker", "Speaker", "speaker"},
    {DeviceType::Microphone, "Microphone", "Microphone", "microphone"},
    {DeviceType::IlluminationLight, "IlluminationLight", "Illumination light", "illumination-light"},
    {DeviceType::ProgrammableController, "ProgrammableController", "Programmable controller",
     "programmable-controller"},
    {DeviceType::CarSimPedals, "CarSimPedals", "Car sim pedals", "car-sim-pedals"},
    {DeviceType::Adapter, "Adapter", "Adapter", "adapter"},
};

inline constexpr CodeName<FirmwareType> FirmwareTypes[] = {
    {FirmwareType::Firmware, "Firmware", "Firmware", "firmware"},
    {FirmwareType::Bootloader, "Bootloader", "Bootloader", "bootloader"},
    {FirmwareType::Hardware, "Hardware", "Hardware", "hardware"},
    {FirmwareType::Touchpad, "Touchpad", "Touchpad", "touchpad"},
    {FirmwareType::OpticalSensor, "OpticalSensor", "Optical sensor", "optical-sensor"},
    {FirmwareType::Softdevice, "Softdevice", "Softdevice", "softdevice"},
    {FirmwareType::RFCompanionMCU, "RFCompanionMCU", "RF companion MCU", "rf-companion-mcu"},
    {FirmwareType::FactoryApplication, "FactoryApplication", "Factory application", "factory-application"},
    {FirmwareType::RGBCustomEffect, "RGBCustomEffect", "RGB custom effect", "rgb-custom-effect"},
    {FirmwareType::MotorDrive, "MotorDrive", "Motor drive", "motor-drive"},
};

// In the order of the transport bits, which is also the order of the model
// ids in the device information.
inline constexpr CodeName<Transport> Transports[] = {
    {Transport::Unknown, "Unknown", "Unknown", nullptr},
    {Transport::BT, "BT", "Bluetooth", "bt"},
    {Transport::BTLE, "BTLE", "Bluetooth Low Energy", "btle"},
    {Transport::WP, "WP", "Receiver wireless", "wp"},
    {Transport::USB, "USB", "USB", "usb"},
};

inline constexpr CodeName<ChargeStatus> ChargeStatuses[] = {
    {ChargeStatus::Unknown, "Unknown", "Unknown", nullptr},
    {ChargeStatus::Charging, "Charging", "Charging", nullptr},
    {ChargeStatus::Discharging, "Discharging", "Discharging", nullptr},
    {ChargeStatus::ChargeComplete, "ChargeComplete", "Charge complete", nullptr},
    {ChargeStatus::Error, "Error", "Error", nullptr},
};

inline constexpr CodeName<ChargeSpeed> ChargeSpeeds[] = {
    {ChargeSpeed::Unknown, "Unknown", "Unknown", nullptr},
    {ChargeSpeed::Standard, "Standard", "Standard", nullptr},
    {ChargeSpeed::Fast, "Fast", "Fast", nullptr},
    {ChargeSpeed::Slow, "Slow", "Slow", nullptr},
};

// The row of `code`; null for a code that the table does not name.
template <typename Enum, std::size_t N>
constexpr const CodeName<Enum> *find(const CodeName<Enum> (&table)[N], Enum code)
{
    for (const CodeName<Enum> &row : table)
        if (row.code == code)
            return &row;
    return nullptr;
}

// The row whose scenario word is `word`; null when none is.
template <typename Enum, std::size_t N>
const CodeName<Enum> *findScenarioWord(const CodeName<Enum> (&table)[N], std::string_view word)
{
    for (const CodeName<Enum> &row : table)
        if (row.scenarioWord && word == row.scenarioWord)
            return &row;
    return nullptr;
}

// The scenario words in table order, for messages: "bt, btle, wp, usb".
template <typename Enum, std::size_t N>
std::string scenarioWordList(const CodeName<Enum> (&table)[N])
{
    std::string list;
    for (const CodeName<Enum> &row : table)
        if (row.scenarioWord)
            list += (list.empty() ? "" : ", ") + std::string(row.scenarioWord);
    return list;
}

// Every code once, in ascending order: a lookup finds the one row of a code.
template <typename Enum, std::size_t N>
constexpr bool ascending(const CodeName<Enum> (&table)[N])
{
    for (std::size_t i = 1; i < N; ++i)
        if (!(table[i - 1].code < table[i].code))
            return false;
    return true;
}

static_assert(ascending(DeviceTypes) && ascending(FirmwareTypes) && ascending(Transports) &&
              ascending(ChargeStatuses) && ascending(ChargeSpeeds));

} // namespace ProtocolCodes

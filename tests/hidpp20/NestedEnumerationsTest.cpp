// The feature clients' nested enumerations, spelled both ways host code
// spells a nested enumeration: by the class (IDeviceTypeName::Keyboard) and
// by the enumeration (IDeviceTypeName::DeviceType::Keyboard), each with its
// code and of the enumeration's type. This file compiles only while every
// spelling does; the device and firmware types must also name every row of
// their tables in misc/ProtocolCodes.h.
#include "hidpp20/BatteryStatus.h"
#include "hidpp20/IBatteryVoltage.h"
#include "hidpp20/IDFU.h"
#include "hidpp20/IDeviceFWVersion.h"
#include "hidpp20/IDeviceProperty.h"
#include "hidpp20/IDeviceTypeName.h"
#include "hidpp20/IHiddenFeatures.h"
#include "hidpp20/IRoot.h"
#include "hidpp20/IUnifiedBattery.h"
#include "misc/ProtocolCodes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <type_traits>

using namespace HIDPP20;

namespace {

template <typename Enum, typename Value> constexpr bool is(Value value, Enum scoped, unsigned long code)
{
    return std::is_same_v<Value, Enum> && value == scoped && static_cast<unsigned long>(value) == code;
}

// Class::Name and Class::Enum::Name: the same value of type Enum, `code`.
#define SPELLED(Class, Enum, Name, code)                                                                   \
    static_assert(is<Class::Enum>(Class::Name, Class::Enum::Name, code), #Class "::" #Name);

template <typename Enum, typename Underlying> constexpr bool sized()
{
    return std::is_same_v<std::underlying_type_t<Enum>, Underlying>;
}

static_assert(sized<IRoot::Function, uint32_t>());
SPELLED(IRoot, Function, GetFeature, 0)

static_assert(sized<IDeviceTypeName::Function, uint32_t>());
SPELLED(IDeviceTypeName, Function, GetDeviceNameCount, 0)
SPELLED(IDeviceTypeName, Function, GetDeviceName, 1)
SPELLED(IDeviceTypeName, Function, GetDeviceType, 2)

#define DEVICE_TYPES(X)                                                                                    \
    X(Keyboard, 0) X(RemoteControl, 1) X(Numpad, 2) X(Mouse, 3) X(Trackpad, 4) X(Trackball, 5)           \
    X(Presenter, 6) X(Receiver, 7) X(Headset, 8) X(Webcam, 9) X(SteeringWheel, 10) X(Joystick, 11)      \
    X(Gamepad, 12) X(Dock, 13) X(Speaker, 14) X(Microphone, 15) X(IlluminationLight, 16)                 \
    X(ProgrammableController, 17) X(CarSimPedals, 18) X(Adapter, 19)
static_assert(sized<IDeviceTypeName::DeviceType, uint8_t>());
#define DEVICE_TYPE(Name, code) SPELLED(IDeviceTypeName, DeviceType, Name, code)
DEVICE_TYPES(DEVICE_TYPE)

static_assert(sized<IDeviceFWVersion::Function, uint32_t>());
SPELLED(IDeviceFWVersion, Function, GetDeviceInfo, 0)
SPELLED(IDeviceFWVersion, Function, GetFirmwareInfo, 1)
SPELLED(IDeviceFWVersion, Function, GetSerialNumber, 2)

static_assert(sized<IDeviceFWVersion::TransportFlags, uint8_t>());
SPELLED(IDeviceFWVersion, TransportFlags, BT, 0x01)
SPELLED(IDeviceFWVersion, TransportFlags, BTLE, 0x02)
SPELLED(IDeviceFWVersion, TransportFlags, WP, 0x04)
SPELLED(IDeviceFWVersion, TransportFlags, USB, 0x08)

// A bit set with no named bits.
static_assert(sized<IDeviceFWVersion::CapabilitiesFlags, uint8_t>());

#define FIRMWARE_TYPES(X)                                                                                  \
    X(Firmware, 0) X(Bootloader, 1) X(Hardware, 2) X(Touchpad, 3) X(OpticalSensor, 4) X(Softdevice, 5)   \
    X(RFCompanionMCU, 6) X(FactoryApplication, 7) X(RGBCustomEffect, 8) X(MotorDrive, 9)
static_assert(sized<IDeviceFWVersion::FirmwareType, uint8_t>());
#define FIRMWARE_TYPE(Name, code) SPELLED(IDeviceFWVersion, FirmwareType, Name, code)
FIRMWARE_TYPES(FIRMWARE_TYPE)

static_assert(sized<BatteryStatus::Status, uint8_t>());
SPELLED(BatteryStatus, Status, Discharging, 0)
SPELLED(BatteryStatus, Status, Charging, 1)
SPELLED(BatteryStatus, Status, ChargingOther, 2)
SPELLED(BatteryStatus, Status, Full, 3)
SPELLED(BatteryStatus, Status, ChargingSlow, 4)

static_assert(sized<IBatteryVoltage::Function, uint32_t>());
SPELLED(IBatteryVoltage, Function, GetBatteryVoltage, 0)
static_assert(sized<IBatteryVoltage::ChargeStatus, uint8_t>());
SPELLED(IBatteryVoltage, ChargeStatus, Charging, 0)
SPELLED(IBatteryVoltage, ChargeStatus, Complete, 1)
SPELLED(IBatteryVoltage, ChargeStatus, Other, 2)
SPELLED(IBatteryVoltage, ChargeStatus, Invalid, 7)
static_assert(sized<IBatteryVoltage::ChargeType, uint8_t>());
SPELLED(IBatteryVoltage, ChargeType, Standard, 0)
SPELLED(IBatteryVoltage, ChargeType, Fast, 1)
SPELLED(IBatteryVoltage, ChargeType, Slow, 2)

static_assert(sized<IUnifiedBattery::Function, uint32_t>());
SPELLED(IUnifiedBattery, Function, GetBatteryVoltage, 0)
SPELLED(IUnifiedBattery, Function, GetBatteryStatus, 1)
// A bit set the library interprets none of.
static_assert(sized<IUnifiedBattery::BatteryLevels, uint8_t>());

static_assert(sized<IHiddenFeatures::Function, uint32_t>());
SPELLED(IHiddenFeatures, Function, GetEnableStatus, 0)
SPELLED(IHiddenFeatures, Function, SetEnableStatus, 1)

static_assert(sized<IDeviceProperty::Function, uint32_t>());
SPELLED(IDeviceProperty, Function, GetDeviceNameCount, 0)
SPELLED(IDeviceProperty, Function, SetDeviceName, 1)
SPELLED(IDeviceProperty, Function, CommitDeviceName, 2)
SPELLED(IDeviceProperty, Function, SetExtendedModelId, 3)
SPELLED(IDeviceProperty, Function, SetProperty, 4)
SPELLED(IDeviceProperty, Function, GetProperty, 5)

static_assert(sized<IDFU::ResultStatus, uint32_t>());
SPELLED(IDFU, ResultStatus, Success, 0)
SPELLED(IDFU, ResultStatus, Pending, 1)
SPELLED(IDFU, ResultStatus, Failure, 2)

// The class-level names of the shared enumerations are those of their
// tables, row by row: a row added there needs its name here and in the class.
template <typename Enum> struct Named
{
    Enum code;
    const char *identifier;
};

constexpr bool sameText(const char *a, const char *b)
{
    while (*a && *a == *b)
        ++a, ++b;
    return *a == *b;
}

template <typename Enum, std::size_t N, std::size_t M>
constexpr bool namesEveryRow(const Named<Enum> (&names)[N], const ProtocolCodes::CodeName<Enum> (&table)[M])
{
    if (N != M)
        return false;
    for (std::size_t i = 0; i < N; ++i)
        if (names[i].code != table[i].code || !sameText(names[i].identifier, table[i].identifier))
            return false;
    return true;
}

#define DEVICE_TYPE_NAME(Name, code) {IDeviceTypeName::Name, #Name},
constexpr Named<IDeviceTypeName::DeviceType> DeviceTypeNames[] = {DEVICE_TYPES(DEVICE_TYPE_NAME)};
static_assert(namesEveryRow(DeviceTypeNames, ProtocolCodes::DeviceTypes));

#define FIRMWARE_TYPE_NAME(Name, code) {IDeviceFWVersion::Name, #Name},
constexpr Named<IDeviceFWVersion::FirmwareType> FirmwareTypeNames[] = {FIRMWARE_TYPES(FIRMWARE_TYPE_NAME)};
static_assert(namesEveryRow(FirmwareTypeNames, ProtocolCodes::FirmwareTypes));

// Where host code uses them: in switch labels, and compared with a decoded value.
const char *kindOf(IDeviceFWVersion::FirmwareType type)
{
    switch (type) {
    case IDeviceFWVersion::Firmware: return "application";
    case IDeviceFWVersion::FirmwareType::Bootloader: return "boot loader";
    default: return "other";
    }
}

TEST(NestedEnumerations, AreUsableByTheClassAndByTheEnumeration)
{
    EXPECT_STREQ(kindOf(IDeviceFWVersion::FirmwareType(0)), "application");
    EXPECT_STREQ(kindOf(IDeviceFWVersion::Bootloader), "boot loader");
    EXPECT_STREQ(kindOf(IDeviceFWVersion::MotorDrive), "other");
    EXPECT_EQ(IDeviceTypeName::typeName(IDeviceTypeName::SteeringWheel), "Steering wheel");
    EXPECT_EQ(IDeviceTypeName::DeviceType(3), IDeviceTypeName::Mouse);
    const uint8_t transports = IDeviceFWVersion::BT | IDeviceFWVersion::TransportFlags::USB;
    EXPECT_EQ(transports, 0x09);
}

} // namespace

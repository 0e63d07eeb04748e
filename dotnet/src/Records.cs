using System.Collections.Generic;

namespace TavloNative
{
    // One firmware entity of a device.
    public class FirmwareInfo
    {
        public FirmwareTypeFlags Type;
        // The entity's name prefix (up to three characters).
        public string Prefix;
        public byte Major;
        public byte Minor;
        public ushort Build;
        // The first four bytes of the extra version information, the first
        // byte most significant.
        public uint Extra;
    }

    // Battery state of a device.
    public class BatteryInfo
    {
        public ChargeStatusFlags ChargeStatus;
        public ChargeSpeedStatusFlags ChargeSpeedStatus;
        // Charge level in percent, 0 to 100.
        public ushort Level;
        // The voltage the battery feature reports (millivolts for the
        // battery-voltage feature).
        public ushort Voltage;
    }

    // One HID++ 2.0 device found by enumeration.
    public class DeviceInfo
    {
        public string Name;
        // Passed back to HIDPPWrapper, it reopens the device.
        public string Path;
        // HID++ device index: 0xFF attached directly, 1 to 6 paired to a receiver.
        public byte Index;
        // 4 bytes.
        public byte[] UnitId;
        // 6 bytes: up to three big-endian product ids, one per transport.
        public byte[] ModelId;
        public byte ExtModelId;
        public DeviceTypeFlags DeviceType;
        // The transport the device is reached over now.
        public ConnectionTypeFlags ConnectionType;
        // Product id per transport, in the order BT, BTLE, WP, USB; null when
        // the device reports no transport.
        public Dictionary<ConnectionTypeFlags, ushort> TransportIds;
        // One entry per recorded entity type; null when none was recorded.
        public Dictionary<FirmwareTypeFlags, FirmwareInfo> FirmwareInfos;
        // Null unless battery information was requested at enumeration.
        public BatteryInfo BatteryInfo;
    }

    // The configurable properties of a device.
    public class DevicePropertyInfo
    {
        public string DeviceName;
        // At most 14 bytes each in UTF-8, as the device stores them.
        public string ModelName1;
        public string ModelName2;
        // 0: not to be written.
        public byte ExtendedModelId;
    }
}

using System.Collections.Generic;

namespace TavloNative
{
    /// <summary>
    /// One firmware entity of a device.
    /// </summary>
    public class FirmwareInfo
    {
        /// <summary>What the entity is (firmware, bootloader, ...).</summary>
        public FirmwareTypeFlags Type;
        /// <summary>
        /// The entity's name prefix (up to three characters); null when the
        /// device gave none.
        /// </summary>
        public string? Prefix;
        /// <summary>The version's major number.</summary>
        public byte Major;
        /// <summary>The version's minor number.</summary>
        public byte Minor;
        /// <summary>The build number.</summary>
        public ushort Build;
        /// <summary>
        /// The first four bytes of the extra version information, the first
        /// byte most significant.
        /// </summary>
        public uint Extra;
    }

    /// <summary>
    /// One firmware entity as the device reports it: its type and version,
    /// and the transport it belongs to.
    /// </summary>
    public class FirmwareEntity : FirmwareInfo
    {
        /// <summary>
        /// Nonzero for the entity the device runs now; the byte as the device
        /// sent it.
        /// </summary>
        public byte Active;
        /// <summary>
        /// The product id of the transport the entity belongs to (see
        /// <see cref="DeviceInfo.TransportIds"/>); 0 when it names none.
        /// </summary>
        public ushort TransportId;
    }

    /// <summary>
    /// Battery state of a device.
    /// </summary>
    public class BatteryInfo
    {
        /// <summary>Charging, discharging, ...</summary>
        public ChargeStatusFlags ChargeStatus;
        /// <summary>How fast the battery charges.</summary>
        public ChargeSpeedStatusFlags ChargeSpeedStatus;
        /// <summary>
        /// Charge level in percent, 0 to 100.
        /// </summary>
        public ushort Level;
        /// <summary>
        /// The voltage the battery feature reports (millivolts for the
        /// battery-voltage feature).
        /// </summary>
        public ushort Voltage;
    }

    /// <summary>
    /// One HID++ 2.0 device found by enumeration.
    /// </summary>
    public class DeviceInfo
    {
        /// <summary>The device's name; null when it gave none.</summary>
        public string? Name;
        /// <summary>
        /// Passed back to HIDPPWrapper, it reopens the device.
        /// </summary>
        public string Path = "";
        /// <summary>
        /// HID++ device index: 0xFF attached directly, 1 to 7 paired to a receiver.
        /// </summary>
        public byte Index;
        /// <summary>
        /// 4 bytes; null when absent.
        /// </summary>
        public byte[]? UnitId;
        /// <summary>
        /// 6 bytes: up to three big-endian product ids, one per transport;
        /// null when absent.
        /// </summary>
        public byte[]? ModelId;
        /// <summary>The extended model id.</summary>
        public byte ExtModelId;
        /// <summary>Mouse, keyboard, ...</summary>
        public DeviceTypeFlags DeviceType;
        /// <summary>
        /// The transport the device is reached over now.
        /// </summary>
        public ConnectionTypeFlags ConnectionType;
        /// <summary>
        /// Product id per transport, in the order BT, BTLE, WP, USB; null when
        /// the device reports no transport.
        /// </summary>
        public Dictionary<ConnectionTypeFlags, ushort>? TransportIds;
        /// <summary>
        /// The versions of the firmware, the boot loader and the radio stack
        /// (Firmware, Bootloader, Softdevice): the first entity of each of
        /// these types; null when the device reports none of them.
        /// </summary>
        public Dictionary<FirmwareTypeFlags, FirmwareInfo>? FirmwareInfos;
        /// <summary>
        /// Every firmware entity the device reports, in its order: every
        /// type, and a type reported twice (once per transport) twice; null
        /// when the firmware feature was not read.
        /// </summary>
        public List<FirmwareEntity>? FirmwareEntities;
        /// <summary>
        /// Null unless battery information was requested at enumeration.
        /// </summary>
        public BatteryInfo? BatteryInfo;
        /// <summary>
        /// What the battery read met when it failed (a device that left
        /// during it: FailureKind.Platform); BatteryInfo then holds the reset
        /// record. Null when the read worked, when the device has no battery
        /// feature, or when no battery was read.
        /// </summary>
        public FailureReason? BatteryFailure;
    }

    /// <summary>
    /// Why an operation answered false or threw: its kind, the native text,
    /// and where it was met.
    /// </summary>
    public sealed class FailureReason
    {
        /// <summary>What kind of failure it was.</summary>
        public FailureKind Kind;
        /// <summary>The native library's text.</summary>
        public string Message = "";
        /// <summary>The path of the device it met; null when it met none.</summary>
        public string? Path;
        /// <summary>That device's HID++ index; -1 when not known.</summary>
        public int Index = -1;
        /// <summary>
        /// The step that failed, one of a fixed set of phrases ("protocol
        /// probe", "battery-status request", "property write", ...; see
        /// tavlo.h); null when not known.
        /// </summary>
        public string? Step;
        /// <summary>The missing feature of FailureKind.UnsupportedFeature, else 0.</summary>
        public ushort FeatureId;

        /// <summary>"Timeout at the protocol probe of PATH index 2: TEXT".</summary>
        public override string ToString()
        {
            string where = Path == null ? "" : " of " + Path + (Index >= 0 ? " index " + Index : "");
            return Kind + (Step == null ? "" : " at the " + Step) + where + ": " + Message;
        }
    }

    /// <summary>
    /// The configurable properties of a device. A null or empty name is not
    /// written.
    /// </summary>
    public class DevicePropertyInfo
    {
        /// <summary>The device's name.</summary>
        public string? DeviceName;
        /// <summary>
        /// At most 14 bytes in UTF-8, as the device stores them.
        /// </summary>
        public string? ModelName1;
        /// <summary>
        /// At most 14 bytes in UTF-8, as the device stores them.
        /// </summary>
        public string? ModelName2;
        /// <summary>
        /// 0: not to be written.
        /// </summary>
        public byte ExtendedModelId;
    }
}

// Enumeration, battery and properties over the virtual devices, and the
// exceptions of the managed API.
using System;
using System.Collections.Generic;
using System.Linq;
using TavloNative;
using Xunit;
using static TavloNative.Tests.VirtualDevices;

namespace TavloNative.Tests
{
    public class DeviceTests
    {
        [Fact]
        public void TheDeviceListWithBattery()
        {
            List<DeviceInfo> devices = Enumerate(true);
            // Discovery order: the receiver's slots ascending, then the direct devices.
            Assert.Equal(new[] { "Mono Mouse", "Mono Keys", "Mono H9", "Mono Refusing" }, devices.Select(d => d.Name));

            DeviceInfo mouse = Find(devices, Receiver, 1);
            Assert.Equal(DeviceTypeFlags.Mouse, mouse.DeviceType);
            Assert.Equal(new byte[] { 1, 2, 3, 4 }, mouse.UnitId);
            Assert.Equal(new byte[] { 0x40, 0xa3, 0, 0, 0, 0 }, mouse.ModelId);
            Assert.Equal(ConnectionTypeFlags.WP, mouse.ConnectionType);
            Assert.Equal(new[] { FirmwareTypeFlags.Firmware, FirmwareTypeFlags.Bootloader }, mouse.FirmwareInfos!.Keys);
            FirmwareInfo fw = mouse.FirmwareInfos[FirmwareTypeFlags.Firmware];
            Assert.Equal("FJM", fw.Prefix);
            Assert.Equal((byte)19, fw.Major);
            Assert.Equal((byte)1, fw.Minor);
            Assert.Equal((ushort)0x42, fw.Build);
            Assert.Equal("FBL", mouse.FirmwareInfos[FirmwareTypeFlags.Bootloader].Prefix);
            // Every entity, the hardware one too, which the versions leave out.
            List<FirmwareEntity> entities = mouse.FirmwareEntities!;
            Assert.Equal(new[] { FirmwareTypeFlags.Firmware, FirmwareTypeFlags.Bootloader, FirmwareTypeFlags.Hardware },
                         entities.Select(e => e.Type));
            Assert.Equal("FJM", entities[0].Prefix);
            Assert.Equal((ushort)0x42, entities[0].Build);
            Assert.Equal((byte)1, entities[0].Active);
            Assert.Equal((ushort)0x40a3, entities[0].TransportId);
            Assert.Equal((byte)2, entities[2].Major);
            Assert.Equal((byte)0, entities[2].Active);
            Assert.Equal((ushort)3950, mouse.BatteryInfo!.Voltage);
            Assert.Equal((ushort)76, mouse.BatteryInfo.Level);
            Assert.Equal(ChargeStatusFlags.Discharging, mouse.BatteryInfo.ChargeStatus);
            Assert.Equal(ChargeSpeedStatusFlags.Standard, mouse.BatteryInfo.ChargeSpeedStatus);

            DeviceInfo keys = Find(devices, Receiver, 2);
            // Entries in the order BT, BTLE, WP, USB; the active one is the connection.
            Assert.Equal(new[] { ConnectionTypeFlags.BTLE, ConnectionTypeFlags.WP }, keys.TransportIds!.Keys);
            Assert.Equal(new ushort[] { 0xb36a, 0x40b1 }, keys.TransportIds.Values);
            Assert.Equal(ConnectionTypeFlags.WP, keys.ConnectionType);
            Assert.Equal((ushort)55, keys.BatteryInfo!.Level);

            DeviceInfo headset = Find(devices, Headset, Direct);
            Assert.Equal((byte)2, headset.ExtModelId);
            Assert.Equal(ConnectionTypeFlags.USB, headset.ConnectionType);
            Assert.Equal(ChargeStatusFlags.Charging, headset.BatteryInfo!.ChargeStatus);
            Assert.Equal((ushort)80, headset.BatteryInfo.Level);
            // Every battery read worked.
            Assert.All(devices, d => Assert.Null(d.BatteryFailure));
        }

        // Why an operation answered false, and where: the thread's
        // LastFailure, null after a true answer; an exception is thrown where
        // it always was, and recorded too.
        [Fact]
        public void LastFailureSaysWhyAndWhere()
        {
            DevicePropertyInfo update = new DevicePropertyInfo { ModelName1 = "FIFTEEN-LETTERS" };
            Assert.False(HIDPPWrapper.UpdateDeviceProperty(Headset, Direct, ref update));
            FailureReason why = HIDPPWrapper.LastFailure!;
            Assert.Equal(FailureKind.Refused, why.Kind);
            Assert.StartsWith("model name 1 was not written: ", why.Message);
            Assert.EndsWith("; nothing was written before it", why.Message);
            Assert.Equal(Headset, why.Path);
            Assert.Equal(Direct, why.Index);
            Assert.Equal("property write", why.Step);

            BatteryInfo info = new BatteryInfo();
            Assert.True(HIDPPWrapper.GetBatteryInfo(Receiver, 1, ref info));
            Assert.Null(HIDPPWrapper.LastFailure);

            Assert.Throws<UnsupportedFeatureException>(
                () => HIDPPWrapper.UpdateDeviceConfig(Receiver, 1, new byte[16], null));
            Assert.Equal(FailureKind.UnsupportedFeature, HIDPPWrapper.LastFailure!.Kind);
            Assert.Equal((ushort)0x00D0, HIDPPWrapper.LastFailure.FeatureId);
            Assert.Equal(1, HIDPPWrapper.LastFailure.Index);
        }

        // The native library's version is the project's one number, which
        // the assembly carries too.
        [Fact]
        public void VersionOfTheNativeLibraryIsTheAssemblyVersion()
        {
            Version assembly = typeof(HIDPPWrapper).Assembly.GetName().Version!;
            Assert.Equal(assembly.Major + "." + assembly.Minor + "." + assembly.Build, HIDPPWrapper.Version);
        }

        [Fact]
        public void TheDeviceListWithoutBattery()
        {
            List<DeviceInfo> devices = Enumerate(false);
            Assert.Equal(4, devices.Count);
            Assert.All(devices, d => Assert.Null(d.BatteryInfo));
        }

        [Fact]
        public void TheMisspeltNameListsTheSameDevices()
        {
            Assert.Equal(Enumerate(false).Select(d => d.Path + d.Index),
                         HIDPPWrapper.EnumrateDevices(false).Where(Steady)
                             .Select(d => d.Path + d.Index));
        }

        [Fact]
        public void OneBatteryRead()
        {
            BatteryInfo info = new BatteryInfo();
            Assert.True(HIDPPWrapper.GetBatteryInfo(Receiver, 1, ref info));
            Assert.Equal((ushort)3950, info.Voltage);
            Assert.Equal((ushort)76, info.Level);
            Assert.Equal(ChargeStatusFlags.Discharging, info.ChargeStatus);
        }

        [Fact]
        public void ABatteryReadOfADeviceThatIsNotThere()
        {
            BatteryInfo info = new BatteryInfo { Level = 42, ChargeStatus = ChargeStatusFlags.Error };
            Assert.False(HIDPPWrapper.GetBatteryInfo("sim:nobody", Direct, ref info));
            Assert.Equal((ushort)42, info.Level);
            Assert.Equal(ChargeStatusFlags.Error, info.ChargeStatus);
            // No HID++ reports: false as well.
            Assert.False(HIDPPWrapper.GetBatteryInfo("sim:mono-keyboard", Direct, ref info));
        }

        [Fact]
        public void PropertiesRead()
        {
            DevicePropertyInfo info = new DevicePropertyInfo { DeviceName = "kept" };
            Assert.True(HIDPPWrapper.GetDeviceProperty(Headset, Direct, ref info));
            Assert.Equal("H9-MONO", info.ModelName1);
            Assert.Equal("MONO-H9-2", info.ModelName2);
            Assert.Equal((byte)2, info.ExtendedModelId);
            Assert.Equal("kept", info.DeviceName);
        }

        [Fact]
        public void PropertiesWrittenAndReadBack()
        {
            DevicePropertyInfo update = new DevicePropertyInfo
            {
                DeviceName = "Mono H9 \u00e9dition",
                ModelName1 = "ABC",
                ExtendedModelId = 7,
            };
            try
            {
                Assert.True(HIDPPWrapper.UpdateDeviceProperty(Headset, Direct, ref update));

                DevicePropertyInfo read = new DevicePropertyInfo();
                Assert.True(HIDPPWrapper.GetDeviceProperty(Headset, Direct, ref read));
                Assert.Equal("ABC", read.ModelName1);
                Assert.Equal("MONO-H9-2", read.ModelName2);
                Assert.Equal((byte)7, read.ExtendedModelId);
            }
            finally
            {
                // The other tests see the device as devices.json has it.
                DevicePropertyInfo original = new DevicePropertyInfo
                {
                    DeviceName = "Mono H9",
                    ModelName1 = "H9-MONO",
                    ExtendedModelId = 2,
                };
                Assert.True(HIDPPWrapper.UpdateDeviceProperty(Headset, Direct, ref original));
            }
        }

        [Fact]
        public void AModelNameTooLongIsRefused()
        {
            DevicePropertyInfo update = new DevicePropertyInfo
            {
                ModelName1 = "FIFTEEN-LETTERS",
                ModelName2 = "NOT-WRITTEN",
            };
            Assert.False(HIDPPWrapper.UpdateDeviceProperty(Headset, Direct, ref update));
            DevicePropertyInfo read = new DevicePropertyInfo();
            HIDPPWrapper.GetDeviceProperty(Headset, Direct, ref read);
            Assert.NotEqual("NOT-WRITTEN", read.ModelName2);
        }

        [Fact]
        public void TheUnsupportedFeatureException()
        {
            // The keyboard has no hidden features, the mouse no DFU.
            DevicePropertyInfo info = new DevicePropertyInfo();
            UnsupportedFeatureException e = Assert.Throws<UnsupportedFeatureException>(
                () => HIDPPWrapper.GetDeviceProperty(Receiver, 2, ref info));
            Assert.Equal((ushort)0x1E00, e.FeatureId);
            Assert.False(string.IsNullOrEmpty(e.Message));
            e = Assert.Throws<UnsupportedFeatureException>(
                () => HIDPPWrapper.UpdateDeviceConfig(Receiver, 1, new byte[16], null));
            Assert.Equal((ushort)0x00D0, e.FeatureId);
            Assert.IsAssignableFrom<NativeException>(e);
        }

        [Fact]
        public void TheInvalidProtocolVersionException()
        {
            // The receiver itself speaks HID++ 1.0.
            BatteryInfo info = new BatteryInfo();
            InvalidProtocolVersionException e = Assert.Throws<InvalidProtocolVersionException>(
                () => HIDPPWrapper.GetBatteryInfo(Receiver, Direct, ref info));
            Assert.False(string.IsNullOrEmpty(e.Message));
        }

        [Fact]
        public void NullArgumentsGiveArgumentNullException()
        {
            BatteryInfo battery = new BatteryInfo();
            BatteryInfo noBattery = null!;
            DevicePropertyInfo noProperties = null!;
            Assert.Equal("path", Assert.Throws<ArgumentNullException>(
                () => HIDPPWrapper.GetBatteryInfo(null!, 1, ref battery)).ParamName);
            Assert.Equal("info", Assert.Throws<ArgumentNullException>(
                () => HIDPPWrapper.GetBatteryInfo(Receiver, 1, ref noBattery)).ParamName);
            Assert.Throws<ArgumentNullException>(() => HIDPPWrapper.GetDeviceProperty(Headset, Direct, ref noProperties));
            Assert.Throws<ArgumentNullException>(() => HIDPPWrapper.UpdateDeviceProperty(null!, Direct, ref noProperties));
            Assert.Equal("config", Assert.Throws<ArgumentNullException>(
                () => HIDPPWrapper.UpdateDeviceConfig(Headset, Direct, null!, null)).ParamName);
            Assert.Throws<ArgumentNullException>(() => HIDPPWrapper.UpdateDeviceConfig(null!, Direct, new byte[16], null));
        }

        [Fact]
        public void AZeroCharacterInsideAPathOrCommandLineGivesArgumentException()
        {
            // Cut short, the path would name the receiver.
            BatteryInfo battery = new BatteryInfo();
            Assert.Throws<ArgumentException>(() => HIDPPWrapper.GetBatteryInfo(Receiver + "\0x", 1, ref battery));
            Assert.Equal((ushort)0, battery.Level);
            StartupInfo? si = null;
            ProcessInfo? pi = new ProcessInfo();
            Assert.Throws<ArgumentException>(
                () => NativeWrapper.Win32CreateProcess(null, "/bin/sh -c true\0; exit 3", false, 0, null, ref si, ref pi));
            Assert.Equal(0u, pi.dwProcessId);
        }
    }
}

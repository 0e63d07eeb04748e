using System;
using System.Collections.Generic;

namespace TavloNative
{
    /// <summary>
    /// The host's entry point to the devices. A device is named by the Path
    /// and Index of a DeviceInfo from enumeration; every operation opens it,
    /// does its work and closes it before returning.
    ///
    /// A device that fails in the ordinary ways (no answer in time, an error
    /// reply, no HID++ reports, a platform failure, a malformed answer) makes
    /// an operation answer false. UnsupportedFeatureException reports a device
    /// without a feature the operation needs, InvalidProtocolVersionException
    /// an index naming a device below HID++ 2.0.
    ///
    /// Why the calling thread's last operation answered false or threw:
    /// LastFailure.
    /// </summary>
    public partial class HIDPPWrapper
    {
        [ThreadStatic]
        private static FailureReason? lastFailure;

        /// <summary>
        /// Why the calling thread's last operation of this class answered
        /// false or threw: its kind, text, device and step; null when it
        /// answered true. Kept per thread until the thread's next operation.
        /// </summary>
        public static FailureReason? LastFailure
        {
            get { return lastFailure; }
        }

        internal static void SetLastFailure(FailureReason? reason)
        {
            lastFailure = reason;
        }

        /// <summary>
        /// Progress of UpdateDeviceConfig in percent (a whole number), called
        /// on the caller's thread after every accepted chunk.
        /// </summary>
        public delegate void ConfigUpdateProgressChangedHandler(double progress);

        /// <summary>Every member is static; an instance has no state.</summary>
        public HIDPPWrapper()
        {
        }

        /// <summary>
        /// The version of the native library that is loaded, "MAJOR.MINOR.PATCH".
        /// It is the project's one version number, so it equals this
        /// assembly's version unless a native library of another release was
        /// shipped beside it.
        /// </summary>
        public static unsafe string Version
        {
            get
            {
                int length;
                char* text = NativeMethods.tavlo_version(out length);
                return NativeMethods.ToManaged(text, length) ?? "";
            }
        }

        /// <summary>
        /// Every reachable HID++ 2.0 device, directly attached (index 0xFF) or
        /// paired to a receiver (1 to 7); with get_battery_info each record
        /// carries a BatteryInfo.
        /// </summary>
        public static List<DeviceInfo> EnumrateDevices(bool get_battery_info)
        {
            IntPtr list;
            lastFailure = null;
            NativeMethods.CheckOperation(NativeMethods.tavlo_enumerate_devices(get_battery_info ? 1 : 0, out list));
            try
            {
                int count = NativeMethods.tavlo_device_list_count(list);
                List<DeviceInfo> devices = new List<DeviceInfo>(count);
                for (int i = 0; i < count; ++i)
                    devices.Add(ReadDevice(NativeMethods.tavlo_device_list_at(list, i)));
                return devices;
            }
            finally
            {
                NativeMethods.tavlo_device_list_free(list);
            }
        }

        /// <summary>
        /// The same, correctly spelt.
        /// </summary>
        public static List<DeviceInfo> EnumerateDevices(bool get_battery_info)
        {
            return EnumrateDevices(get_battery_info);
        }

        /// <summary>
        /// Fills info. False when the device fails (info then keeps its
        /// values) or has no battery feature (info then holds Unknown,
        /// Unknown, 0, 0).
        /// </summary>
        public static unsafe bool GetBatteryInfo(string path, byte idx, ref BatteryInfo info)
        {
            lastFailure = null;
            Require(path, "path");
            Require(info, "info");
            NativeMethods.BatteryInfoNative native = NativeMethods.BatteryInfoNative.From(info);
            int answer;
            try
            {
                fixed (char* p = path)
                    NativeMethods.CheckOperation(NativeMethods.tavlo_get_battery_info(p, path.Length, idx, ref native, out answer));
            }
            finally
            {
                // What was written before an exception stays written, as in the library.
                native.CopyTo(info);
            }
            return answer != 0;
        }

        /// <summary>
        /// Reads ExtendedModelId, ModelName1 and ModelName2 into info with the
        /// hidden features switched on; true when at least one was read.
        /// Members not read keep their values; DeviceName is not touched.
        /// </summary>
        public static unsafe bool GetDeviceProperty(string path, byte idx, ref DevicePropertyInfo info)
        {
            return OnProperties(path, idx, info, NativeMethods.tavlo_get_device_property, true);
        }

        /// <summary>
        /// Writes DeviceName, ExtendedModelId (when not 0) and the model names
        /// (when not empty; at most 14 bytes each) with the hidden features
        /// switched on, stopping at the first refused write. True when none
        /// was refused.
        /// </summary>
        public static unsafe bool UpdateDeviceProperty(string path, byte idx, ref DevicePropertyInfo info)
        {
            return OnProperties(path, idx, info, NativeMethods.tavlo_update_device_property, false);
        }

        /// <summary>
        /// Sends the image through the device's firmware-update feature in
        /// 16-byte chunks, calling progress_changed (which may be null) after
        /// each. True when every chunk was accepted; false for an empty image.
        /// An exception thrown by progress_changed stops the update and reaches
        /// the caller as it was thrown.
        /// </summary>
        public static unsafe bool UpdateDeviceConfig(string path, byte idx, byte[] config,
                                                     ConfigUpdateProgressChangedHandler? progress_changed)
        {
            lastFailure = null;
            Require(path, "path");
            Require(config, "config");
            Exception? thrown = null;
            NativeMethods.ProgressCallback? callback = null;
            if (progress_changed != null)
            {
                callback = delegate (IntPtr context, double progress)
                {
                    // No managed exception may unwind through native frames.
                    try
                    {
                        progress_changed(progress);
                        return 0;
                    }
                    catch (Exception e)
                    {
                        thrown = e;
                        return 1;
                    }
                };
            }
            IntPtr error;
            int answer;
            byte empty = 0;
            fixed (char* p = path)
            fixed (byte* image = config)
            {
                // An empty array pins to null, which the library takes for no
                // image at all.
                byte* bytes = image != null ? image : &empty;
                error = NativeMethods.tavlo_update_device_config(p, path.Length, idx, bytes, config.Length, callback,
                                                                 IntPtr.Zero, out answer);
            }
            // The native side holds a plain function pointer to the delegate
            // until the call returns.
            GC.KeepAlive(callback);
            NativeMethods.CheckOperation(error, thrown);
            return answer != 0;
        }

        private static unsafe DeviceInfo ReadDevice(IntPtr device)
        {
            DeviceInfo info = new DeviceInfo();
            int length;
            char* text = NativeMethods.tavlo_device_get_name(device, out length);
            info.Name = NativeMethods.ToManaged(text, length);
            text = NativeMethods.tavlo_device_get_path(device, out length);
            info.Path = NativeMethods.ToManaged(text, length) ?? "";
            info.Index = NativeMethods.tavlo_device_get_index(device);
            byte* bytes = NativeMethods.tavlo_device_get_unit_id(device, out length);
            info.UnitId = NativeMethods.ToManaged(bytes, length);
            bytes = NativeMethods.tavlo_device_get_model_id(device, out length);
            info.ModelId = NativeMethods.ToManaged(bytes, length);
            info.ExtModelId = NativeMethods.tavlo_device_get_ext_model_id(device);
            info.DeviceType = (DeviceTypeFlags)NativeMethods.tavlo_device_get_device_type(device);
            info.ConnectionType = (ConnectionTypeFlags)NativeMethods.tavlo_device_get_connection_type(device);

            info.TransportIds = ReadTransportIds(device);
            info.FirmwareInfos = ReadFirmwareInfos(device);
            info.FirmwareEntities = ReadFirmwareEntities(device);
            NativeMethods.BatteryInfoNative battery;
            if (NativeMethods.tavlo_device_get_battery(device, out battery) != 0)
            {
                info.BatteryInfo = new BatteryInfo();
                battery.CopyTo(info.BatteryInfo);
            }
            info.BatteryFailure = NativeMethods.ReadFailure(NativeMethods.tavlo_device_get_battery_failure(device));
            return info;
        }

        // In the native map's order; null when the map is absent.
        private static Dictionary<ConnectionTypeFlags, ushort>? ReadTransportIds(IntPtr device)
        {
            int count = NativeMethods.tavlo_device_transport_id_count(device);
            if (count < 0)
                return null;
            Dictionary<ConnectionTypeFlags, ushort> ids = new Dictionary<ConnectionTypeFlags, ushort>();
            for (int i = 0; i < count; ++i)
            {
                byte type;
                ushort id;
                if (NativeMethods.tavlo_device_transport_id_at(device, i, out type, out id) != 0)
                    ids.Add((ConnectionTypeFlags)type, id);
            }
            return ids;
        }

        private static unsafe Dictionary<FirmwareTypeFlags, FirmwareInfo>? ReadFirmwareInfos(IntPtr device)
        {
            int count = NativeMethods.tavlo_device_firmware_count(device);
            if (count < 0)
                return null;
            Dictionary<FirmwareTypeFlags, FirmwareInfo> entities = new Dictionary<FirmwareTypeFlags, FirmwareInfo>();
            for (int i = 0; i < count; ++i)
            {
                NativeMethods.FirmwareInfoNative fw;
                if (NativeMethods.tavlo_device_firmware_at(device, i, out fw) == 0)
                    continue;
                FirmwareInfo entry = new FirmwareInfo();
                CopyVersion(fw, entry);
                entities.Add(entry.Type, entry);
            }
            return entities;
        }

        // In the device's order; null when the list is absent.
        private static unsafe List<FirmwareEntity>? ReadFirmwareEntities(IntPtr device)
        {
            int count = NativeMethods.tavlo_device_firmware_entity_count(device);
            if (count < 0)
                return null;
            List<FirmwareEntity> entities = new List<FirmwareEntity>(count);
            for (int i = 0; i < count; ++i)
            {
                NativeMethods.FirmwareEntityNative native;
                if (NativeMethods.tavlo_device_firmware_entity_at(device, i, out native) == 0)
                    continue;
                FirmwareEntity entity = new FirmwareEntity();
                CopyVersion(native.Version, entity);
                entity.Active = native.Active;
                entity.TransportId = native.TransportId;
                entities.Add(entity);
            }
            return entities;
        }

        private static unsafe void CopyVersion(NativeMethods.FirmwareInfoNative fw, FirmwareInfo entry)
        {
            entry.Type = (FirmwareTypeFlags)fw.Type;
            entry.Prefix = NativeMethods.ToManaged(fw.Prefix, fw.PrefixLength);
            entry.Major = fw.Major;
            entry.Minor = fw.Minor;
            entry.Build = fw.Build;
            entry.Extra = fw.Extra;
        }

        private static void Require(object argument, string name)
        {
            if (argument == null)
                throw new ArgumentNullException(name);
        }

        private unsafe delegate IntPtr PropertyCall(char* path, int pathLength, byte index, IntPtr info,
                                                    out int answer);

        // One property operation over a native copy of info; with readBack
        // what the device answered is copied into info.
        private static unsafe bool OnProperties(string path, byte idx, DevicePropertyInfo info, PropertyCall call,
                                                bool readBack)
        {
            lastFailure = null;
            Require(path, "path");
            Require(info, "info");
            using (PropertyRecord record = new PropertyRecord(info))
            {
                int answer;
                try
                {
                    fixed (char* p = path)
                        NativeMethods.CheckOperation(call(p, path.Length, idx, record.Handle, out answer));
                }
                finally
                {
                    // Members read before an exception stay read, as in the library.
                    if (readBack)
                        record.CopyTo(info);
                }
                return answer != 0;
            }
        }

        // A native copy of a DevicePropertyInfo for the length of one call.
        private sealed unsafe class PropertyRecord : IDisposable
        {
            public PropertyRecord(DevicePropertyInfo info)
            {
                Handle = NativeMethods.tavlo_property_info_new();
                if (Handle == IntPtr.Zero)
                    throw new OutOfMemoryException();
                try
                {
                    Set(NativeMethods.PropertyDeviceName, info.DeviceName);
                    Set(NativeMethods.PropertyModelName1, info.ModelName1);
                    Set(NativeMethods.PropertyModelName2, info.ModelName2);
                    NativeMethods.tavlo_property_info_set_extended_model_id(Handle, info.ExtendedModelId);
                }
                catch
                {
                    Dispose();
                    throw;
                }
            }

            public IntPtr Handle { get; private set; }

            public void CopyTo(DevicePropertyInfo info)
            {
                info.DeviceName = Get(NativeMethods.PropertyDeviceName);
                info.ModelName1 = Get(NativeMethods.PropertyModelName1);
                info.ModelName2 = Get(NativeMethods.PropertyModelName2);
                info.ExtendedModelId = NativeMethods.tavlo_property_info_get_extended_model_id(Handle);
            }

            public void Dispose()
            {
                if (Handle != IntPtr.Zero)
                {
                    NativeMethods.tavlo_property_info_free(Handle);
                    Handle = IntPtr.Zero;
                }
            }

            private void Set(int field, string? value)
            {
                fixed (char* p = value)
                    NativeMethods.Check(NativeMethods.tavlo_property_info_set_string(Handle, field, p,
                                                                                    NativeMethods.LengthOf(value)));
            }

            private string? Get(int field)
            {
                int length;
                char* text = NativeMethods.tavlo_property_info_get_string(Handle, field, out length);
                return NativeMethods.ToManaged(text, length);
            }
        }
    }
}

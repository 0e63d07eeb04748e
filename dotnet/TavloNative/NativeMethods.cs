using System;
using System.Runtime.ExceptionServices;
using System.Runtime.InteropServices;

namespace TavloNative
{
    // The C interface of the native library (tavlo.h). The library's name is
    // TavloNativeName of dotnet/Directory.Build.props ("tavlo": tavlo.dll on
    // Windows, libtavlo.so elsewhere), found beside the application.
    // Strings go down as pinned UTF-16 with their lengths, so nothing here
    // depends on the platform's marshalling of text.
    internal static unsafe partial class NativeMethods
    {
        private const string Library = NativeLibraryName.Value;

        // tavlo.h's own values (the tests compare every one with the header).
        internal const int OK = 0;
        internal const int ErrorUnsupportedFeature = 1;
        internal const int ErrorInvalidProtocolVersion = 2;
        internal const int ErrorNullReference = 3;
        internal const int ErrorArgument = 4;
        internal const int ErrorCallbackAborted = 5;
        internal const int ErrorOutOfMemory = 6;
        internal const int ErrorOther = 7;
        internal const int ErrorTimeout = 8;
        internal const int ErrorDeviceError = 9;
        internal const int ErrorNoHidppReports = 10;
        internal const int ErrorPlatform = 11;
        internal const int ErrorMalformed = 12;
        internal const int ErrorRefused = 13;
        internal const int ErrorBusy = 14;

        // The kind of a battery change and the flag that asks for them.
        internal const int DeviceBattery = 2;
        internal const uint ChangesBattery = 0x1;

        internal const int PropertyDeviceName = 0;
        internal const int PropertyModelName1 = 1;
        internal const int PropertyModelName2 = 2;

        internal const ushort StdInputPresent = 0x1;
        internal const ushort StdOutputPresent = 0x2;
        internal const ushort StdErrorPresent = 0x4;
        internal const uint ProcessHandlePresent = 0x1;
        internal const uint ThreadHandlePresent = 0x2;

        internal const int FeatureParametersMax = 60;

        [StructLayout(LayoutKind.Sequential)]
        internal struct BatteryInfoNative
        {
            public byte ChargeStatus;
            public byte ChargeSpeedStatus;
            public ushort Level;
            public ushort Voltage;

            public static BatteryInfoNative From(BatteryInfo info)
            {
                BatteryInfoNative native;
                native.ChargeStatus = (byte)info.ChargeStatus;
                native.ChargeSpeedStatus = (byte)info.ChargeSpeedStatus;
                native.Level = info.Level;
                native.Voltage = info.Voltage;
                return native;
            }

            public void CopyTo(BatteryInfo info)
            {
                info.ChargeStatus = (ChargeStatusFlags)ChargeStatus;
                info.ChargeSpeedStatus = (ChargeSpeedStatusFlags)ChargeSpeedStatus;
                info.Level = Level;
                info.Voltage = Voltage;
            }
        }

        [StructLayout(LayoutKind.Sequential)]
        internal struct FirmwareInfoNative
        {
            public char* Prefix;
            public int PrefixLength;
            public uint Extra;
            public ushort Build;
            public byte Type;
            public byte Major;
            public byte Minor;
        }

        [StructLayout(LayoutKind.Sequential)]
        internal struct FirmwareEntityNative
        {
            public FirmwareInfoNative Version;
            public ushort TransportId;
            public byte Active;
        }

        [StructLayout(LayoutKind.Sequential)]
        internal struct StartupInfoNative
        {
            public char* lpDesktop;
            public int lpDesktopLength;
            public char* lpTitle;
            public int lpTitleLength;
            public uint dwX;
            public uint dwY;
            public uint dwXSize;
            public uint dwYSize;
            public uint dwXCountChars;
            public uint dwYCountChars;
            public uint dwFillAttribute;
            public uint dwFlags;
            public ushort wShowWindow;
            public ushort handlesPresent;
            public IntPtr hStdInput;
            public IntPtr hStdOutput;
            public IntPtr hStdError;

            // desktop and title: the strings read once from s.lpDesktop and
            // s.lpTitle, and their pinned units. Their lengths are taken from
            // the same strings, so another thread changing the record cannot
            // make the library read past what is pinned.
            public static StartupInfoNative From(StartupInfo s, string? desktop, char* desktopUnits,
                                                 string? title, char* titleUnits)
            {
                StartupInfoNative si = new StartupInfoNative();
                si.lpDesktop = desktopUnits;
                si.lpDesktopLength = LengthOf(desktop);
                si.lpTitle = titleUnits;
                si.lpTitleLength = LengthOf(title);
                si.dwX = s.dwX;
                si.dwY = s.dwY;
                si.dwXSize = s.dwXSize;
                si.dwYSize = s.dwYSize;
                si.dwXCountChars = s.dwXCountChars;
                si.dwYCountChars = s.dwYCountChars;
                si.dwFillAttribute = s.dwFillAttribute;
                si.dwFlags = s.dwFlags;
                si.wShowWindow = s.wShowWindow;
                // IntPtr.Zero: no handle.
                si.hStdInput = s.hStdInput;
                si.hStdOutput = s.hStdOutput;
                si.hStdError = s.hStdError;
                si.handlesPresent = (ushort)((s.hStdInput != IntPtr.Zero ? StdInputPresent : 0) |
                                             (s.hStdOutput != IntPtr.Zero ? StdOutputPresent : 0) |
                                             (s.hStdError != IntPtr.Zero ? StdErrorPresent : 0));
                return si;
            }
        }

        [StructLayout(LayoutKind.Sequential)]
        internal struct ProcessInfoNative
        {
            public IntPtr hProcess;
            public IntPtr hThread;
            public uint dwProcessId;
            public uint dwThreadId;
            public uint handlesPresent;

            // IntPtr.Zero when absent.
            public IntPtr ProcessHandle
            {
                get { return (handlesPresent & ProcessHandlePresent) != 0 ? hProcess : IntPtr.Zero; }
            }

            public IntPtr ThreadHandle
            {
                get { return (handlesPresent & ThreadHandlePresent) != 0 ? hThread : IntPtr.Zero; }
            }
        }

        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        internal delegate int ProgressCallback(IntPtr context, double progress);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern char* tavlo_version(out int length);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int tavlo_error_get_kind(IntPtr error);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern char* tavlo_error_get_message(IntPtr error, out int length);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern ushort tavlo_error_get_feature_id(IntPtr error);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern void tavlo_error_free(IntPtr error);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr tavlo_last_failure();
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern char* tavlo_error_get_path(IntPtr error, out int length);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int tavlo_error_get_index(IntPtr error);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern char* tavlo_error_get_step(IntPtr error, out int length);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr tavlo_enumerate_devices(int getBatteryInfo, out IntPtr list);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int tavlo_device_list_count(IntPtr list);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr tavlo_device_list_at(IntPtr list, int index);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern void tavlo_device_list_free(IntPtr list);

        // A change's type is DeviceChangedCallbackType's value; device is
        // borrowed for the call.
        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        internal delegate void DeviceChangedCallback(IntPtr context, int type, char* path, int pathLength, byte index,
                                                     IntPtr device);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr tavlo_subscribe_device_changes(DeviceChangedCallback callback, IntPtr context,
                                                                     out IntPtr subscription);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr tavlo_subscribe_device_changes_ex(DeviceChangedCallback callback, IntPtr context,
                                                                        uint flags, out IntPtr subscription);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern void tavlo_subscription_free(IntPtr subscription);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern char* tavlo_device_get_name(IntPtr device, out int length);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern char* tavlo_device_get_path(IntPtr device, out int length);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern byte tavlo_device_get_index(IntPtr device);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern byte* tavlo_device_get_unit_id(IntPtr device, out int length);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern byte* tavlo_device_get_model_id(IntPtr device, out int length);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern byte tavlo_device_get_ext_model_id(IntPtr device);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern byte tavlo_device_get_device_type(IntPtr device);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern byte tavlo_device_get_connection_type(IntPtr device);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int tavlo_device_transport_id_count(IntPtr device);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int tavlo_device_transport_id_at(IntPtr device, int index, out byte connectionType,
                                                                out ushort productId);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int tavlo_device_firmware_count(IntPtr device);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int tavlo_device_firmware_at(IntPtr device, int index, out FirmwareInfoNative firmware);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int tavlo_device_firmware_entity_count(IntPtr device);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int tavlo_device_firmware_entity_at(IntPtr device, int index,
                                                                   out FirmwareEntityNative entity);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int tavlo_device_get_battery(IntPtr device, out BatteryInfoNative battery);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr tavlo_device_get_battery_failure(IntPtr device);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr tavlo_get_battery_info(char* path, int pathLength, byte index,
                                                             ref BatteryInfoNative info, out int answer);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr tavlo_property_info_new();
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern void tavlo_property_info_free(IntPtr info);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr tavlo_property_info_set_string(IntPtr info, int field, char* value, int length);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern char* tavlo_property_info_get_string(IntPtr info, int field, out int length);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern void tavlo_property_info_set_extended_model_id(IntPtr info, byte value);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern byte tavlo_property_info_get_extended_model_id(IntPtr info);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr tavlo_get_device_property(char* path, int pathLength, byte index, IntPtr info,
                                                                out int answer);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr tavlo_update_device_property(char* path, int pathLength, byte index, IntPtr info,
                                                                   out int answer);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr tavlo_update_device_config(char* path, int pathLength, byte index, byte* config,
                                                                 int configLength, ProgressCallback? progress,
                                                                 IntPtr context, out int answer);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr tavlo_create_process(char* applicationName, int applicationNameLength,
                                                           char* commandLine, int commandLineLength,
                                                           int inheritHandles, uint creationFlags,
                                                           char* currentDirectory, int currentDirectoryLength,
                                                           StartupInfoNative* startupInfo,
                                                           ProcessInfoNative* processInfo, out uint result);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern void tavlo_close_handle(IntPtr handle);

        // Length of a string that may be null.
        internal static int LengthOf(string? s)
        {
            return s == null ? 0 : s.Length;
        }

        // A native string: null stays null.
        internal static string? ToManaged(char* units, int length)
        {
            return units == null ? null : new string(units, 0, length);
        }

        internal static byte[]? ToManaged(byte* bytes, int length)
        {
            if (bytes == null)
                return null;
            byte[] array = new byte[length];
            Marshal.Copy((IntPtr)bytes, array, 0, length);
            return array;
        }

        // A failure record of the native library as a managed one, freed;
        // null for none.
        internal static FailureReason? ReadFailure(IntPtr error)
        {
            if (error == IntPtr.Zero)
                return null;
            try
            {
                FailureReason reason = new FailureReason();
                int length;
                reason.Kind = (FailureKind)tavlo_error_get_kind(error);
                reason.Message = ToManaged(tavlo_error_get_message(error, out length), length) ?? "";
                reason.Path = ToManaged(tavlo_error_get_path(error, out length), length);
                reason.Index = tavlo_error_get_index(error);
                reason.Step = ToManaged(tavlo_error_get_step(error, out length), length);
                reason.FeatureId = tavlo_error_get_feature_id(error);
                return reason;
            }
            finally
            {
                tavlo_error_free(error);
            }
        }

        // The failure of a host operation's native call, made just before:
        // kept as the thread's HIDPPWrapper.LastFailure (the next native call
        // would reset it), then thrown as Check does.
        internal static void CheckOperation(IntPtr error, Exception? callbackException = null)
        {
            IntPtr last = tavlo_last_failure();
            HIDPPWrapper.SetLastFailure(ReadFailure(last));
            Check(error, callbackException);
        }

        // Throws the managed form of a native failure, if there is one. A
        // callback that stopped the update through an exception gets that
        // exception rethrown as it was.
        internal static void Check(IntPtr error, Exception? callbackException = null)
        {
            if (error == IntPtr.Zero)
                return;
            int kind;
            string message;
            ushort featureId;
            try
            {
                kind = tavlo_error_get_kind(error);
                int length;
                char* text = tavlo_error_get_message(error, out length);
                message = ToManaged(text, length) ?? "";
                featureId = tavlo_error_get_feature_id(error);
            }
            finally
            {
                tavlo_error_free(error);
            }
            switch (kind)
            {
                case ErrorUnsupportedFeature:
                    throw new UnsupportedFeatureException(featureId, message);
                case ErrorInvalidProtocolVersion:
                    throw new InvalidProtocolVersionException(message);
                case ErrorNullReference:
                    throw new NullReferenceException(message);
                case ErrorArgument:
                    throw new ArgumentException(message);
                case ErrorOutOfMemory:
                    throw new OutOfMemoryException(message);
                case ErrorCallbackAborted:
                    if (callbackException != null)
                        ExceptionDispatchInfo.Capture(callbackException).Throw();
                    throw new NativeException(message);
                default:
                    throw new NativeException(message);
            }
        }
    }
}

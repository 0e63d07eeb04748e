namespace TavloNative
{
    /// <summary>
    /// The device type code of the device-type feature, taken over unchanged
    /// (other values are carried as they are).
    /// </summary>
    public enum DeviceTypeFlags : byte
    {
#pragma warning disable CS1591 // the names say what they are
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
    #pragma warning restore CS1591
    }

    /// <summary>
    /// One transport; the values are the transport bits of the device information.
    /// </summary>
    public enum ConnectionTypeFlags : byte
    {
        /// <summary>No transport known.</summary>
        Unknown = 0,
        /// <summary>Bluetooth.</summary>
        BT = 1,
        /// <summary>Bluetooth Low Energy.</summary>
        BTLE = 2,
        /// <summary>The wireless protocol of a receiver.</summary>
        WP = 4,
        /// <summary>USB, attached by cable.</summary>
        USB = 8,
    }

    /// <summary>
    /// The firmware entity type code, taken over unchanged.
    /// </summary>
    public enum FirmwareTypeFlags : byte
    {
#pragma warning disable CS1591 // the names say what they are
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
    #pragma warning restore CS1591
    }

    /// <summary>
    /// What the battery is doing.
    /// </summary>
    public enum ChargeStatusFlags : byte
    {
        /// <summary>Not reported.</summary>
        Unknown = 0,
        /// <summary>Charging.</summary>
        Charging = 1,
        /// <summary>Running on the battery.</summary>
        Discharging = 2,
        /// <summary>Full, on external power.</summary>
        ChargeComplete = 3,
        /// <summary>The device reports a charging error.</summary>
        Error = 4,
    }

    /// <summary>
    /// How fast the battery charges.
    /// </summary>
    public enum ChargeSpeedStatusFlags : byte
    {
        /// <summary>Not reported.</summary>
        Unknown = 0,
        /// <summary>Standard speed.</summary>
        Standard = 1,
        /// <summary>Fast charging.</summary>
        Fast = 2,
        /// <summary>Slow charging.</summary>
        Slow = 3,
    }

    /// <summary>
    /// Process-creation flags, each equal to the Windows flag of the same name
    /// without the CP_ prefix; passed on unchanged.
    /// </summary>
    public enum CreateProcessFlags : uint
    {
#pragma warning disable CS1591 // the names say what they are
        CP_DEBUG_PROCESS = 0x00000001,
        CP_DEBUG_ONLY_THIS_PROCESS = 0x00000002,
        CP_CREATE_SUSPENDED = 0x00000004,
        CP_DETACHED_PROCESS = 0x00000008,
        CP_CREATE_NEW_CONSOLE = 0x00000010,
        CP_NORMAL_PRIORITY_CLASS = 0x00000020,
        CP_IDLE_PRIORITY_CLASS = 0x00000040,
        CP_HIGH_PRIORITY_CLASS = 0x00000080,
        CP_REALTIME_PRIORITY_CLASS = 0x00000100,
        CP_CREATE_NEW_PROCESS_GROUP = 0x00000200,
        CP_CREATE_UNICODE_ENVIRONMENT = 0x00000400,
        CP_CREATE_SEPARATE_WOW_VDM = 0x00000800,
        CP_CREATE_SHARED_WOW_VDM = 0x00001000,
        CP_CREATE_FORCEDOS = 0x00002000,
        CP_BELOW_NORMAL_PRIORITY_CLASS = 0x00004000,
        CP_ABOVE_NORMAL_PRIORITY_CLASS = 0x00008000,
        CP_INHERIT_PARENT_AFFINITY = 0x00010000,
        CP_INHERIT_CALLER_PRIORITY = 0x00020000,
        CP_CREATE_PROTECTED_PROCESS = 0x00040000,
        CP_EXTENDED_STARTUPINFO_PRESENT = 0x00080000,
        CP_PROCESS_MODE_BACKGROUND_BEGIN = 0x00100000,
        CP_PROCESS_MODE_BACKGROUND_END = 0x00200000,
        CP_CREATE_BREAKAWAY_FROM_JOB = 0x01000000,
        CP_CREATE_PRESERVE_CODE_AUTHZ_LEVEL = 0x02000000,
        CP_CREATE_DEFAULT_ERROR_MODE = 0x04000000,
        CP_CREATE_NO_WINDOW = 0x08000000,
        CP_PROFILE_USER = 0x10000000,
        CP_PROFILE_KERNEL = 0x20000000,
        CP_PROFILE_SERVER = 0x40000000,
        CP_CREATE_IGNORE_SYSTEM_DEFAULT = 0x80000000,
    #pragma warning restore CS1591
    }
}

namespace TavloNative
{
    // The device type code of the device-type feature, taken over unchanged
    // (other values are carried as they are).
    public enum DeviceTypeFlags : byte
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
    }

    // One transport; the values are the transport bits of the device information.
    public enum ConnectionTypeFlags : byte
    {
        Unknown = 0,
        BT = 1,
        BTLE = 2,
        WP = 4,
        USB = 8,
    }

    // The firmware entity type code, taken over unchanged.
    public enum FirmwareTypeFlags : byte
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
    }

    public enum ChargeStatusFlags : byte
    {
        Unknown = 0,
        Charging = 1,
        Discharging = 2,
        ChargeComplete = 3,
        Error = 4,
    }

    public enum ChargeSpeedStatusFlags : byte
    {
        Unknown = 0,
        Standard = 1,
        Fast = 2,
        Slow = 3,
    }

    // Process-creation flags, each equal to the Windows flag of the same name
    // without the CP_ prefix; passed on unchanged.
    public enum CreateProcessFlags : uint
    {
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
    }
}

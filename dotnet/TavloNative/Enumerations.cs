namespace TavloNative
{
    /// <summary>
    /// The kinds of failure (FailureReason.Kind), with tavlo.h's values of
    /// tavlo_error_kind.
    /// </summary>
    public enum FailureKind
    {
        /// <summary>No failure.</summary>
        None = 0,
        /// <summary>The device lacks a feature the operation needs.</summary>
        UnsupportedFeature = 1,
        /// <summary>The index names a device below HID++ 2.0.</summary>
        InvalidProtocolVersion = 2,
        /// <summary>A required record or array was absent.</summary>
        NullReference = 3,
        /// <summary>A bad argument.</summary>
        Argument = 4,
        /// <summary>The progress callback stopped the update.</summary>
        CallbackAborted = 5,
        /// <summary>Memory ran out.</summary>
        OutOfMemory = 6,
        /// <summary>Anything else (a bad scenario file, ...).</summary>
        Other = 7,
        /// <summary>The device did not answer in time.</summary>
        Timeout = 8,
        /// <summary>The device answered with an error.</summary>
        DeviceError = 9,
        /// <summary>The device carries no HID++ reports.</summary>
        NoHidppReports = 10,
        /// <summary>The path could not be opened or read: a device that left, say.</summary>
        Platform = 11,
        /// <summary>A malformed answer.</summary>
        Malformed = 12,
        /// <summary>A value or state the operation does not take.</summary>
        Refused = 13,
        /// <summary>The device is held by the calling thread's own operation.</summary>
        Busy = 14,
    }

    /// <summary>
    /// The device type code of the device-type feature, taken over unchanged
    /// (other values are carried as they are).
    /// </summary>
    public enum DeviceTypeFlags : byte
    {
        /// <summary>A keyboard.</summary>
        Keyboard = 0,
        /// <summary>A remote control.</summary>
        RemoteControl = 1,
        /// <summary>A numeric keypad.</summary>
        Numpad = 2,
        /// <summary>A mouse.</summary>
        Mouse = 3,
        /// <summary>A trackpad.</summary>
        Trackpad = 4,
        /// <summary>A trackball.</summary>
        Trackball = 5,
        /// <summary>A presenter (slide remote).</summary>
        Presenter = 6,
        /// <summary>A receiver that pairs wireless devices.</summary>
        Receiver = 7,
        /// <summary>A headset.</summary>
        Headset = 8,
        /// <summary>A webcam.</summary>
        Webcam = 9,
        /// <summary>A steering wheel.</summary>
        SteeringWheel = 10,
        /// <summary>A joystick.</summary>
        Joystick = 11,
        /// <summary>A gamepad.</summary>
        Gamepad = 12,
        /// <summary>A dock.</summary>
        Dock = 13,
        /// <summary>A speaker.</summary>
        Speaker = 14,
        /// <summary>A microphone.</summary>
        Microphone = 15,
        /// <summary>An illumination light.</summary>
        IlluminationLight = 16,
        /// <summary>A programmable controller.</summary>
        ProgrammableController = 17,
        /// <summary>Pedals for driving simulation.</summary>
        CarSimPedals = 18,
        /// <summary>An adapter.</summary>
        Adapter = 19,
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
        /// <summary>The main application firmware.</summary>
        Firmware = 0,
        /// <summary>The bootloader.</summary>
        Bootloader = 1,
        /// <summary>The hardware revision (its number is the revision).</summary>
        Hardware = 2,
        /// <summary>The firmware of a touchpad.</summary>
        Touchpad = 3,
        /// <summary>The firmware of an optical sensor.</summary>
        OpticalSensor = 4,
        /// <summary>The radio stack (soft device).</summary>
        Softdevice = 5,
        /// <summary>The firmware of a radio companion microcontroller.</summary>
        RFCompanionMCU = 6,
        /// <summary>The factory application.</summary>
        FactoryApplication = 7,
        /// <summary>A custom lighting effect.</summary>
        RGBCustomEffect = 8,
        /// <summary>The firmware of a motor drive.</summary>
        MotorDrive = 9,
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
        /// <summary>Debug the new process and every process it creates.</summary>
        CP_DEBUG_PROCESS = 0x00000001,
        /// <summary>Debug the new process only.</summary>
        CP_DEBUG_ONLY_THIS_PROCESS = 0x00000002,
        /// <summary>Create its main thread suspended.</summary>
        CP_CREATE_SUSPENDED = 0x00000004,
        /// <summary>Give it no console.</summary>
        CP_DETACHED_PROCESS = 0x00000008,
        /// <summary>Give it a new console of its own.</summary>
        CP_CREATE_NEW_CONSOLE = 0x00000010,
        /// <summary>Normal priority.</summary>
        CP_NORMAL_PRIORITY_CLASS = 0x00000020,
        /// <summary>Idle priority.</summary>
        CP_IDLE_PRIORITY_CLASS = 0x00000040,
        /// <summary>High priority.</summary>
        CP_HIGH_PRIORITY_CLASS = 0x00000080,
        /// <summary>Real-time priority.</summary>
        CP_REALTIME_PRIORITY_CLASS = 0x00000100,
        /// <summary>Make it the root of a new process group.</summary>
        CP_CREATE_NEW_PROCESS_GROUP = 0x00000200,
        /// <summary>The environment block holds UTF-16 text.</summary>
        CP_CREATE_UNICODE_ENVIRONMENT = 0x00000400,
        /// <summary>Run a 16-bit program in a virtual machine of its own.</summary>
        CP_CREATE_SEPARATE_WOW_VDM = 0x00000800,
        /// <summary>Run a 16-bit program in the shared virtual machine.</summary>
        CP_CREATE_SHARED_WOW_VDM = 0x00001000,
        /// <summary>Run the program as an MS-DOS program.</summary>
        CP_CREATE_FORCEDOS = 0x00002000,
        /// <summary>Priority below normal.</summary>
        CP_BELOW_NORMAL_PRIORITY_CLASS = 0x00004000,
        /// <summary>Priority above normal.</summary>
        CP_ABOVE_NORMAL_PRIORITY_CLASS = 0x00008000,
        /// <summary>Take the processor affinity of the parent.</summary>
        CP_INHERIT_PARENT_AFFINITY = 0x00010000,
        /// <summary>Take the priority of the caller.</summary>
        CP_INHERIT_CALLER_PRIORITY = 0x00020000,
        /// <summary>Create a protected process.</summary>
        CP_CREATE_PROTECTED_PROCESS = 0x00040000,
        /// <summary>The start-up information is the extended form.</summary>
        CP_EXTENDED_STARTUPINFO_PRESENT = 0x00080000,
        /// <summary>Begin background processing mode.</summary>
        CP_PROCESS_MODE_BACKGROUND_BEGIN = 0x00100000,
        /// <summary>End background processing mode.</summary>
        CP_PROCESS_MODE_BACKGROUND_END = 0x00200000,
        /// <summary>Do not put it into the job of the caller.</summary>
        CP_CREATE_BREAKAWAY_FROM_JOB = 0x01000000,
        /// <summary>Keep the code authorisation level of the caller.</summary>
        CP_CREATE_PRESERVE_CODE_AUTHZ_LEVEL = 0x02000000,
        /// <summary>Give it the default error mode, not the caller's.</summary>
        CP_CREATE_DEFAULT_ERROR_MODE = 0x04000000,
        /// <summary>Run a console program without a console window.</summary>
        CP_CREATE_NO_WINDOW = 0x08000000,
        /// <summary>Profile the process in user mode.</summary>
        CP_PROFILE_USER = 0x10000000,
        /// <summary>Profile the process in kernel mode.</summary>
        CP_PROFILE_KERNEL = 0x20000000,
        /// <summary>Profile the process in server mode.</summary>
        CP_PROFILE_SERVER = 0x40000000,
        /// <summary>Ignore the system's default settings for the new process.</summary>
        CP_CREATE_IGNORE_SYSTEM_DEFAULT = 0x80000000,
    }

    /// <summary>What happened to the device of a DeviceChanged event.</summary>
    public enum DeviceChangedCallbackType : int
    {
        /// <summary>It became reachable: plugged in, paired, switched on.</summary>
        DeviceAdded = 0,
        /// <summary>It is no longer reachable: unplugged, unpaired, switched off.</summary>
        DeviceRemoved = 1,
    }
}

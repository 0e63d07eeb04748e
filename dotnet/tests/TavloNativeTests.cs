// Tests of TavloNative.dll under Mono, over the virtual devices of
// devices.json (TAVLO_SIMULATE). Prints one line per test and closes with
// "N passed, N failed"; the exit code is 1 when any test failed.
using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using TavloNative;

static class TavloNativeTests
{
    const string Receiver = "sim:mono-receiver";
    const string Headset = "sim:mono-headset";
    const string Refusing = "sim:mono-refusing";
    const byte Direct = 0xFF;

    static int passed;
    static int failed;

    static int Main()
    {
        Run("the device list with battery", DeviceListWithBattery);
        Run("the device list without battery", DeviceListWithoutBattery);
        Run("one battery read", BatteryRead);
        Run("a battery read of a device that is not there", BatteryReadOfAbsentDevice);
        Run("properties read", PropertiesRead);
        Run("properties written and read back", PropertiesWritten);
        Run("a model name too long is refused", ModelNameTooLong);
        Run("a configuration update with its progress", ConfigurationUpdate);
        Run("a refused chunk ends the update", ConfigurationUpdateRefused);
        Run("an empty image sends nothing", ConfigurationUpdateEmpty);
        Run("an exception of the progress callback reaches the caller", ProgressCallbackThrows);
        Run("the unsupported-feature exception", UnsupportedFeature);
        Run("the invalid-protocol-version exception", InvalidProtocolVersion);
        Run("null arguments give ArgumentNullException", NullArguments);
        Run("a zero character inside a path or command line gives ArgumentException", ZeroCharacters);
        Run("the launcher starts a shell that exits 3", LauncherExitCode);
        Run("the launcher with start-up data and no process record", LauncherWithStartupInfo);
        Run("the launcher passes standard output and the working directory", LauncherRedirects);
        Run("the launcher reports a program that cannot start", LauncherFailure);
        Run("a process record left to the collector closes its handle", FinalizerClosesHandle);
        Run("a process record used again closes the handle it held", ProcessRecordUsedAgain);
        Console.WriteLine("{0} passed, {1} failed", passed, failed);
        return failed == 0 ? 0 : 1;
    }

    static void Run(string name, Action test)
    {
        try
        {
            test();
            ++passed;
            Console.WriteLine("PASS " + name);
        }
        catch (Exception e)
        {
            ++failed;
            Console.WriteLine("FAIL " + name + ": " + e);
        }
    }

    class CheckFailed : Exception
    {
        public CheckFailed(string message) : base(message) { }
    }

    static void Equal<T>(T expected, T actual, string what)
    {
        if (!EqualityComparer<T>.Default.Equals(expected, actual))
            throw new CheckFailed(string.Format("{0}: expected {1}, got {2}", what, Show(expected), Show(actual)));
    }

    static void True(bool condition, string what)
    {
        if (!condition)
            throw new CheckFailed(what);
    }

    static string Show(object value)
    {
        if (value == null)
            return "null";
        System.Collections.IEnumerable list = value as System.Collections.IEnumerable;
        if (list != null && !(value is string))
        {
            List<string> items = new List<string>();
            foreach (object o in list)
                items.Add(Show(o));
            return "[" + string.Join(", ", items.ToArray()) + "]";
        }
        return value.ToString();
    }

    static void Sequence<T>(IEnumerable<T> expected, IEnumerable<T> actual, string what)
    {
        Equal(Show(expected), Show(actual), what);
    }

    static E Throws<E>(Action action, string what) where E : Exception
    {
        try
        {
            action();
        }
        catch (E e)
        {
            return e;
        }
        catch (Exception e)
        {
            throw new CheckFailed(what + ": expected " + typeof(E).Name + ", got " + e.GetType().Name + ": " +
                                  e.Message);
        }
        throw new CheckFailed(what + ": expected " + typeof(E).Name + ", nothing was thrown");
    }

    // The virtual devices only: a machine may have real ones too.
    static List<DeviceInfo> Virtual(List<DeviceInfo> devices)
    {
        List<DeviceInfo> result = new List<DeviceInfo>();
        foreach (DeviceInfo d in devices)
            if (d.Path.StartsWith("sim:", StringComparison.Ordinal))
                result.Add(d);
        return result;
    }

    static DeviceInfo Find(List<DeviceInfo> devices, string path, byte index)
    {
        foreach (DeviceInfo d in devices)
            if (d.Path == path && d.Index == index)
                return d;
        throw new CheckFailed("no device " + path + " " + index);
    }

    // ---- Devices

    static void DeviceListWithBattery()
    {
        List<DeviceInfo> devices = Virtual(HIDPPWrapper.EnumrateDevices(true));
        List<string> names = new List<string>();
        foreach (DeviceInfo d in devices)
            names.Add(d.Name);
        // Discovery order: the receiver's slots ascending, then the direct devices.
        Sequence(new[] { "Mono Mouse", "Mono Keys", "Mono H9", "Mono Refusing" }, names, "names");

        DeviceInfo mouse = Find(devices, Receiver, 1);
        Equal(DeviceTypeFlags.Mouse, mouse.DeviceType, "mouse type");
        Sequence(new byte[] { 1, 2, 3, 4 }, mouse.UnitId, "mouse unit id");
        Sequence(new byte[] { 0x40, 0xa3, 0, 0, 0, 0 }, mouse.ModelId, "mouse model id");
        Equal(ConnectionTypeFlags.WP, mouse.ConnectionType, "mouse connection");
        Sequence(new[] { FirmwareTypeFlags.Firmware, FirmwareTypeFlags.Bootloader }, mouse.FirmwareInfos.Keys,
                 "mouse firmware order");
        FirmwareInfo fw = mouse.FirmwareInfos[FirmwareTypeFlags.Firmware];
        Equal("MPM", fw.Prefix, "prefix");
        Equal((byte)19, fw.Major, "major");
        Equal((byte)1, fw.Minor, "minor");
        Equal((ushort)0x42, fw.Build, "build");
        Equal("BL1", mouse.FirmwareInfos[FirmwareTypeFlags.Bootloader].Prefix, "bootloader prefix");
        Equal((ushort)3950, mouse.BatteryInfo.Voltage, "mouse voltage");
        Equal((ushort)76, mouse.BatteryInfo.Level, "mouse level");
        Equal(ChargeStatusFlags.Discharging, mouse.BatteryInfo.ChargeStatus, "mouse charge status");
        Equal(ChargeSpeedStatusFlags.Standard, mouse.BatteryInfo.ChargeSpeedStatus, "mouse charge speed");

        DeviceInfo keys = Find(devices, Receiver, 2);
        // Entries in the order BT, BTLE, WP, USB; the active one is the connection.
        Sequence(new[] { ConnectionTypeFlags.BTLE, ConnectionTypeFlags.WP }, keys.TransportIds.Keys, "transports");
        Sequence(new ushort[] { 0xb36a, 0x40b1 }, keys.TransportIds.Values, "transport ids");
        Equal(ConnectionTypeFlags.WP, keys.ConnectionType, "keyboard connection");
        Equal((ushort)55, keys.BatteryInfo.Level, "keyboard level");

        DeviceInfo headset = Find(devices, Headset, Direct);
        Equal((byte)2, headset.ExtModelId, "extended model id");
        Equal(ConnectionTypeFlags.USB, headset.ConnectionType, "headset connection");
        Equal(ChargeStatusFlags.Charging, headset.BatteryInfo.ChargeStatus, "headset charging");
        Equal((ushort)80, headset.BatteryInfo.Level, "headset level");
    }

    static void DeviceListWithoutBattery()
    {
        List<DeviceInfo> devices = Virtual(HIDPPWrapper.EnumerateDevices(false));
        Equal(4, devices.Count, "devices");
        foreach (DeviceInfo d in devices)
            Equal(null, d.BatteryInfo, d.Name + " battery");
    }

    static void BatteryRead()
    {
        BatteryInfo info = new BatteryInfo();
        True(HIDPPWrapper.GetBatteryInfo(Receiver, 1, ref info), "answer");
        Equal((ushort)3950, info.Voltage, "voltage");
        Equal((ushort)76, info.Level, "level");
        Equal(ChargeStatusFlags.Discharging, info.ChargeStatus, "status");
    }

    static void BatteryReadOfAbsentDevice()
    {
        BatteryInfo info = new BatteryInfo();
        info.Level = 42;
        info.ChargeStatus = ChargeStatusFlags.Error;
        True(!HIDPPWrapper.GetBatteryInfo("sim:nobody", Direct, ref info), "answer");
        Equal((ushort)42, info.Level, "level untouched");
        Equal(ChargeStatusFlags.Error, info.ChargeStatus, "status untouched");
        // No HID++ reports: false as well.
        True(!HIDPPWrapper.GetBatteryInfo("sim:mono-keyboard", Direct, ref info), "plain keyboard");
    }

    static void PropertiesRead()
    {
        DevicePropertyInfo info = new DevicePropertyInfo();
        info.DeviceName = "kept";
        True(HIDPPWrapper.GetDeviceProperty(Headset, Direct, ref info), "answer");
        Equal("H9-MONO", info.ModelName1, "model name 1");
        Equal("MONO-H9-2", info.ModelName2, "model name 2");
        Equal((byte)2, info.ExtendedModelId, "extended model id");
        Equal("kept", info.DeviceName, "device name not read");
    }

    static void PropertiesWritten()
    {
        DevicePropertyInfo update = new DevicePropertyInfo();
        update.DeviceName = "Mono H9 \u00e9dition";
        update.ModelName1 = "ABC";
        update.ExtendedModelId = 7;
        True(HIDPPWrapper.UpdateDeviceProperty(Headset, Direct, ref update), "answer");

        DevicePropertyInfo read = new DevicePropertyInfo();
        True(HIDPPWrapper.GetDeviceProperty(Headset, Direct, ref read), "read back");
        Equal("ABC", read.ModelName1, "model name 1");
        Equal("MONO-H9-2", read.ModelName2, "model name 2 unchanged");
        Equal((byte)7, read.ExtendedModelId, "extended model id");
    }

    static void ModelNameTooLong()
    {
        DevicePropertyInfo update = new DevicePropertyInfo();
        update.ModelName1 = "FIFTEEN-LETTERS";
        update.ModelName2 = "NOT-WRITTEN";
        True(!HIDPPWrapper.UpdateDeviceProperty(Headset, Direct, ref update), "refused");
        DevicePropertyInfo read = new DevicePropertyInfo();
        HIDPPWrapper.GetDeviceProperty(Headset, Direct, ref read);
        True(read.ModelName2 != "NOT-WRITTEN", "model name 2 not written");
    }

    static void ConfigurationUpdate()
    {
        List<double> progress = new List<double>();
        byte[] image = new byte[64];
        for (int i = 0; i < image.Length; ++i)
            image[i] = (byte)i;
        // A collection between chunks must not take the callback away.
        True(HIDPPWrapper.UpdateDeviceConfig(Headset, Direct, image, p =>
        {
            progress.Add(p);
            GC.Collect();
            GC.WaitForPendingFinalizers();
        }), "answer");
        Sequence(new double[] { 0, 25, 50, 75 }, progress, "progress");

        progress.Clear();
        True(HIDPPWrapper.UpdateDeviceConfig(Headset, Direct, new byte[48], p => progress.Add(p)), "48 bytes");
        Sequence(new double[] { 0, 33, 67 }, progress, "progress of 48 bytes");
        True(HIDPPWrapper.UpdateDeviceConfig(Headset, Direct, new byte[20], null), "no callback");
    }

    static void ConfigurationUpdateRefused()
    {
        List<double> progress = new List<double>();
        True(!HIDPPWrapper.UpdateDeviceConfig(Refusing, Direct, new byte[64], p => progress.Add(p)), "answer");
        Sequence(new double[] { 0 }, progress, "progress");
    }

    static void ConfigurationUpdateEmpty()
    {
        int calls = 0;
        True(!HIDPPWrapper.UpdateDeviceConfig(Headset, Direct, new byte[0], p => ++calls), "answer");
        Equal(0, calls, "progress calls");
    }

    static void ProgressCallbackThrows()
    {
        List<double> progress = new List<double>();
        InvalidOperationException e = Throws<InvalidOperationException>(
            () => HIDPPWrapper.UpdateDeviceConfig(Headset, Direct, new byte[64], p =>
            {
                progress.Add(p);
                if (p >= 25)
                    throw new InvalidOperationException("host says stop");
            }),
            "callback");
        Equal("host says stop", e.Message, "message");
        Sequence(new double[] { 0, 25 }, progress, "no chunk after the exception");
    }

    static void UnsupportedFeature()
    {
        // The keyboard has no hidden features, the mouse no DFU.
        DevicePropertyInfo info = new DevicePropertyInfo();
        UnsupportedFeatureException e = Throws<UnsupportedFeatureException>(
            () => HIDPPWrapper.GetDeviceProperty(Receiver, 2, ref info), "properties");
        Equal((ushort)0x1E00, e.FeatureId, "feature id");
        True(!string.IsNullOrEmpty(e.Message), "native text: " + e.Message);
        e = Throws<UnsupportedFeatureException>(
            () => HIDPPWrapper.UpdateDeviceConfig(Receiver, 1, new byte[16], null), "configuration");
        Equal((ushort)0x00D0, e.FeatureId, "DFU feature id");
    }

    static void InvalidProtocolVersion()
    {
        // The receiver itself speaks HID++ 1.0.
        BatteryInfo info = new BatteryInfo();
        InvalidProtocolVersionException e = Throws<InvalidProtocolVersionException>(
            () => HIDPPWrapper.GetBatteryInfo(Receiver, Direct, ref info), "receiver");
        True(!string.IsNullOrEmpty(e.Message), "native text");
    }

    static void NullArguments()
    {
        BatteryInfo battery = new BatteryInfo();
        BatteryInfo noBattery = null;
        DevicePropertyInfo noProperties = null;
        Equal("path", Throws<ArgumentNullException>(() => HIDPPWrapper.GetBatteryInfo(null, 1, ref battery),
                                                    "battery").ParamName, "battery path");
        Equal("info", Throws<ArgumentNullException>(() => HIDPPWrapper.GetBatteryInfo(Receiver, 1, ref noBattery),
                                                    "battery record").ParamName, "battery record");
        Throws<ArgumentNullException>(() => HIDPPWrapper.GetDeviceProperty(Headset, Direct, ref noProperties),
                                      "property record");
        Throws<ArgumentNullException>(() => HIDPPWrapper.UpdateDeviceProperty(null, Direct, ref noProperties),
                                      "update path");
        Equal("config", Throws<ArgumentNullException>(() => HIDPPWrapper.UpdateDeviceConfig(Headset, Direct, null, null),
                                                      "image").ParamName, "image");
        Throws<ArgumentNullException>(() => HIDPPWrapper.UpdateDeviceConfig(null, Direct, new byte[16], null),
                                      "config path");
    }

    static void ZeroCharacters()
    {
        // Cut short, the path would name the receiver.
        BatteryInfo battery = new BatteryInfo();
        Throws<ArgumentException>(() => HIDPPWrapper.GetBatteryInfo(Receiver + "\0x", 1, ref battery), "path");
        Equal((ushort)0, battery.Level, "record untouched");
        StartupInfo si = null;
        ProcessInfo pi = new ProcessInfo();
        Throws<ArgumentException>(
            () => NativeWrapper.Win32CreateProcess(null, "/bin/sh -c true\0; exit 3", false, 0, null, ref si, ref pi),
            "command line");
        Equal(0u, pi.dwProcessId, "nothing started");
    }

    // ---- Launcher

    [DllImport("libc", SetLastError = true)]
    static extern int waitpid(int pid, out int status, int options);

    // The exit code of a child of this process, through its id.
    static int ExitCodeOf(uint pid)
    {
        int status;
        int r;
        do
            r = waitpid((int)pid, out status, 0);
        while (r < 0 && Marshal.GetLastWin32Error() == 4); // EINTR
        if (r != (int)pid)
            throw new CheckFailed("waitpid answered " + r + ", errno " + Marshal.GetLastWin32Error());
        True((status & 0x7f) == 0, "exited normally");
        return (status >> 8) & 0xff;
    }

    static void LauncherExitCode()
    {
        StartupInfo si = null;
        ProcessInfo pi = new ProcessInfo();
        uint r = NativeWrapper.Win32CreateProcess(null, "/bin/sh -c \"exit 3\"", false, 0, null, ref si, ref pi);
        Equal(0u, r, "result");
        True(pi.dwProcessId != 0, "process id");
        True(pi.hProcess != IntPtr.Zero, "process handle");
        Equal(3, ExitCodeOf(pi.dwProcessId), "exit code");
        pi.Dispose();
        Equal(IntPtr.Zero, pi.hProcess, "handle closed");
        pi.Dispose();
        True(pi.dwProcessId != 0, "ids stay");
    }

    static void LauncherWithStartupInfo()
    {
        StartupInfo si = new StartupInfo();
        si.lpTitle = "title";
        si.dwFlags = 0;
        ProcessInfo none = null;
        // No record: nothing is handed back, so nothing to wait for but the
        // call must still succeed and leak nothing.
        uint r = NativeWrapper.Win32CreateProcess("/bin/sh", "sh -c \"exit 0\"", false,
                                                  (uint)CreateProcessFlags.CP_NORMAL_PRIORITY_CLASS, "/", ref si,
                                                  ref none);
        Equal(0u, r, "result");
        Equal(null, none, "no record made");
    }

    [DllImport("libc", SetLastError = true)]
    static extern int pipe(int[] fds);
    [DllImport("libc", SetLastError = true)]
    static extern IntPtr read(int fd, byte[] buffer, IntPtr count);
    [DllImport("libc")]
    static extern int close(int fd);

    static void LauncherRedirects()
    {
        int[] fds = new int[2];
        Equal(0, pipe(fds), "pipe");
        StartupInfo si = new StartupInfo();
        si.dwFlags = 0x100; // STARTF_USESTDHANDLES
        si.hStdOutput = new IntPtr(fds[1]);
        ProcessInfo pi = new ProcessInfo();
        uint r;
        try
        {
            r = NativeWrapper.Win32CreateProcess(null, "sh -c pwd", false, 0, "/tmp", ref si, ref pi);
        }
        finally
        {
            close(fds[1]);
        }
        byte[] buffer = new byte[64];
        string output = "";
        if (r == 0)
        {
            int total = 0;
            long n;
            while (total < buffer.Length &&
                   (n = (long)read(fds[0], buffer, new IntPtr(buffer.Length - total))) > 0)
            {
                output += System.Text.Encoding.ASCII.GetString(buffer, 0, (int)n);
                total += (int)n;
            }
        }
        close(fds[0]);
        Equal(0u, r, "result");
        Equal("/tmp\n", output, "what the shell printed");
        Equal(0, ExitCodeOf(pi.dwProcessId), "exit code");
        pi.Dispose();
    }

    [DllImport("libc", SetLastError = true)]
    static extern int fcntl(int fd, int command, int argument);
    [DllImport("libc", SetLastError = true)]
    static extern int kill(int pid, int signal);

    // Closing a process's handle releases it, as on Windows: once it has
    // ended it is reaped, so it no longer answers kill() as a zombie would.
    static void Released(uint pid, string what)
    {
        DateTime deadline = DateTime.UtcNow.AddSeconds(10);
        while (kill((int)pid, 0) == 0 && DateTime.UtcNow < deadline)
            System.Threading.Thread.Sleep(5);
        Equal(-1, kill((int)pid, 0), what);
    }

    static uint Start(string commandLine, ref ProcessInfo pi)
    {
        StartupInfo si = null;
        return NativeWrapper.Win32CreateProcess(null, commandLine, false, 0, null, ref si, ref pi);
    }

    // Starts a shell and drops its record; answers the handle and the id.
    // With disposedFirst the record has served and been disposed before.
    static void StartAndForget(bool disposedFirst, out int handle, out uint pid)
    {
        ProcessInfo pi = new ProcessInfo();
        if (disposedFirst)
        {
            Equal(0u, Start("/bin/sh -c \"exit 0\"", ref pi), "first start");
            Equal(0, ExitCodeOf(pi.dwProcessId), "first exit code");
            pi.Dispose();
        }
        Equal(0u, Start("/bin/sh -c \"exit 0\"", ref pi), "result");
        handle = pi.hProcess.ToInt32();
        pid = pi.dwProcessId;
    }

    static void FinalizerClosesHandle()
    {
        foreach (bool disposedFirst in new[] { false, true })
        {
            string what = disposedFirst ? " (record disposed and used again)" : "";
            int handle = 0;
            uint pid = 0;
            // On a thread of its own, so that no stack of ours still points at
            // the record when the collector looks (Mono scans stacks conservatively).
            Exception failure = null;
            System.Threading.Thread starter = new System.Threading.Thread(() =>
            {
                try
                {
                    StartAndForget(disposedFirst, out handle, out pid);
                }
                catch (Exception e)
                {
                    failure = e;
                }
            });
            starter.Start();
            starter.Join();
            if (failure != null)
                throw failure;
            True(handle != 0 && fcntl(handle, 1, 0) != -1, "open until the record is collected" + what); // F_GETFD
            GC.Collect();
            GC.WaitForPendingFinalizers();
            Equal(-1, fcntl(handle, 1, 0), "closed by the finalizer" + what);
            Released(pid, "released by the finalizer" + what);
        }
    }

    static void ProcessRecordUsedAgain()
    {
        ProcessInfo pi = new ProcessInfo();
        Equal(0u, Start("/bin/sh -c \"exit 0\"", ref pi), "first start");
        int first = pi.hProcess.ToInt32();
        uint firstPid = pi.dwProcessId;
        Equal(0u, Start("/bin/sh -c \"exit 4\"", ref pi), "second start");
        True(pi.hProcess != IntPtr.Zero && pi.hProcess.ToInt32() != first, "a handle of its own");
        Equal(-1, fcntl(first, 1, 0), "the first handle closed, not lost");
        Released(firstPid, "the first process released with its handle");
        Equal(4, ExitCodeOf(pi.dwProcessId), "second exit code");
        pi.Dispose();
        Equal(IntPtr.Zero, pi.hProcess, "closed");
    }

    static void LauncherFailure()
    {
        StartupInfo si = null;
        ProcessInfo pi = new ProcessInfo();
        pi.dwProcessId = 12345;
        uint r = NativeWrapper.Win32CreateProcess("/nonexistent/program", null, false, 0, null, ref si, ref pi);
        True(r != 0, "an error code");
        Equal(12345u, pi.dwProcessId, "record untouched");
        Equal(IntPtr.Zero, pi.hProcess, "no handle");
    }
}

// One example for each operation of TavloNative, run as
//   Operations list
//   Operations battery PATH INDEX
//   Operations properties PATH INDEX
//   Operations update PATH INDEX FILE
//   Operations launch PROGRAM [ARGUMENTS]
// with TAVLO_SIMULATE=examples/desk.json for the virtual devices (PATH
// sim:aurora-headset, INDEX 0xff). Each method stands alone: copy the one
// you need.
using System;
using System.Globalization;
using System.IO;
using TavloNative;

internal static class Operations
{
    private static int Main(string[] args)
    {
        try
        {
            switch (args.Length > 0 ? args[0] : "")
            {
                case "list" when args.Length == 1:
                    return List();
                case "battery" when args.Length == 3:
                    return Battery(args[1], ParseIndex(args[2]));
                case "properties" when args.Length == 3:
                    return Properties(args[1], ParseIndex(args[2]));
                case "update" when args.Length == 4:
                    return Update(args[1], ParseIndex(args[2]), args[3]);
                case "launch" when args.Length >= 2:
                    return Launch(args[1], string.Join(" ", args, 1, args.Length - 1));
            }
        }
        catch (UnsupportedFeatureException e)
        {
            // The device lacks a feature the operation needs.
            Console.Error.WriteLine("the device has no feature 0x{0:X4}: {1}", e.FeatureId, e.Message);
            return 1;
        }
        catch (InvalidProtocolVersionException e)
        {
            // The index names a device below HID++ 2.0 (or a slot on a device
            // attached directly: use 0xff there).
            Console.Error.WriteLine(e.Message);
            return 1;
        }
        Console.Error.WriteLine("usage: Operations list | battery PATH INDEX | properties PATH INDEX | " +
                                "update PATH INDEX FILE | launch PROGRAM [ARGUMENTS]");
        return 2;
    }

    // "0xff" or "255": the Index of a DeviceInfo.
    private static byte ParseIndex(string text)
    {
        return text.StartsWith("0x", StringComparison.OrdinalIgnoreCase)
                   ? byte.Parse(text.Substring(2), NumberStyles.HexNumber, CultureInfo.InvariantCulture)
                   : byte.Parse(text, CultureInfo.InvariantCulture);
    }

    // Every reachable device, with its battery state. Path and Index name a
    // device in every other operation.
    private static int List()
    {
        Console.WriteLine("TavloNative {0}", HIDPPWrapper.Version);
        foreach (DeviceInfo d in HIDPPWrapper.EnumerateDevices(true))
        {
            Console.WriteLine("{0} index 0x{1:X2}: {2} ({3}, {4})", d.Path, d.Index, d.Name, d.DeviceType,
                              d.ConnectionType);
            if (d.FirmwareInfos != null)
                foreach (FirmwareInfo fw in d.FirmwareInfos.Values)
                    Console.WriteLine("  {0} {1} {2:X2}.{3:X2}.B{4:X4}", fw.Type, fw.Prefix, fw.Major, fw.Minor, fw.Build);
            if (d.BatteryInfo != null)
                Console.WriteLine("  battery {0} % {1}", d.BatteryInfo.Level, d.BatteryInfo.ChargeStatus);
        }
        return 0;
    }

    // The battery state of one device; false when it cannot be read.
    private static int Battery(string path, byte index)
    {
        BatteryInfo battery = new BatteryInfo();
        if (!HIDPPWrapper.GetBatteryInfo(path, index, ref battery))
        {
            Console.Error.WriteLine("no battery state from {0} index 0x{1:X2}", path, index);
            return 1;
        }
        Console.WriteLine("battery {0} %, {1} mV, {2}, {3}", battery.Level, battery.Voltage, battery.ChargeStatus,
                          battery.ChargeSpeedStatus);
        return 0;
    }

    // The configurable properties: read them, change the second model name
    // and read them back. UpdateDeviceProperty writes only what is set
    // (names not null or empty, an extended model id above 0); a model name
    // holds 14 bytes in UTF-8.
    private static int Properties(string path, byte index)
    {
        DevicePropertyInfo properties = new DevicePropertyInfo();
        if (!HIDPPWrapper.GetDeviceProperty(path, index, ref properties))
        {
            Console.Error.WriteLine("no property could be read from {0}", path);
            return 1;
        }
        Console.WriteLine("model names {0}, {1}; extended model id {2}", properties.ModelName1,
                          properties.ModelName2, properties.ExtendedModelId);

        DevicePropertyInfo change = new DevicePropertyInfo();
        change.ModelName2 = "EXAMPLE-2";
        if (!HIDPPWrapper.UpdateDeviceProperty(path, index, ref change))
        {
            Console.Error.WriteLine("the device refused the new model name");
            return 1;
        }
        HIDPPWrapper.GetDeviceProperty(path, index, ref properties);
        Console.WriteLine("model name 2 is now {0}", properties.ModelName2);
        return 0;
    }

    // A configuration image pushed into the device, with its progress. The
    // callback runs on this thread after every accepted chunk of 16 bytes;
    // an exception thrown there stops the update and comes back out of
    // UpdateDeviceConfig (the device may then hold a partial image).
    private static int Update(string path, byte index, string file)
    {
        byte[] image = File.ReadAllBytes(file);
        double last = -1;
        bool done = HIDPPWrapper.UpdateDeviceConfig(path, index, image, delegate (double percent)
        {
            // Whole percents, reported after every chunk: show each once.
            if (percent != last)
                Console.WriteLine("progress {0} %", percent);
            last = percent;
        });
        if (!done)
        {
            Console.Error.WriteLine("the device refused the image (or it was empty)");
            return 1;
        }
        // The last report is the last chunk's start; the whole image is in.
        Console.WriteLine("progress 100 %");
        Console.WriteLine("{0} bytes written", image.Length);
        return 0;
    }

    // Another program started with the platform's process-creation
    // parameters. The answer is 0 or the platform's error code; the process
    // record owns the handles until it is disposed.
    private static int Launch(string program, string commandLine)
    {
        StartupInfo? startup = new StartupInfo();
        ProcessInfo? process = new ProcessInfo();
        uint error = NativeWrapper.Win32CreateProcess(program, commandLine, false,
                                                      (uint)CreateProcessFlags.CP_CREATE_NO_WINDOW, null, ref startup,
                                                      ref process);
        if (error != 0)
        {
            Console.Error.WriteLine("{0} could not be started: error {1}", program, error);
            return 1;
        }
        using (process)
            Console.WriteLine("started {0}: process id {1}", program, process!.dwProcessId);
        return 0;
    }
}

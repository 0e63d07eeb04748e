// One example for each operation of TavloNative, run as
//   Operations list
//   Operations battery PATH INDEX
//   Operations properties PATH INDEX
//   Operations set-model-name2 PATH INDEX NAME
//   Operations update PATH INDEX FILE
//   Operations launch PROGRAM [ARGUMENTS]
// with TAVLO_SIMULATE=examples/desk.json for the virtual devices (PATH
// sim:aurora-headset, INDEX 0xff). Each method stands alone: copy the one
// you need. Only set-model-name2 and update change the device.
using System;
using System.Globalization;
using System.IO;
using TavloNative;

internal static class Operations
{
    private const string Usage = "usage: Operations list | battery PATH INDEX | properties PATH INDEX | " +
                                 "set-model-name2 PATH INDEX NAME | update PATH INDEX FILE | " +
                                 "launch PROGRAM [ARGUMENTS]\n" +
                                 "  INDEX is 0 to 255, or 0x00 to 0xff (0xff: a device attached directly)";

    private static int Main(string[] args)
    {
        string command = args.Length > 0 ? args[0] : "";
        // PATH INDEX come second and third wherever a command takes them.
        byte index = 0;
        bool indexed = command == "battery" || command == "properties" || command == "set-model-name2" ||
                       command == "update";
        if (indexed && (args.Length < 3 || !TryParseIndex(args[2], out index)))
            return ShowUsage();
        try
        {
            switch (command)
            {
                case "list" when args.Length == 1:
                    return List();
                case "battery" when args.Length == 3:
                    return Battery(args[1], index);
                case "properties" when args.Length == 3:
                    return Properties(args[1], index);
                case "set-model-name2" when args.Length == 4:
                    return SetModelName2(args[1], index, args[3]);
                case "update" when args.Length == 4:
                    return Update(args[1], index, args[3]);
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
        catch (ArgumentException e)
        {
            // A value the library refuses, such as a model name longer than
            // it holds: bad input, answered with the usage.
            Console.Error.WriteLine(e.Message);
            return ShowUsage();
        }
        catch (NativeException e)
        {
            // Any other failure the library reports.
            Console.Error.WriteLine(e.Message);
            return 1;
        }
        catch (IOException e)
        {
            // The image file of update cannot be read.
            Console.Error.WriteLine(e.Message);
            return 1;
        }
        catch (UnauthorizedAccessException e)
        {
            Console.Error.WriteLine(e.Message);
            return 1;
        }
        return ShowUsage();
    }

    private static int ShowUsage()
    {
        Console.Error.WriteLine(Usage);
        return 2;
    }

    // "0xff" or "255": the Index of a DeviceInfo; false for anything else.
    private static bool TryParseIndex(string text, out byte index)
    {
        return text.StartsWith("0x", StringComparison.OrdinalIgnoreCase)
                   ? byte.TryParse(text.Substring(2), NumberStyles.AllowHexSpecifier, CultureInfo.InvariantCulture,
                                   out index)
                   : byte.TryParse(text, NumberStyles.None, CultureInfo.InvariantCulture, out index);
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

    // The configurable properties, read.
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
        return 0;
    }

    // The second model name changed, then read back. UpdateDeviceProperty
    // writes only what is set (names not null or empty, an extended model id
    // above 0); a model name holds 14 bytes in UTF-8.
    private static int SetModelName2(string path, byte index, string name)
    {
        DevicePropertyInfo change = new DevicePropertyInfo();
        change.ModelName2 = name;
        if (!HIDPPWrapper.UpdateDeviceProperty(path, index, ref change))
        {
            Console.Error.WriteLine("the device refused the new model name");
            return 1;
        }
        DevicePropertyInfo properties = new DevicePropertyInfo();
        if (!HIDPPWrapper.GetDeviceProperty(path, index, ref properties))
        {
            Console.Error.WriteLine("no property could be read back from {0}", path);
            return 1;
        }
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

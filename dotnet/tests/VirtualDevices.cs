// What the tests share: the virtual devices of devices.json, which every
// test of this assembly reaches through TAVLO_SIMULATE.
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using TavloNative;
using Xunit;

// One test at a time: the tests write to the virtual devices, and the
// launcher tests watch descriptor numbers that a test running beside them
// could take.
[assembly: CollectionBehavior(DisableTestParallelization = true)]

namespace TavloNative.Tests
{
    internal static class VirtualDevices
    {
        public const string Receiver = "sim:mono-receiver";
        public const string Headset = "sim:mono-headset";
        public const string Refusing = "sim:mono-refusing";
        public const string Blinking = "sim:mono-blinking";
        public const byte Direct = 0xFF;

        // The virtual devices that stay: the blinking presenter comes and goes.
        public static bool Steady(DeviceInfo d)
        {
            return d.Path.StartsWith("sim:", StringComparison.Ordinal) && d.Path != Blinking;
        }

        // The virtual devices only: a machine may have real ones too.
        public static List<DeviceInfo> Enumerate(bool battery)
        {
            string? scenario = Environment.GetEnvironmentVariable("TAVLO_SIMULATE");
            Assert.False(string.IsNullOrEmpty(scenario), "TAVLO_SIMULATE names no scenario file");
            Assert.True(File.Exists(scenario), "TAVLO_SIMULATE names " + scenario + ", which is not there");
            return HIDPPWrapper.EnumerateDevices(battery).Where(Steady).ToList();
        }

        public static DeviceInfo Find(List<DeviceInfo> devices, string path, byte index)
        {
            DeviceInfo? found = devices.FirstOrDefault(d => d.Path == path && d.Index == index);
            Assert.True(found != null, "no device " + path + " " + index);
            return found!;
        }
    }
}

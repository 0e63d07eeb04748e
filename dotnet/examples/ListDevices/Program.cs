// Lists the HID++ devices with their battery state:
//   TAVLO_SIMULATE=examples/desk.json dotnet run -f net10.0
using System;
using TavloNative;

internal static class ListDevices
{
    private static void Main()
    {
        foreach (DeviceInfo d in HIDPPWrapper.EnumerateDevices(true))
            Console.WriteLine("{0}  {1} index 0x{2:X2}  {3}  battery {4} %", d.Name, d.Path, d.Index, d.DeviceType,
                              d.BatteryInfo != null ? d.BatteryInfo.Level.ToString() : "?");
    }
}

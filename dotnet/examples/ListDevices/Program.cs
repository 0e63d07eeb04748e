// Lists the HID++ devices with their battery state:
//   TAVLO_SIMULATE=examples/desk.json mono ListDevices.exe
using System;
using TavloNative;

static class ListDevices
{
    static void Main()
    {
        foreach (DeviceInfo d in HIDPPWrapper.EnumrateDevices(true))
            Console.WriteLine("{0}  {1} index 0x{2:X2}  {3}  battery {4} %", d.Name, d.Path, d.Index, d.DeviceType,
                              d.BatteryInfo != null ? d.BatteryInfo.Level.ToString() : "?");
    }
}

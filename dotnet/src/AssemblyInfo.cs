using System.Reflection;
using System.Runtime.InteropServices;

[assembly: AssemblyTitle("TavloNative")]
[assembly: AssemblyDescription("HID++ devices for .NET hosts, over the native library tavlo")]
[assembly: AssemblyProduct("TavloNative")]
[assembly: AssemblyVersion("0.1.0.0")]
[assembly: AssemblyFileVersion("0.1.0.0")]
[assembly: ComVisible(false)]

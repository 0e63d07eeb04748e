using System;
using System.Runtime.InteropServices;

namespace TavloNative
{
    // Pairing in the C interface (tavlo.h, "Pairing").
    internal static unsafe partial class NativeMethods
    {
        // A step is borrowed for the call.
        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        internal delegate int PairingCallback(IntPtr context, IntPtr step);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int tavlo_pairing_step_get_kind(IntPtr step);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern byte tavlo_pairing_step_get_device_kind(IntPtr step);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern ushort tavlo_pairing_step_get_wireless_product_id(IntPtr step);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern char* tavlo_pairing_step_get_name(IntPtr step, out int length);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern char* tavlo_pairing_step_get_address(IntPtr step, out int length);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern char* tavlo_pairing_step_get_passkey(IntPtr step, out int length);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int tavlo_pairing_step_get_entry(IntPtr step);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern char* tavlo_pairing_step_get_clicks(IntPtr step, out int length);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern byte tavlo_pairing_step_get_index(IntPtr step);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int tavlo_pairing_step_get_reason(IntPtr step);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern byte tavlo_pairing_step_get_reason_code(IntPtr step);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern char* tavlo_pairing_step_get_text(IntPtr step, out int length);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr tavlo_pair_device(char* path, int pathLength, int timeoutSeconds,
                                                        PairingCallback? callback, IntPtr context,
                                                        out byte pairedIndex, out int answer);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int tavlo_cancel_pairing(char* path, int pathLength);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr tavlo_unpair_device(char* path, int pathLength, byte index, out int answer);
    }
}

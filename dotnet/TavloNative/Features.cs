using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;

namespace TavloNative
{
    /// <summary>
    /// One entry of a device's feature table, as its feature-set feature
    /// (0x0001) answers it.
    /// </summary>
    public class FeatureInfo
    {
        /// <summary>The feature id, such as 0x1004.</summary>
        public ushort Id;
        /// <summary>Where the device has it: 0 the root feature, 1 to the count.</summary>
        public byte Index;
        /// <summary>
        /// The feature-type bits: 0x80 obsolete, 0x40 hidden, 0x20
        /// engineering; the other bits as the device sends them.
        /// </summary>
        public byte Type;
        /// <summary>The feature's version.</summary>
        public byte Version;
    }

    /// <summary>What one raw feature request met (HIDPPWrapper.CallFeature).</summary>
    public class FeatureCallInfo
    {
        /// <summary>
        /// Where the device has the feature; 0 for the root feature.
        /// </summary>
        public byte FeatureIndex;
        /// <summary>
        /// Every parameter byte of the answer (3, 16 or 60), trailing zeros
        /// included; null when no answer came.
        /// </summary>
        public byte[]? Parameters;
        /// <summary>
        /// The HID++ 2.0 error code when the device answered with an error,
        /// else 0.
        /// </summary>
        public byte ErrorCode;
    }

    public partial class HIDPPWrapper
    {
        /// <summary>
        /// Most parameter bytes of a raw request (a very long report's); a
        /// device without very long reports takes 16.
        /// </summary>
        public const int MaxFeatureParameters = NativeMethods.FeatureParametersMax;

        /// <summary>
        /// The device's feature table, read through its feature-set feature
        /// 0x0001: the root feature at index 0, then every index up to the
        /// count (an index the device refuses is left out). A device without
        /// 0x0001 answers true with an empty table. False when the device
        /// fails on the way; table then holds the entries read so far.
        /// </summary>
        public static unsafe bool GetFeatureTable(string path, byte idx, out List<FeatureInfo> table)
        {
            Require(path, "path");
            IntPtr native;
            int answer;
            fixed (char* p = path)
                NativeMethods.Check(FeatureMethods.tavlo_get_feature_table(p, path.Length, idx, out native, out answer));
            try
            {
                int count = FeatureMethods.tavlo_feature_table_count(native);
                table = new List<FeatureInfo>(count);
                for (int i = 0; i < count; ++i)
                {
                    FeatureMethods.FeatureInfoNative entry;
                    if (FeatureMethods.tavlo_feature_table_at(native, i, out entry) == 0)
                        continue;
                    table.Add(new FeatureInfo { Id = entry.Id, Index = entry.Index, Type = entry.Type, Version = entry.Version });
                }
            }
            finally
            {
                FeatureMethods.tavlo_feature_table_free(native);
            }
            return answer != 0;
        }

        /// <summary>
        /// One raw request: looks feature_id up, calls function (0 to 15) of
        /// it with parameters (null: none) and the library's own software id.
        /// True with every parameter byte of the answer in info; false when
        /// the device answered with an error (info.ErrorCode holds its code),
        /// did not answer in time or failed otherwise. A feature the device
        /// lacks throws UnsupportedFeatureException; a function above 15 or
        /// more bytes than the device's longest report holds, ArgumentException.
        /// </summary>
        public static unsafe bool CallFeature(string path, byte idx, ushort feature_id, byte function,
                                              byte[]? parameters, out FeatureCallInfo info)
        {
            Require(path, "path");
            FeatureMethods.FeatureAnswerNative answer;
            int result;
            IntPtr error;
            fixed (char* p = path)
            fixed (byte* bytes = parameters)
                error = FeatureMethods.tavlo_call_feature(p, path.Length, idx, feature_id, function, bytes,
                                                          parameters != null ? parameters.Length : 0, out answer,
                                                          out result);
            NativeMethods.Check(error);
            info = new FeatureCallInfo { FeatureIndex = answer.FeatureIndex, ErrorCode = answer.ErrorCode };
            if (answer.Length > 0)
            {
                info.Parameters = new byte[Math.Min(answer.Length, MaxFeatureParameters)];
                for (int i = 0; i < info.Parameters.Length; ++i)
                    info.Parameters[i] = answer.Bytes[i];
            }
            return result != 0;
        }
    }

    // The C interface's feature-table and raw-request functions.
    internal static unsafe class FeatureMethods
    {
        private const string Library = NativeLibraryName.Value;

        [StructLayout(LayoutKind.Sequential)]
        internal struct FeatureInfoNative
        {
            public ushort Id;
            public byte Index;
            public byte Type;
            public byte Version;
        }

        [StructLayout(LayoutKind.Sequential)]
        internal struct FeatureAnswerNative
        {
            public byte FeatureIndex;
            public byte ErrorCode;
            public int Length;
            public fixed byte Bytes[NativeMethods.FeatureParametersMax];
        }

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr tavlo_get_feature_table(char* path, int pathLength, byte index, out IntPtr table,
                                                              out int answer);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int tavlo_feature_table_count(IntPtr table);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int tavlo_feature_table_at(IntPtr table, int index, out FeatureInfoNative entry);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern void tavlo_feature_table_free(IntPtr table);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr tavlo_call_feature(char* path, int pathLength, byte index, ushort featureId,
                                                         byte function, byte* parameters, int parametersLength,
                                                         out FeatureAnswerNative answer, out int result);
    }
}

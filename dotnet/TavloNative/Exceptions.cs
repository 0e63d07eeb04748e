using System;

namespace TavloNative
{
    /// <summary>
    /// An exception of the native library that has no closer managed type
    /// (a malformed report, a bad scenario file, ...). Message is the native text.
    /// </summary>
    public class NativeException : Exception
    {
        /// <summary>An exception carrying the native library's text.</summary>
        public NativeException(string message) : base(message) { }
    }

    /// <summary>
    /// The device lacks a feature the operation needs.
    /// </summary>
    public class UnsupportedFeatureException : NativeException
    {
        /// <summary>The missing feature and the native library's text.</summary>
        public UnsupportedFeatureException(ushort featureId, string message) : base(message)
        {
            FeatureId = featureId;
        }

        /// <summary>
        /// The HID++ 2.0 feature id, e.g. 0x1E00.
        /// </summary>
        public ushort FeatureId { get; private set; }
    }

    /// <summary>
    /// The device index names a device below HID++ 2.0.
    /// </summary>
    public class InvalidProtocolVersionException : NativeException
    {
        /// <summary>An exception carrying the native library's text.</summary>
        public InvalidProtocolVersionException(string message) : base(message) { }
    }
}

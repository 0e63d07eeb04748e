using System;

namespace TavloNative
{
    // An exception of the native library that has no closer managed type
    // (a malformed report, a bad scenario file, ...). Message is the native text.
    public class NativeException : Exception
    {
        public NativeException(string message) : base(message) { }
    }

    // The device lacks a feature the operation needs.
    public class UnsupportedFeatureException : NativeException
    {
        public UnsupportedFeatureException(ushort featureId, string message) : base(message)
        {
            FeatureId = featureId;
        }

        // The HID++ 2.0 feature id, e.g. 0x1E00.
        public ushort FeatureId { get; private set; }
    }

    // The device index names a device below HID++ 2.0.
    public class InvalidProtocolVersionException : NativeException
    {
        public InvalidProtocolVersionException(string message) : base(message) { }
    }
}

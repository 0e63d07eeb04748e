// The feature table and raw feature requests over the virtual devices.
using System;
using System.Collections.Generic;
using System.Linq;
using TavloNative;
using Xunit;
using static TavloNative.Tests.VirtualDevices;

namespace TavloNative.Tests
{
    public class FeatureTests
    {
        [Fact]
        public void TheHeadsetsFeatureTable()
        {
            Enumerate(false);
            List<FeatureInfo> table;
            Assert.True(HIDPPWrapper.GetFeatureTable(Headset, Direct, out table));
            Assert.Equal(new ushort[] { 0x0000, 0x0003, 0x0005, 0x1004, 0x1e00, 0x1806, 0x00d0, 0x0001 },
                         table.Select(f => f.Id));
            Assert.Equal(Enumerable.Range(0, 8).Select(i => (byte)i), table.Select(f => f.Index));
            Assert.Equal((byte)0x40, table.Single(f => f.Id == 0x1806).Type);
        }

        [Fact]
        public void WithoutTheFeatureSetTheTableIsEmpty()
        {
            Enumerate(false);
            List<FeatureInfo> table;
            Assert.True(HIDPPWrapper.GetFeatureTable(Receiver, 1, out table));
            Assert.Empty(table);
        }

        [Fact]
        public void ARawRequestAnswersEveryParameterByte()
        {
            Enumerate(false);
            FeatureCallInfo info;
            // The headset has long reports only: 16 bytes, the state of charge first.
            Assert.True(HIDPPWrapper.CallFeature(Headset, Direct, 0x1004, 1, new byte[] { 0x12 }, out info));
            Assert.Equal((byte)3, info.FeatureIndex);
            Assert.Equal(16, info.Parameters!.Length);
            Assert.Equal((byte)80, info.Parameters[0]);
            Assert.True(HIDPPWrapper.CallFeature(Headset, Direct, 0x1004, 1, null, out info));
        }

        [Fact]
        public void ADeviceErrorAMissingFeatureAndBadArguments()
        {
            Enumerate(false);
            FeatureCallInfo info;
            Assert.False(HIDPPWrapper.CallFeature(Headset, Direct, 0x1004, 9, null, out info));
            Assert.Equal((byte)7, info.ErrorCode);
            Assert.Null(info.Parameters);

            UnsupportedFeatureException missing = Assert.Throws<UnsupportedFeatureException>(
                () => HIDPPWrapper.CallFeature(Headset, Direct, 0x4242, 0, null, out info));
            Assert.Equal((ushort)0x4242, missing.FeatureId);
            Assert.Throws<ArgumentException>(() => HIDPPWrapper.CallFeature(Headset, Direct, 0x1004, 16, null, out info));
            Assert.Throws<ArgumentException>(
                () => HIDPPWrapper.CallFeature(Headset, Direct, 0x1004, 0, new byte[HIDPPWrapper.MaxFeatureParameters + 1],
                                               out info));
            Assert.Throws<ArgumentNullException>(() => HIDPPWrapper.CallFeature(null!, Direct, 0x1004, 0, null, out info));
        }
    }
}

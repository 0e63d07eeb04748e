// Configuration updates: the progress callback, its exceptions, and the
// lifetime of the delegate and the pinned image while the collector runs.
using System;
using System.Collections.Generic;
using System.Threading;
using TavloNative;
using Xunit;
using static TavloNative.Tests.VirtualDevices;

namespace TavloNative.Tests
{
    public class ConfigUpdateTests
    {
        // A full, compacting collection: moves whatever is not pinned and
        // frees whatever nothing holds.
        private static void CollectEverything()
        {
            GC.Collect(GC.MaxGeneration, GCCollectionMode.Forced, true, true);
            GC.WaitForPendingFinalizers();
            GC.Collect(GC.MaxGeneration, GCCollectionMode.Forced, true, true);
        }

        [Fact]
        public void AConfigurationUpdateWithItsProgress()
        {
            List<double> progress = new List<double>();
            byte[] image = new byte[64];
            for (int i = 0; i < image.Length; ++i)
                image[i] = (byte)i;
            // A collection between chunks must not take the callback away.
            Assert.True(HIDPPWrapper.UpdateDeviceConfig(Headset, Direct, image, p =>
            {
                progress.Add(p);
                CollectEverything();
            }));
            Assert.Equal(new double[] { 0, 25, 50, 75 }, progress);

            progress.Clear();
            Assert.True(HIDPPWrapper.UpdateDeviceConfig(Headset, Direct, new byte[48], p => progress.Add(p)));
            Assert.Equal(new double[] { 0, 33, 67 }, progress);
            Assert.True(HIDPPWrapper.UpdateDeviceConfig(Headset, Direct, new byte[20], null));
        }

        [Fact]
        public void ARefusedChunkEndsTheUpdate()
        {
            List<double> progress = new List<double>();
            Assert.False(HIDPPWrapper.UpdateDeviceConfig(Refusing, Direct, new byte[64], p => progress.Add(p)));
            Assert.Equal(new double[] { 0 }, progress);
        }

        [Fact]
        public void AnEmptyImageSendsNothing()
        {
            int calls = 0;
            Assert.False(HIDPPWrapper.UpdateDeviceConfig(Headset, Direct, new byte[0], p => ++calls));
            Assert.Equal(0, calls);
        }

        [Fact]
        public void AnExceptionOfTheProgressCallbackReachesTheCaller()
        {
            List<double> progress = new List<double>();
            InvalidOperationException e = Assert.Throws<InvalidOperationException>(
                () => HIDPPWrapper.UpdateDeviceConfig(Headset, Direct, new byte[64], p =>
                {
                    progress.Add(p);
                    if (p >= 25)
                        throw new InvalidOperationException("host says stop");
                }));
            Assert.Equal("host says stop", e.Message);
            // No chunk after the exception.
            Assert.Equal(new double[] { 0, 25 }, progress);
        }

        // Each update gets a delegate of its own that only the call holds, and
        // an image that only the call holds; the collector runs inside every
        // callback and between the calls, and a second thread keeps
        // collecting throughout. A delegate or image freed or moved too early
        // would crash the process or change what the device is sent.
        [Fact]
        public void DelegatesAndImagesLiveThroughCollections()
        {
            using (Collector collector = new Collector())
            {
                for (int round = 0; round < 40; ++round)
                {
                    int chunks = 1 + round % 5;
                    List<double> progress = new List<double>();
                    // Garbage around the image, so that compaction has work to do.
                    List<byte[]> garbage = new List<byte[]>();
                    for (int i = 0; i < 64; ++i)
                        garbage.Add(new byte[1024]);
                    Assert.True(HIDPPWrapper.UpdateDeviceConfig(Headset, Direct, new byte[16 * chunks], p =>
                    {
                        progress.Add(p);
                        garbage.Clear();
                        CollectEverything();
                    }));
                    Assert.Equal(chunks, progress.Count);
                    Assert.Equal(0, progress[0]);

                    BatteryInfo battery = new BatteryInfo();
                    Assert.True(HIDPPWrapper.GetBatteryInfo(Receiver, 1, ref battery));
                    Assert.Equal((ushort)76, battery.Level);
                    CollectEverything();
                    DevicePropertyInfo properties = new DevicePropertyInfo();
                    Assert.True(HIDPPWrapper.GetDeviceProperty(Headset, Direct, ref properties));
                    Assert.Equal("H9-MONO", properties.ModelName1);
                    Assert.Equal(4, Enumerate(round % 2 == 0).Count);
                }
                Assert.True(collector.Collections > 0);
            }
        }

        // Collects on a thread of its own until disposed.
        private sealed class Collector : IDisposable
        {
            private readonly Thread thread;
            private volatile bool stop;
            private int collections;

            public Collector()
            {
                thread = new Thread(() =>
                {
                    while (!stop)
                    {
                        GC.Collect();
                        Interlocked.Increment(ref collections);
                        Thread.Sleep(1);
                    }
                });
                thread.IsBackground = true;
                thread.Start();
            }

            public int Collections => Volatile.Read(ref collections);

            public void Dispose()
            {
                stop = true;
                thread.Join();
            }
        }
    }
}

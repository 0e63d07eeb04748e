// HIDPPWrapper.DeviceChanged over the presenter of devices.json that leaves
// and comes back every 600 ms.
using System;
using System.Collections.Generic;
using System.Linq;
using System.Threading;
using TavloNative;
using Xunit;
using static TavloNative.Tests.VirtualDevices;

namespace TavloNative.Tests
{
    public class DeviceChangeTests
    {
        [Fact]
        public void TheBlinkingPresenterLeavesAndArrivesOnThreadPoolThreads()
        {
            object sync = new object();
            List<DeviceChangedEventArgs> seen = new List<DeviceChangedEventArgs>();
            bool onPool = true;
            ManualResetEventSlim two = new ManualResetEventSlim();
            EventHandler<DeviceChangedEventArgs> handler = (sender, e) =>
            {
                if (e.Path != Blinking)
                    return;
                lock (sync)
                {
                    onPool &= Thread.CurrentThread.IsThreadPoolThread;
                    seen.Add(e);
                    if (seen.Count == 2)
                        two.Set();
                }
            };
            HIDPPWrapper.DeviceChanged += handler;
            try
            {
                Assert.True(two.Wait(TimeSpan.FromSeconds(10)), "no arrival and removal of " + Blinking);
            }
            finally
            {
                HIDPPWrapper.DeviceChanged -= handler;
            }
            lock (sync)
            {
                Assert.True(onPool, "raised on a thread that is no thread-pool thread");
                // One of each, in the order they happened.
                Assert.NotEqual(seen[0].Type, seen[1].Type);
                Assert.All(seen.Take(2), e =>
                {
                    Assert.Equal(Direct, e.Index);
                    Assert.Equal("Mono Blinking", e.Device.Name);
                    Assert.Equal(DeviceTypeFlags.Presenter, e.Device.DeviceType);
                });
            }
        }

        [Fact]
        public void TheMouseTellsItsBatteryOnAThreadPoolThread()
        {
            BatteryChangedEventArgs? seen = null;
            bool onPool = false;
            ManualResetEventSlim told = new ManualResetEventSlim();
            EventHandler<BatteryChangedEventArgs> handler = (sender, e) =>
            {
                if (e.Path != Receiver || told.IsSet)
                    return;
                seen = e;
                onPool = Thread.CurrentThread.IsThreadPoolThread;
                told.Set();
            };
            HIDPPWrapper.BatteryChanged += handler;
            try
            {
                Assert.True(told.Wait(TimeSpan.FromSeconds(10)), "no battery change of " + Receiver);
            }
            finally
            {
                HIDPPWrapper.BatteryChanged -= handler;
            }
            Assert.True(onPool, "raised on a thread that is no thread-pool thread");
            Assert.Equal(1, seen!.Index);
            Assert.Equal(3950, seen.Battery.Voltage);
            Assert.Equal(ChargeStatusFlags.Discharging, seen.Battery.ChargeStatus);
        }

        [Fact]
        public void AHandlerMayRemoveItselfFromInsideTheEvent()
        {
            int calls = 0;
            ManualResetEventSlim removed = new ManualResetEventSlim();
            EventHandler<DeviceChangedEventArgs>? handler = null;
            handler = (sender, e) =>
            {
                Interlocked.Increment(ref calls);
                HIDPPWrapper.DeviceChanged -= handler;
                removed.Set();
            };
            HIDPPWrapper.DeviceChanged += handler;
            Assert.True(removed.Wait(TimeSpan.FromSeconds(10)), "no change raised");
            // Two more changes of the presenter would have come by now.
            Thread.Sleep(1300);
            Assert.Equal(1, Volatile.Read(ref calls));
        }
    }
}

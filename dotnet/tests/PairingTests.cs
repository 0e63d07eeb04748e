// Pair, PairAsync and Unpair over the receivers of devices.json that have a
// device waiting to be paired, one of each layout.
using System;
using System.Collections.Generic;
using System.Linq;
using System.Threading;
using System.Threading.Tasks;
using TavloNative;
using Xunit;
using static TavloNative.Tests.VirtualDevices;

namespace TavloNative.Tests
{
    public class PairingTests
    {
        public const string Older = "sim:mono-pair-older";
        public const string Newer = "sim:mono-pair-newer";
        public const string Idle = "sim:mono-pair-idle";

        // Reports on the thread that reports, unlike Progress<T>.
        private sealed class Steps : IProgress<PairingStep>
        {
            public readonly List<PairingStep> Seen = new List<PairingStep>();
            public Action<PairingStep>? Also;

            public void Report(PairingStep value)
            {
                lock (Seen)
                    Seen.Add(value);
                Also?.Invoke(value);
            }
        }

        private static void PairListAndUnpair(string path, string name, Func<Steps, PairingStep> pair,
                                              PairingStepKind[] kinds)
        {
            object sync = new object();
            List<string> changes = new List<string>();
            ManualResetEventSlim arrived = new ManualResetEventSlim(), left = new ManualResetEventSlim();
            EventHandler<DeviceChangedEventArgs> handler = (sender, e) =>
            {
                if (e.Path != path)
                    return;
                lock (sync)
                    changes.Add((e.Type == DeviceChangedCallbackType.DeviceAdded ? "+" : "-") + e.Index + " " +
                                e.Device.Name);
                (e.Type == DeviceChangedCallbackType.DeviceAdded ? arrived : left).Set();
            };
            HIDPPWrapper.DeviceChanged += handler;
            try
            {
                Steps steps = new Steps();
                PairingStep last = pair(steps);
                Assert.Equal(PairingStepKind.Paired, last.Kind);
                Assert.Equal((byte)1, last.Index);
                Assert.Equal(kinds, steps.Seen.Select(s => s.Kind));
                Assert.True(arrived.Wait(TimeSpan.FromSeconds(10)), "no arrival of the paired device");
                Assert.Equal(name, Find(HIDPPWrapper.EnumerateDevices(false), path, 1).Name);

                Assert.True(HIDPPWrapper.Unpair(path, 1));
                Assert.True(left.Wait(TimeSpan.FromSeconds(10)), "no removal of the unpaired device");
                Assert.False(HIDPPWrapper.EnumerateDevices(false).Any(d => d.Path == path), "still listed");
                Assert.False(HIDPPWrapper.Unpair(path, 1), "nothing is paired there any more");
            }
            finally
            {
                HIDPPWrapper.DeviceChanged -= handler;
            }
            lock (sync)
                Assert.Equal(new[] { "+1 " + name, "-1 " + name }, changes);
        }

        [Fact]
        public void PairsListsAndUnpairsOnTheOlderLayout()
        {
            PairListAndUnpair(Older, "Mono Newcomer",
                              steps => HIDPPWrapper.Pair(Older, TimeSpan.FromSeconds(5), steps, CancellationToken.None),
                              new[] { PairingStepKind.Open, PairingStepKind.DeviceFound, PairingStepKind.Paired });
        }

        [Fact]
        public void PairsAsynchronouslyWithAClickedPasskeyOnTheNewerLayout()
        {
            PairingStep? passkey = null;
            PairListAndUnpair(Newer, "Mono Clicker",
                              steps =>
                              {
                                  steps.Also = s =>
                                  {
                                      if (s.Kind == PairingStepKind.Passkey)
                                          passkey = s;
                                  };
                                  return HIDPPWrapper.PairAsync(Newer, TimeSpan.FromSeconds(5), steps,
                                                                CancellationToken.None).Result;
                              },
                              new[] { PairingStepKind.Open, PairingStepKind.DeviceFound, PairingStepKind.Passkey,
                                      PairingStepKind.Paired });
            Assert.True(passkey != null, "no passkey step");
            Assert.Equal("000731", passkey!.Passkey);
            Assert.Equal(PasskeyEntry.Clicked, passkey.Entry);
            Assert.Equal("rlrrlrrlrr", passkey.Clicks);
        }

        [Fact]
        public void ATimeoutIsTheLastStep()
        {
            PairingStep last = HIDPPWrapper.Pair(Idle, TimeSpan.FromSeconds(1), null, CancellationToken.None);
            Assert.Equal(PairingStepKind.Failed, last.Kind);
            Assert.Equal(PairingFailure.Timeout, last.Reason);
            Assert.False(string.IsNullOrEmpty(last.Text));
        }

        [Fact]
        public void ACancelledTokenEndsThePairingWithOperationCanceled()
        {
            using (CancellationTokenSource source = new CancellationTokenSource())
            {
                Steps steps = new Steps();
                // Cancelled from another thread once the lock is open.
                steps.Also = s =>
                {
                    if (s.Kind == PairingStepKind.Open)
                        Task.Run(() => source.Cancel());
                };
                Task<PairingStep> pairing = HIDPPWrapper.PairAsync(Idle, TimeSpan.FromSeconds(30), steps, source.Token);
                AggregateException e = Assert.Throws<AggregateException>(() => pairing.Wait(TimeSpan.FromSeconds(10)));
                Assert.IsAssignableFrom<OperationCanceledException>(e.InnerException);
                Assert.Equal(PairingFailure.Cancelled, steps.Seen.Last().Reason);
            }
            Assert.False(HIDPPWrapper.CancelPairing(Idle), "none runs any more");
        }

        [Fact]
        public void AnExceptionOfTheProgressReachesTheCaller()
        {
            Steps steps = new Steps { Also = s => throw new InvalidOperationException("host failure") };
            InvalidOperationException e = Assert.Throws<InvalidOperationException>(
                () => HIDPPWrapper.Pair(Idle, TimeSpan.FromSeconds(30), steps, CancellationToken.None));
            Assert.Equal("host failure", e.Message);
            Assert.Throws<ArgumentOutOfRangeException>(
                () => HIDPPWrapper.Pair(Idle, TimeSpan.FromSeconds(256), null, CancellationToken.None));
        }
    }
}

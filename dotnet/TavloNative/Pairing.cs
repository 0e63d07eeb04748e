using System;
using System.Threading;
using System.Threading.Tasks;

namespace TavloNative
{
    /// <summary>What a pairing step is.</summary>
    public enum PairingStepKind
    {
        /// <summary>The receiver looks for a device (its pairing lock is open, or its discovery runs).</summary>
        Open = 0,
        /// <summary>A device to pair: DeviceKind, Name, WirelessProductId and (newer receivers) Address.</summary>
        DeviceFound = 1,
        /// <summary>The user enters Passkey on the device, as Entry says.</summary>
        Passkey = 2,
        /// <summary>Done: Index is the new device's.</summary>
        Paired = 3,
        /// <summary>Ended without a device: Reason, ReasonCode and Text tell why.</summary>
        Failed = 4,
    }

    /// <summary>How the passkey is entered on the device being paired.</summary>
    public enum PasskeyEntry
    {
        /// <summary>The six digits, then Enter.</summary>
        Typed = 0,
        /// <summary>The clicks of Clicks ('r' right, 'l' left), then both buttons together.</summary>
        Clicked = 1,
    }

    /// <summary>Why a pairing ended without a device.</summary>
    public enum PairingFailure
    {
        /// <summary>No failure.</summary>
        None = 0,
        /// <summary>No device came in time.</summary>
        Timeout = 1,
        /// <summary>The receiver does not pair this way.</summary>
        NotSupported = 2,
        /// <summary>The receiver has no free slot.</summary>
        TooManyDevices = 3,
        /// <summary>The device stopped answering while it was paired.</summary>
        SequenceTimeout = 4,
        /// <summary>Newer receivers: the device did not answer.</summary>
        DeviceTimeout = 5,
        /// <summary>Newer receivers: the device refused to be paired.</summary>
        DeviceFailed = 6,
        /// <summary>The host cancelled the pairing.</summary>
        Cancelled = 7,
        /// <summary>Another reason the receiver gave (ReasonCode).</summary>
        Other = 8,
    }

    /// <summary>One step of a pairing, as it happens.</summary>
    public class PairingStep
    {
        /// <summary>What the step is.</summary>
        public PairingStepKind Kind;
        /// <summary>
        /// DeviceFound, Paired: the receiver's kind code (1 keyboard, 2 mouse,
        /// 3 numpad, 4 presenter, 8 trackball, 9 touchpad; 0 unknown).
        /// </summary>
        public byte DeviceKind;
        /// <summary>DeviceFound, Paired: the name as the receiver knows it; null when not told.</summary>
        public string? Name;
        /// <summary>DeviceFound, Paired: the wireless product id.</summary>
        public ushort WirelessProductId;
        /// <summary>DeviceFound on newer receivers: "01:23:45:67:89:ab"; else null.</summary>
        public string? Address;
        /// <summary>Passkey: six digits.</summary>
        public string? Passkey;
        /// <summary>Passkey: how to enter it.</summary>
        public PasskeyEntry Entry;
        /// <summary>Passkey, clicked: ten of 'r' and 'l'; else null.</summary>
        public string? Clicks;
        /// <summary>Paired: the new device's index.</summary>
        public byte Index;
        /// <summary>Failed: why.</summary>
        public PairingFailure Reason;
        /// <summary>Failed: the receiver's own code, 0 when it gave none.</summary>
        public byte ReasonCode;
        /// <summary>Failed: the reason in words.</summary>
        public string? Text;
    }

    public partial class HIDPPWrapper
    {
        /// <summary>
        /// Pairs a new device to the receiver at receiverPath: opens its
        /// pairing lock (older receivers) or discovery (newer ones) for
        /// timeout (1 to 255 whole seconds), pairs the first device that
        /// comes and reports each step to progress (may be null) as it
        /// happens. Answers the last step: Paired with the new index, or
        /// Failed with the reason (timed out, the receiver full, the device
        /// refused; at once while another pairing runs on the receiver). On
        /// every way out the lock is closed and discovery stopped. A
        /// cancelled token cancels the pairing and throws
        /// OperationCanceledException once the receiver is left as it was
        /// found; an exception of progress reaches the caller the same way.
        /// </summary>
        public static unsafe PairingStep Pair(string receiverPath, TimeSpan timeout, IProgress<PairingStep>? progress,
                                              CancellationToken token)
        {
            Require(receiverPath, "receiverPath");
            if (timeout < TimeSpan.FromSeconds(1) || timeout > TimeSpan.FromSeconds(255))
                throw new ArgumentOutOfRangeException("timeout", timeout, "a pairing takes 1 to 255 seconds");
            token.ThrowIfCancellationRequested();
            PairingStep last = new PairingStep { Kind = PairingStepKind.Failed, Reason = PairingFailure.Other };
            Exception? thrown = null;
            NativeMethods.PairingCallback callback = delegate (IntPtr context, IntPtr step)
            {
                // No managed exception may unwind through native frames.
                try
                {
                    last = ReadStep(step);
                    progress?.Report(last);
                    return token.IsCancellationRequested ? 1 : 0;
                }
                catch (Exception e)
                {
                    thrown = e;
                    return 1;
                }
            };
            IntPtr error;
            int answer;
            byte index;
            fixed (char* p = receiverPath)
            {
                string path = receiverPath;
                using (token.Register(() => CancelPairing(path)))
                    error = NativeMethods.tavlo_pair_device(p, receiverPath.Length, (int)timeout.TotalSeconds, callback,
                                                            IntPtr.Zero, out index, out answer);
            }
            GC.KeepAlive(callback);
            NativeMethods.Check(error);
            if (thrown != null)
                System.Runtime.ExceptionServices.ExceptionDispatchInfo.Capture(thrown).Throw();
            if (answer == 0 && token.IsCancellationRequested)
                throw new OperationCanceledException(token);
            return last;
        }

        /// <summary>Pair on a thread of the pool, for a host that must not block.</summary>
        public static Task<PairingStep> PairAsync(string receiverPath, TimeSpan timeout,
                                                  IProgress<PairingStep>? progress, CancellationToken token)
        {
            return Task.Run(() => Pair(receiverPath, timeout, progress, token), token);
        }

        /// <summary>
        /// Asks the pairing running on the receiver to stop, from any thread;
        /// false when none runs.
        /// </summary>
        public static unsafe bool CancelPairing(string receiverPath)
        {
            Require(receiverPath, "receiverPath");
            fixed (char* p = receiverPath)
                return NativeMethods.tavlo_cancel_pairing(p, receiverPath.Length) != 0;
        }

        /// <summary>
        /// Unpairs the device at idx of the receiver. False when the path is
        /// no receiver, the index is outside the paired range or empty, the
        /// receiver cannot unpair, or a pairing runs on it.
        /// </summary>
        public static unsafe bool Unpair(string receiverPath, byte idx)
        {
            Require(receiverPath, "receiverPath");
            IntPtr error;
            int answer;
            fixed (char* p = receiverPath)
                error = NativeMethods.tavlo_unpair_device(p, receiverPath.Length, idx, out answer);
            NativeMethods.Check(error);
            return answer != 0;
        }

        private static unsafe PairingStep ReadStep(IntPtr step)
        {
            int length;
            PairingStep s = new PairingStep();
            s.Kind = (PairingStepKind)NativeMethods.tavlo_pairing_step_get_kind(step);
            s.DeviceKind = NativeMethods.tavlo_pairing_step_get_device_kind(step);
            s.WirelessProductId = NativeMethods.tavlo_pairing_step_get_wireless_product_id(step);
            char* text = NativeMethods.tavlo_pairing_step_get_name(step, out length);
            s.Name = NativeMethods.ToManaged(text, length);
            text = NativeMethods.tavlo_pairing_step_get_address(step, out length);
            s.Address = NativeMethods.ToManaged(text, length);
            text = NativeMethods.tavlo_pairing_step_get_passkey(step, out length);
            s.Passkey = NativeMethods.ToManaged(text, length);
            s.Entry = (PasskeyEntry)NativeMethods.tavlo_pairing_step_get_entry(step);
            text = NativeMethods.tavlo_pairing_step_get_clicks(step, out length);
            s.Clicks = NativeMethods.ToManaged(text, length);
            s.Index = NativeMethods.tavlo_pairing_step_get_index(step);
            s.Reason = (PairingFailure)NativeMethods.tavlo_pairing_step_get_reason(step);
            s.ReasonCode = NativeMethods.tavlo_pairing_step_get_reason_code(step);
            text = NativeMethods.tavlo_pairing_step_get_text(step, out length);
            s.Text = NativeMethods.ToManaged(text, length);
            return s;
        }
    }
}

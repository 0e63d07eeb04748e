using System;
using System.Collections.Generic;
using System.Threading;

namespace TavloNative
{
    /// <summary>
    /// A device that arrived or left: its path and index, as enumeration
    /// gives them, and its record.
    /// </summary>
    public sealed class DeviceChangedEventArgs : EventArgs
    {
        internal DeviceChangedEventArgs(DeviceChangedCallbackType type, string path, byte index, DeviceInfo device)
        {
            Type = type;
            Path = path;
            Index = index;
            Device = device;
        }

        /// <summary>Whether it arrived or left.</summary>
        public DeviceChangedCallbackType Type { get; }
        /// <summary>The path to pass to the device operations.</summary>
        public string Path { get; }
        /// <summary>0xFF attached directly, 1 to 6 paired to a receiver.</summary>
        public byte Index { get; }
        /// <summary>
        /// On arrival the record as enumeration lists it (without battery
        /// state); on removal the one it arrived with.
        /// </summary>
        public DeviceInfo Device { get; }
    }

    public partial class HIDPPWrapper
    {
        // One subscription of the native library, held while DeviceChanged
        // has handlers. It keeps the delegate whose function pointer the
        // library calls alive for as long as the subscription lasts.
        private sealed class ChangeSubscription
        {
            internal IntPtr Handle;
            internal NativeMethods.DeviceChangedCallback? Callback;
        }

        private static readonly object changesLock = new object();
        private static EventHandler<DeviceChangedEventArgs>? deviceChanged;
        private static ChangeSubscription? subscription;
        // The changes not yet raised, in order; one thread-pool item raises
        // them at a time.
        private static readonly Queue<DeviceChangedEventArgs> pendingChanges = new Queue<DeviceChangedEventArgs>();
        private static bool raising;

        /// <summary>
        /// Raised on a thread-pool thread, in order, for every HID++ 2.0 device
        /// that arrives or leaves while the event has a handler: plugged in or
        /// out, a receiver's device paired, switched on or off. The devices
        /// present when the first handler is added are no change; adding it
        /// returns once they are known, so that an enumeration made after it
        /// lists every device whose removal is raised. A handler may remove
        /// itself, also from inside the event.
        /// </summary>
        public static event EventHandler<DeviceChangedEventArgs> DeviceChanged
        {
            add
            {
                lock (changesLock)
                {
                    if (subscription == null)
                        subscription = Subscribe();
                    deviceChanged += value;
                }
            }
            remove
            {
                ChangeSubscription? ending = null;
                lock (changesLock)
                {
                    deviceChanged -= value;
                    if (deviceChanged == null && subscription != null)
                    {
                        ending = subscription;
                        subscription = null;
                        pendingChanges.Clear();
                    }
                }
                // Outside the lock: freeing waits for a callback in progress,
                // which takes the lock to queue its change.
                if (ending != null)
                {
                    NativeMethods.tavlo_subscription_free(ending.Handle);
                    GC.KeepAlive(ending.Callback);
                }
            }
        }

        private static unsafe ChangeSubscription Subscribe()
        {
            ChangeSubscription s = new ChangeSubscription();
            s.Callback = delegate (IntPtr context, int type, char* path, int pathLength, byte index, IntPtr device)
            {
                // No managed exception may unwind through native frames.
                try
                {
                    DeviceChangedEventArgs change = new DeviceChangedEventArgs(
                        (DeviceChangedCallbackType)type, NativeMethods.ToManaged(path, pathLength) ?? "", index,
                        ReadDevice(device));
                    Enqueue(s, change);
                }
                catch (Exception)
                {
                }
            };
            IntPtr handle;
            NativeMethods.Check(NativeMethods.tavlo_subscribe_device_changes(s.Callback, IntPtr.Zero, out handle));
            s.Handle = handle;
            return s;
        }

        private static void Enqueue(ChangeSubscription from, DeviceChangedEventArgs change)
        {
            lock (changesLock)
            {
                // A subscription being ended reports nothing more.
                if (!ReferenceEquals(from, subscription))
                    return;
                pendingChanges.Enqueue(change);
                if (raising)
                    return;
                raising = true;
            }
            ThreadPool.QueueUserWorkItem(_ => RaiseChanges());
        }

        private static void RaiseChanges()
        {
            for (;;)
            {
                DeviceChangedEventArgs change;
                EventHandler<DeviceChangedEventArgs>? handlers;
                lock (changesLock)
                {
                    if (pendingChanges.Count == 0)
                    {
                        raising = false;
                        return;
                    }
                    change = pendingChanges.Dequeue();
                    handlers = deviceChanged;
                }
                handlers?.Invoke(null, change);
            }
        }
    }
}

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
        /// <summary>0xFF attached directly, 1 to 7 paired to a receiver.</summary>
        public byte Index { get; }
        /// <summary>
        /// On arrival the record as enumeration lists it (without battery
        /// state); on removal the one it arrived with.
        /// </summary>
        public DeviceInfo Device { get; }
    }

    /// <summary>
    /// A device whose battery changed: its path and index, as enumeration
    /// gives them, and the new state, as GetBatteryInfo would read it.
    /// </summary>
    public sealed class BatteryChangedEventArgs : EventArgs
    {
        internal BatteryChangedEventArgs(string path, byte index, BatteryInfo battery)
        {
            Path = path;
            Index = index;
            Battery = battery;
        }

        /// <summary>The path to pass to the device operations.</summary>
        public string Path { get; }
        /// <summary>0xFF attached directly, 1 to 7 paired to a receiver.</summary>
        public byte Index { get; }
        /// <summary>The new state.</summary>
        public BatteryInfo Battery { get; }
    }

    public partial class HIDPPWrapper
    {
        // One event's subscription of the native library, held while the
        // event has handlers, and the changes not yet raised, in order: one
        // thread-pool item raises them at a time.
        private sealed class ChangeFeed<TArgs> where TArgs : EventArgs
        {
            private sealed class Subscription
            {
                internal IntPtr Handle;
                // The delegate whose function pointer the library calls,
                // kept alive for as long as the subscription lasts.
                internal NativeMethods.DeviceChangedCallback? Callback;
            }

            private readonly object sync = new object();
            private readonly uint flags;
            // The managed change of a native one, or null for none of this feed.
            private readonly Func<int, string, byte, IntPtr, TArgs?> convert;
            private EventHandler<TArgs>? handlers;
            private Subscription? subscription;
            private readonly Queue<TArgs> pending = new Queue<TArgs>();
            private bool raising;

            internal ChangeFeed(uint flags, Func<int, string, byte, IntPtr, TArgs?> convert)
            {
                this.flags = flags;
                this.convert = convert;
            }

            internal void Add(EventHandler<TArgs> value)
            {
                lock (sync)
                {
                    if (subscription == null)
                        subscription = Subscribe();
                    handlers += value;
                }
            }

            internal void Remove(EventHandler<TArgs> value)
            {
                Subscription? ending = null;
                lock (sync)
                {
                    handlers -= value;
                    if (handlers == null && subscription != null)
                    {
                        ending = subscription;
                        subscription = null;
                        pending.Clear();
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

            private unsafe Subscription Subscribe()
            {
                Subscription s = new Subscription();
                s.Callback = delegate (IntPtr context, int type, char* path, int pathLength, byte index, IntPtr device)
                {
                    // No managed exception may unwind through native frames.
                    try
                    {
                        TArgs? change = convert(type, NativeMethods.ToManaged(path, pathLength) ?? "", index, device);
                        if (change != null)
                            Enqueue(s, change);
                    }
                    catch (Exception)
                    {
                    }
                };
                IntPtr handle;
                NativeMethods.Check(NativeMethods.tavlo_subscribe_device_changes_ex(s.Callback, IntPtr.Zero, flags,
                                                                                    out handle));
                s.Handle = handle;
                return s;
            }

            private void Enqueue(Subscription from, TArgs change)
            {
                lock (sync)
                {
                    // A subscription being ended reports nothing more.
                    if (!ReferenceEquals(from, subscription))
                        return;
                    pending.Enqueue(change);
                    if (raising)
                        return;
                    raising = true;
                }
                ThreadPool.QueueUserWorkItem(_ => Raise());
            }

            private void Raise()
            {
                for (;;)
                {
                    TArgs change;
                    EventHandler<TArgs>? current;
                    lock (sync)
                    {
                        if (pending.Count == 0)
                        {
                            raising = false;
                            return;
                        }
                        change = pending.Dequeue();
                        current = handlers;
                    }
                    current?.Invoke(null, change);
                }
            }
        }

        private static readonly ChangeFeed<DeviceChangedEventArgs> deviceChanges =
            new ChangeFeed<DeviceChangedEventArgs>(0, (type, path, index, device) =>
                new DeviceChangedEventArgs((DeviceChangedCallbackType)type, path, index, ReadDevice(device)));

        private static readonly ChangeFeed<BatteryChangedEventArgs> batteryChanges =
            new ChangeFeed<BatteryChangedEventArgs>(NativeMethods.ChangesBattery, (type, path, index, device) =>
            {
                if (type != NativeMethods.DeviceBattery)
                    return null;
                DeviceInfo changed = ReadDevice(device);
                return changed.BatteryInfo == null ? null : new BatteryChangedEventArgs(path, index, changed.BatteryInfo);
            });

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
            add { deviceChanges.Add(value); }
            remove { deviceChanges.Remove(value); }
        }

        /// <summary>
        /// Raised on a thread-pool thread, in order, whenever a device's
        /// battery changes while the event has a handler, from the
        /// notifications devices send on their own (no polling): at most once
        /// per device in 500 ms, a burst's last state within 500 ms. Nothing is
        /// raised when the first handler is added: read the state first with
        /// GetBatteryInfo. A handler may remove itself, also from inside the
        /// event.
        /// </summary>
        public static event EventHandler<BatteryChangedEventArgs> BatteryChanged
        {
            add { batteryChanges.Add(value); }
            remove { batteryChanges.Remove(value); }
        }
    }
}

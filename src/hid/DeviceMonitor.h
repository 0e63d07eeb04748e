#pragma once

#include <memory>

namespace HID {

// Reports attached HID devices, one path per physical device, to a subclass.
// enumerate() lists the platform's devices first, then the virtual ones in the
// order they were added.
class DeviceMonitor
{
public:
    DeviceMonitor();
    DeviceMonitor(const DeviceMonitor &) = delete;
    DeviceMonitor &operator=(const DeviceMonitor &) = delete;
    virtual ~DeviceMonitor();

    // Calls addDevice once per present device, synchronously.
    void enumerate();
    // Enumerates, then delivers arrivals and removals (where the platform or
    // the virtual bus reports them) until stop(). Platform changes arrive on
    // run()'s thread, virtual ones on the thread that changes the bus, before
    // that change returns; the calls never overlap.
    void run();
    // Ends a run() that waits, or lets the next run() return after enumerating
    // (with no change delivered).
    // May be called from any thread, also from addDevice or removeDevice.
    // Once it returns no change is delivered any more: it waits for a
    // delivery in progress on another thread to end.
    void stop();

protected:
    // `path` is valid only during the call.
    virtual void addDevice(const char *path) = 0;
    virtual void removeDevice(const char *path) = 0;
    // Called by run() once the devices present at its start are reported,
    // before any change.
    virtual void enumerated() {}

private:
    struct PrivateImpl;
    std::unique_ptr<PrivateImpl> _p;
};

} // namespace HID

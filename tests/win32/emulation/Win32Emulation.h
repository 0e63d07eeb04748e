#pragma once

// An emulated Windows for the Win32 backend: a device tree of nodes with
// instance ids and parents, HID interfaces with paths, attributes, strings and
// preparsed data, kernel events, overlapped reads that pend until a report is
// delivered, cancellation, and injected faults. It implements the subset of
// the API that misc/windows/Win32Api.h declares off Windows.
//
// Where the platform leaves timing open, the emulation takes the side that
// shows a fault: CancelIoEx only requests the cancellation, and a cancelled
// read ends when GetOverlappedResult waits for it, never on its own; a wait
// on a file handle ends at the first operation on it to end (ambiguousWaits).
//
//   auto &emu = win32emu::Emulation::get();
//   emu.reset();
//   DEVINST receiver = emu.addNode(u"USB\\VID_1209&PID_5201\\1");
//   emu.addInterface(receiver, {u"\\\\?\\hid#vid_1209&pid_5201&col01#1", ...});
//   HID::RawDevice device("USB\\VID_1209&PID_5201\\1");
//   emu.deliverInput(path, {0x10, 0xff, ...});
//
// Thread-safe: tests may deliver reports from other threads.

#include "misc/windows/Win32Api.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace win32emu {

struct InterfaceSpec
{
    std::u16string path;       // what CreateFileW opens
    std::u16string instanceId; // of the collection's own device node
    uint16_t vendorID = 0x1209;
    uint16_t productID = 0x5201;
    std::u16string manufacturer = u"Fjell";
    std::u16string product = u"USB Receiver";
    std::vector<uint8_t> preparsed;
    DWORD openError = 0; // CreateFileW fails with this error when set
};

class Emulation
{
public:
    static Emulation &get();

    // Forgets the tree, the faults, the logs and every handle.
    void reset();

    // A device node; parent 0 for a root node. Returns its DEVINST.
    DEVINST addNode(const std::u16string &instanceId, DEVINST parent = 0);
    // A HID interface on a new child node of `parent`. Returns the child's DEVINST.
    DEVINST addInterface(DEVINST parent, InterfaceSpec spec);
    // The node is gone but a device information set made earlier (or made
    // from now on) still lists its interfaces.
    void vanishNode(DEVINST node);
    // The interface, and its node, are gone: listed no more and never opened.
    void removeInterface(const std::u16string &path);

    // addInterface and removeInterface notify every registration for the
    // HID class, on the calling thread as a system thread would: the
    // Configuration Manager's callbacks and each registered window's
    // WM_DEVICECHANGE, which waits until the window's thread has taken it.
    // Off, GetProcAddress finds no CM_Register_Notification (Windows 7, Wine).
    void setConfigManagerNotifications(bool available);

    // A report arrives on every handle open on the interface: it completes a
    // pending read or waits in that handle's queue.
    void deliverInput(const std::u16string &path, const std::vector<uint8_t> &report);
    // Called at the start of every WaitForMultipleObjects, without the lock.
    void onWait(std::function<void()> hook);
    // Called after every report written, without the lock: lets a test
    // answer requests as a device would.
    using WriteHook = std::function<void(const std::u16string &path, const std::vector<uint8_t> &report)>;
    void onWrite(WriteHook hook);
    // Finite waits return WAIT_TIMEOUT at once when nothing is signalled
    // (the default), so tests never sleep through a time limit.
    void setImmediateTimeouts(bool on);
    // Blocks until some thread waits with INFINITE.
    void waitUntilBlocked();
    // Writes pend (ERROR_IO_PENDING) until GetOverlappedResult waits for
    // them: the write ends then, and the device takes the report (the write
    // hook runs).
    void setWritesPend(bool on);
    // DeviceIoControl pends (ERROR_IO_PENDING) and completes in the background.
    void setControlsPend(bool on);

    // The `nth` call (1 = the next) of the named function fails: with
    // SetLastError(error) and the function's failure result; for the
    // Configuration Manager functions `error` is the CONFIGRET returned.
    void failCall(const std::string &function, DWORD error, int nth = 1);
    // The `nth` WaitForMultipleObjects (1 = the next) returns `result`
    // whatever is signalled, as a misbehaving wait would.
    void forceWaitResult(DWORD result, int nth = 1);

    // Every call made, as "Name(arg, ...)", in order.
    std::vector<std::string> calls() const;
    // Only the calls to one function.
    std::vector<std::string> calls(const std::string &function) const;
    // Reports written to an interface, in order.
    std::vector<std::vector<uint8_t>> writes(const std::u16string &path) const;
    // Live handles (files, events, sets, windows and their classes,
    // notification registrations) and preparsed blobs not yet freed.
    std::size_t liveHandles() const;
    std::size_t livePreparsed() const;
    // CloseHandle, SetupDiDestroyDeviceInfoList or HidD_FreePreparsedData on
    // something that is not live.
    int badReleases() const;
    // Reads still in flight (pending, or cancelled but not waited for) when
    // their file was closed: their OVERLAPPED and buffer may already be gone.
    int abandonedReads() const;
    // Waits that Windows may end at the end of another operation: an
    // operation started on an event that one still in flight uses, or a
    // pending write waited for on its file handle (an OVERLAPPED without
    // event) while another operation is in flight on that handle. Such a
    // wait returns at once with the write still in flight and 0 bytes, as
    // Windows may when the other operation ends first.
    int ambiguousWaits() const;

    // Implementation of the API functions.
    struct Impl;
    Impl &impl() { return *_impl; }

private:
    Emulation();
    std::unique_ptr<Impl> _impl;
};

// The HID interface class.
GUID hidGuid();

} // namespace win32emu

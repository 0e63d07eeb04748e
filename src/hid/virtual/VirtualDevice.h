#pragma once

#include "hid/Bus.h"
#include "hid/ReportCollection.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace HID {

class VirtualDeviceModel;

// One collection of a virtual device and whether opening it fails (as a
// collection the platform refuses to open does).
struct VirtualCollection
{
    ReportCollection descriptor;
    bool openFails = false;
};

// Identity and collections of a virtual device.
struct VirtualDeviceInfo
{
    std::string name; // the device's path is "sim:" + name
    uint16_t vendorID = 0;
    uint16_t productID = 0;
    std::string manufacturer;
    std::string product;
    std::vector<VirtualCollection> collections;
    Bus bus = Bus::USB;
};

// A device on the virtual bus. Shared by the bus and by every RawDevice opened
// on it; thread-safe.
class VirtualDevice
{
public:
    VirtualDevice(VirtualDeviceInfo info, std::shared_ptr<VirtualDeviceModel> model);

    const VirtualDeviceInfo &info() const { return _info; }
    std::string path() const { return "sim:" + _info.name; }
    VirtualDeviceModel *model() const { return _model.get(); }

    // Queues an input report that becomes readable after `delay`, on the
    // collection that declares its report id (byte 0) as an input report
    // (else any report of that id, else a collection without report ids,
    // else the first collection). Every RawDevice open on the device gets its
    // own copy, as with real devices; while none is open the report waits for
    // the next one opened. Reports are delivered in the order they fall due.
    void queueInput(std::vector<uint8_t> report,
                    std::chrono::milliseconds delay = std::chrono::milliseconds(0));
    // The same on the given collection (index in info().collections).
    void queueInput(std::size_t collection, std::vector<uint8_t> report,
                    std::chrono::milliseconds delay = std::chrono::milliseconds(0));
    // The same, marked with `tag` (not 0) so that withdrawInput can take it
    // back while it is not yet due.
    void queueInput(std::vector<uint8_t> report, std::chrono::milliseconds delay, uint64_t tag);
    // Drops the reports marked with `tag` that are not yet due, from every
    // reader's queue: a device that changes its mind about what it will send.
    void withdrawInput(uint64_t tag);
    // The collection that queueInput(report) picks for this report id.
    std::size_t inputCollection(uint8_t reportId) const;
    // Drops every queued input report.
    void clearInput();

    // When set, a read that finds no report ready returns "nothing" at once
    // instead of waiting for its time limit, and delays count as zero: lets
    // fuzzers and fault tests drive silent devices without sleeping.
    void setImmediateTimeouts(bool on);
    // When set, every write fails (std::system_error, EIO).
    void setWritesFail(bool on);
    // From now on every read fails at once with std::system_error (EPROTO)
    // and `reason`, also a read already waiting: a model that can no longer
    // answer sensibly ends its reader's wait instead of letting it time out.
    void failReads(std::string reason);

    // Set by the bus when the device is removed: reads and writes of devices
    // still open on it then fail with std::system_error (ENODEV).
    bool removed() const;

    // Used by the virtual backend: one Reader per open RawDevice, reading the
    // collections that open (those without openFails). Throws
    // std::system_error (ENODEV) when the device is removed.
    struct Reader;
    std::unique_ptr<Reader> openReader();
    // Hands the report to the model on the calling thread, without holding
    // the device lock. Throws std::system_error: ENODEV when removed, EIO
    // when writes fail.
    void write(std::size_t collection, const std::vector<uint8_t> &report);

private:
    friend class VirtualBus;
    void markRemoved();
    [[noreturn]] void throwRemoved() const;
    // Throws when the device is removed or its reads fail; under the lock.
    void checkReadable() const;

    struct Queued
    {
        std::chrono::steady_clock::time_point due;
        uint64_t sequence; // queueing order: the order when delays count as zero
        std::size_t collection;
        std::vector<uint8_t> report;
        bool undelayed; // due from the moment it was queued
        uint64_t tag = 0; // withdrawInput's mark; 0: none
    };
    void queue(Queued item);
    // Keeps the queue ordered by due time, equal times in queueing order.
    // True when the item goes first: a reader waiting for the queue's first
    // due time must wake to wait for the new one instead.
    static bool insertByDue(std::deque<Queued> &queue, Queued item);

    VirtualDeviceInfo _info;
    std::shared_ptr<VirtualDeviceModel> _model;
    mutable std::mutex _mutex;
    std::condition_variable _cv;
    std::deque<Queued> _input; // waits here while no reader is open
    bool _immediate_timeouts = false;
    bool _writes_fail = false;
    bool _removed = false;
    std::string _read_failure; // failReads(); empty while reads work
    uint64_t _next_sequence = 0;
    std::vector<Reader *> _readers;
};

// The read side of one open RawDevice: its own copy of the input queue and
// its own auto-reset interruption flag, both guarded by the device's lock.
struct VirtualDevice::Reader
{
    Reader(VirtualDevice &device, std::vector<std::size_t> collections);
    ~Reader();
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    // Device collection index of each opened collection, in opening order.
    const std::vector<std::size_t> &collections() const { return _collections; }

    // A report already due wins (first collection first); otherwise waits up
    // to `timeout` ms (negative: no limit) for the interruption or a report,
    // the interruption first. Returns the report's size (truncated to the
    // buffer's `size`), or 0 on time-out or interruption.
    int read(uint8_t *buffer, std::size_t size, int timeout);
    // A report queued without delay, taken without reading the clock; 0 when
    // there is none.
    int readQueued(uint8_t *buffer, std::size_t size);
    void interrupt();

private:
    friend class VirtualDevice;
    using Iterator = std::deque<Queued>::iterator;
    int takeDue(uint8_t *buffer, std::size_t size, std::chrono::steady_clock::time_point now);
    // Takes the report that wins among the due reports [begin, dueEnd);
    // returns its length in the buffer, 0 when there is none.
    int takeFirst(uint8_t *buffer, std::size_t size, Iterator dueEnd);
    std::optional<std::chrono::steady_clock::time_point> nextDue() const;

    VirtualDevice &_device;
    std::vector<std::size_t> _collections;
    std::deque<Queued> _queue; // only reports of opened collections
    bool _interrupted = false;
};

} // namespace HID

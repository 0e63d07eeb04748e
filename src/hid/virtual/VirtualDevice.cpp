/*
 * Simulates a device's input as queues of reports ordered by due time. A queued report is copied
 * to each open reader that covers its collection, or held by the device until the first reader
 * opens and takes it over. One device mutex guards the queues, the reader list and the state
 * flags, and one condition variable wakes blocked reads whenever a change could alter their
 * outcome. Writes go to the model with the mutex released, and its answers come back through the
 * same queueing path. A reader keeps a reference to its device, so the device must outlive it.
 */
#include "hid/virtual/VirtualDevice.h"

#include "hid/virtual/VirtualDeviceModel.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace HID {

using Clock = std::chrono::steady_clock;

VirtualDevice::VirtualDevice(VirtualDeviceInfo info, std::shared_ptr<VirtualDeviceModel> model)
    : _info(std::move(info)), _model(std::move(model))
{
}

// Picks the collection by falling back in steps: one declaring the id for an input report, then
// one declaring it for any type, then one declaring id 0, and finally index 0. With id 5 an output
// report in collection 0 and an input report in collection 1, the first pass already returns 1.
std::size_t VirtualDevice::inputCollection(uint8_t reportId) const
{
    const auto &collections = _info.collections;
    auto declares = [&](const ReportCollection &c, bool inputOnly, uint32_t id) {
        for (const auto &entry : c.reports)
            if (entry.first.id == id && (!inputOnly || entry.first.type == ReportID::Type::Input))
                return true;
        return false;
    };
    for (std::size_t i = 0; i < collections.size(); ++i)
        if (declares(collections[i].descriptor, true, reportId))
            return i;
    for (std::size_t i = 0; i < collections.size(); ++i)
        if (declares(collections[i].descriptor, false, reportId))
            return i;
    for (std::size_t i = 0; i < collections.size(); ++i)
        if (declares(collections[i].descriptor, false, 0))
            return i;
    return 0;
}

// Keeps the queue sorted by due time. upper_bound places an item behind those with an equal due,
// so ties stay in arrival order: a 20 inserted into 10, 20, 20 goes last and returns false, while
// a 5 goes first and returns true. True means a sleeping reader has to recompute its wait.
bool VirtualDevice::insertByDue(std::deque<Queued> &queue, Queued item)
{
    auto pos = std::upper_bound(queue.begin(), queue.end(), item.due,
                                [](Clock::time_point due, const Queued &q) { return due < q.due; });
    const bool first = pos == queue.begin();
    queue.insert(pos, std::move(item));
    return first;
}

void VirtualDevice::queueInput(std::vector<uint8_t> report, std::chrono::milliseconds delay)
{
    // An empty report counts as id 0. The lookup needs its own statement, because the next one
    // moves the report away.
    std::size_t collection = inputCollection(report.empty() ? 0 : report[0]);
    queueInput(collection, std::move(report), delay);
}

void VirtualDevice::queueInput(std::vector<uint8_t> report, std::chrono::milliseconds delay, uint64_t tag)
{
    std::size_t collection = inputCollection(report.empty() ? 0 : report[0]);
    // A negative delay is clamped to now, and zero or less marks the report as undelayed. The
    // sequence 0 is only a placeholder until queue() numbers the item under the lock.
    queue({Clock::now() + std::max(delay, std::chrono::milliseconds(0)), 0, collection, std::move(report),
           delay.count() <= 0, tag});
}

void VirtualDevice::withdrawInput(uint64_t tag)
{
    const Clock::time_point now = Clock::now();
    // Reports already due stay readable. The undelayed test covers one queued after `now` was
    // taken but before the lock: its due is later than `now`, yet it was available from the start.
    auto withdrawn = [&](const Queued &q) { return q.tag == tag && q.due > now && !q.undelayed; };
    std::lock_guard<std::mutex> lock(_mutex);
    _input.erase(std::remove_if(_input.begin(), _input.end(), withdrawn), _input.end());
    for (Reader *reader : _readers)
        reader->_queue.erase(std::remove_if(reader->_queue.begin(), reader->_queue.end(), withdrawn),
                             reader->_queue.end());
}

void VirtualDevice::queueInput(std::size_t collection, std::vector<uint8_t> report,
                               std::chrono::milliseconds delay)
{
    queue({Clock::now() + std::max(delay, std::chrono::milliseconds(0)), 0, collection, std::move(report),
           delay.count() <= 0});
}

void VirtualDevice::queue(Queued item)
{
    const std::size_t collection = item.collection;
    // A report due after the first one of every queue it joins wakes no
    // reader: each sleeps until its queue's first is due, and then looks.
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_removed)
            return; // nobody can read it any more
        // Numbered under the lock, so sequence order is queueing order; takeFirst() relies on it
        // when delays count as zero.
        item.sequence = _next_sequence++;
        if (_readers.empty()) {
            insertByDue(_input, std::move(item));
            wake = true;
        }
        else {
            for (Reader *reader : _readers) {
                const auto &open = reader->_collections;
                // The insertion stands left of || so that it still runs for later readers once
                // wake is true. With readers open, a report for a collection none of them covers
                // is dropped.
                if (std::find(open.begin(), open.end(), collection) != open.end())
                    wake = insertByDue(reader->_queue, item) || wake;
            }
        }
    }
    if (wake)
        _cv.notify_all();
}

void VirtualDevice::clearInput()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _input.clear();
    for (Reader *reader : _readers)
        reader->_queue.clear();
}

void VirtualDevice::setImmediateTimeouts(bool on)
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _immediate_timeouts = on;
    }
    // Waiting reads must look again: with the flag on, every queued report counts as due and an
    // empty queue ends the read at once.
    _cv.notify_all();
}

void VirtualDevice::setWritesFail(bool on)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _writes_fail = on;
}

bool VirtualDevice::removed() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _removed;
}

void VirtualDevice::markRemoved()
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _removed = true;
        _input.clear();
        for (Reader *reader : _readers)
            reader->_queue.clear();
    }
    // Blocked reads wake up and throw ENODEV from checkReadable().
    _cv.notify_all();
}

void VirtualDevice::throwRemoved() const
{
    throw std::system_error(ENODEV, std::generic_category(),
                            "Virtual device " + path() + " was removed");
}

// Makes reads throw EPROTO with this reason, including those already waiting. Queued reports are
// kept, and an empty reason lets reads work again.
void VirtualDevice::failReads(std::string reason)
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _read_failure = std::move(reason);
    }
    _cv.notify_all();
}

// The caller must hold the mutex. Removal takes precedence over a configured read failure.
void VirtualDevice::checkReadable() const
{
    if (_removed)
        throwRemoved();
    if (!_read_failure.empty())
        throw std::system_error(EPROTO, std::generic_category(), _read_failure);
}

std::unique_ptr<VirtualDevice::Reader> VirtualDevice::openReader()
{
    std::vector<std::size_t> open;
    // Index order matters here: a collection's place in this list is its priority in takeFirst().
    for (std::size_t i = 0; i < _info.collections.size(); ++i)
        if (!_info.collections[i].openFails)
            open.push_back(i);
    return std::make_unique<Reader>(*this, std::move(open));
}

void VirtualDevice::write(std::size_t collection, const std::vector<uint8_t> &report)
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_removed)
            throwRemoved();
        if (_writes_fail)
            throw std::system_error(EIO, std::generic_category(),
                                    "Write to virtual device " + path() + " failed");
    }
    // Unlocked: the model answers by queueing input on this device.
    if (_model)
        _model->onReport(*this, collection, report);
}

VirtualDevice::Reader::Reader(VirtualDevice &device, std::vector<std::size_t> collections)
    : _device(device), _collections(std::move(collections))
{
    // Taking over the held reports and registering happen under one lock, so no report can slip in
    // between and be missed. Copying in order keeps the queue sorted; held reports for collections
    // this reader did not open are discarded.
    std::lock_guard<std::mutex> lock(_device._mutex);
    if (_device._removed)
        _device.throwRemoved();
    // The first reader takes the reports queued while nobody had the device open.
    if (_device._readers.empty()) {
        for (auto &item : _device._input)
            if (std::find(_collections.begin(), _collections.end(), item.collection) != _collections.end())
                _queue.push_back(std::move(item));
        _device._input.clear();
    }
    _device._readers.push_back(this);
}

VirtualDevice::Reader::~Reader()
{
    std::lock_guard<std::mutex> lock(_device._mutex);
    auto &readers = _device._readers;
    readers.erase(std::remove(readers.begin(), readers.end(), this), readers.end());
}

void VirtualDevice::Reader::interrupt()
{
    {
        std::lock_guard<std::mutex> lock(_device._mutex);
        // Stays set until a read() consumes it, so several interruptions before that end only one
        // read.
        _interrupted = true;
    }
    _device._cv.notify_all();
}

int VirtualDevice::Reader::takeDue(uint8_t *buffer, std::size_t size, Clock::time_point now)
{
    auto dueEnd = _queue.end();
    if (!_device._immediate_timeouts)
        dueEnd = std::find_if(_queue.begin(), _queue.end(),
                              [&](const Queued &q) { return q.due > now; }); // ordered by due time
    return takeFirst(buffer, size, dueEnd);
}

// Never waits and leaves a pending interruption alone. For a delayed A, an undelayed B and a
// delayed C in due order, A and B can be taken but C cannot, whatever the clock says.
int VirtualDevice::Reader::readQueued(uint8_t *buffer, std::size_t size)
{
    std::lock_guard<std::mutex> lock(_device._mutex);
    _device.checkReadable();
    // The last report queued without delay is due, and so is every report
    // before it: the queue is ordered by due time.
    auto dueEnd = _queue.begin();
    for (auto it = _queue.begin(); it != _queue.end(); ++it)
        if (it->undelayed || _device._immediate_timeouts)
            dueEnd = it + 1;
    return takeFirst(buffer, size, dueEnd);
}

int VirtualDevice::Reader::takeFirst(uint8_t *buffer, std::size_t size, Iterator dueEnd)
{
    // The first opened collection with a report due wins; within it the
    // earliest due (or, when delays count as zero, the first queued).
    const bool immediate = _device._immediate_timeouts;
    auto best = dueEnd;
    // One past the worst real rank. Queues hold only opened collections, so the first item
    // examined always beats it, and best is a real item before its sequence is compared.
    std::size_t bestRank = _collections.size();
    for (auto it = _queue.begin(); it != dueEnd; ++it) {
        std::size_t rank = std::find(_collections.begin(), _collections.end(), it->collection) -
                           _collections.begin();
        if (rank < bestRank || (immediate && rank == bestRank && it->sequence < best->sequence)) {
            bestRank = rank;
            best = it;
        }
    }
    if (best == dueEnd)
        return 0;
    // A report longer than the buffer is cut to fit, and the rest is lost with the erased entry.
    std::size_t n = std::min(best->report.size(), size);
    std::copy(best->report.begin(), best->report.begin() + n, buffer);
    _queue.erase(best);
    return static_cast<int>(n);
}

std::optional<Clock::time_point> VirtualDevice::Reader::nextDue() const
{
    if (_queue.empty())
        return std::nullopt;
    return _queue.front().due;
}

// A negative timeout waits without limit, and 0 returns after a single look. The mutex is held
// except while waiting, and each wake-up, spurious or not, checks everything again.
int VirtualDevice::Reader::read(uint8_t *buffer, std::size_t size, int timeout)
{
    const Clock::time_point start = Clock::now();
    const bool limited = timeout >= 0;
    const Clock::time_point deadline = start + std::chrono::milliseconds(limited ? timeout : 0);

    std::unique_lock<std::mutex> lock(_device._mutex);
    _device.checkReadable();
    // A report that is already there wins, even over a pending interruption.
    if (int n = takeDue(buffer, size, start))
        return n;
    for (;;) {
        _device.checkReadable();
        if (_interrupted) {
            _interrupted = false;
            return 0;
        }
        Clock::time_point now = Clock::now();
        // Comes before the deadline test, so a report due exactly at the deadline is still
        // delivered.
        if (int n = takeDue(buffer, size, now))
            return n;
        if (_device._immediate_timeouts || (limited && now >= deadline))
            return 0;
        // A copy, since the queue may change while the wait releases the mutex. With a timeout of
        // 100 ms, a report due after 30 ms ends the wait at 30; one due after 150 ms leaves it at
        // 100, and the read returns 0.
        auto due = nextDue();
        if (due && (!limited || *due < deadline))
            _device._cv.wait_until(lock, *due);
        else if (limited)
            _device._cv.wait_until(lock, deadline);
        else
            _device._cv.wait(lock);
    }
}

} // namespace HID

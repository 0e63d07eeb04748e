// Pairing and unpairing on a virtual receiver, in either layout.

#include "sim/Receiver.h"

#include <algorithm>

namespace sim {

namespace {

using std::chrono::milliseconds;

// The two writes and three registers below are what the handlers put into their acknowledgements;
// the sub-ids after them mark the notifications that follow.
constexpr uint8_t ShortRegisterWrite = 0x80;
constexpr uint8_t LongRegisterWrite = 0x82;
constexpr uint8_t LockRegister = 0xB2;
constexpr uint8_t DiscoveryRegister = 0xC0;
constexpr uint8_t PairingControlRegister = 0xC1;

constexpr uint8_t DeviceConnection = 0x41;
constexpr uint8_t DeviceDisconnection = 0x40;
constexpr uint8_t LockStatus = 0x4A;
constexpr uint8_t DiscoveryStatus = 0x53;
constexpr uint8_t DeviceDiscovered = 0x4F;
constexpr uint8_t PairingStatus = 0x54;
constexpr uint8_t Passkey = 0x4D;
constexpr uint8_t KeyPress = 0x4E;
constexpr uint8_t WirelessProtocol = 0x04;
constexpr uint8_t Unpaired = 0x02;

// The lock's reasons for closing (0x4A byte 4).
constexpr uint8_t LockClosedNormally = 0x00;
constexpr uint8_t LockTimeout = 0x01;
constexpr uint8_t LockTooManyDevices = 0x03;
constexpr uint8_t LockSequenceTimeout = 0x06;
// The newer layout's errors (0x53 and 0x54 byte 4).
constexpr uint8_t DeviceTimeout = 0x01;
constexpr uint8_t Failed = 0x02;

constexpr unsigned DefaultSeconds = 30;

// A request that gives zero seconds gets the default: 0 becomes 30000 ms, 5 becomes 5000 ms.
milliseconds lockTime(uint8_t seconds)
{
    return milliseconds(1000 * (seconds ? seconds : DefaultSeconds));
}

// The params go in from byte 3 of seven, so a caller may pass at most four; those not given stay
// zero.
std::vector<uint8_t> shortReport(uint8_t index, uint8_t subID, std::initializer_list<uint8_t> params)
{
    std::vector<uint8_t> r(7, 0);
    r[0] = 0x10;
    r[1] = index;
    r[2] = subID;
    std::copy(params.begin(), params.end(), r.begin() + 3);
    return r;
}

// Byte 1 is 0xFF, the receiver itself. The caller fills in the payload from byte 3 on.
std::vector<uint8_t> longReport(uint8_t subID)
{
    std::vector<uint8_t> r(20, 0);
    r[0] = 0x11;
    r[1] = 0xFF;
    r[2] = subID;
    return r;
}

} // namespace

// Wraps a report that the receiver sends of its own accord, hence answer is false. The tag is the
// one schedule returned for the matching change of state, so that cancel can name the report as
// withdrawn.
Receiver::Output Receiver::note(std::vector<uint8_t> report, milliseconds delay, uint64_t tag) const
{
    Output out;
    out.report = std::move(report);
    out.delay = delay;
    out.answer = false;
    out.tag = tag;
    return out;
}

bool Receiver::pairingOpen()
{
    // settle takes no lock itself, so the mutex must be held before the call. Settling first lets
    // a lock whose time has run out read as closed.
    std::lock_guard<std::mutex> lock(_mutex);
    settle();
    return _lock_open || _discovering || _pairing;
}

std::size_t Receiver::waitingCount()
{
    std::lock_guard<std::mutex> lock(_mutex);
    settle();
    return _config.waiting.size();
}

// Brings the state up to date: a delayed change takes effect when a call gets here after its due
// time, so state must be settled before it is read. The stable sort keeps changes with the same
// due time in the order they were scheduled.
void Receiver::settle()
{
    const Clock::time_point now = Clock::now();
    // In the order they fall due; one may schedule no other.
    std::stable_sort(_scheduled.begin(), _scheduled.end(),
                     [](const Scheduled &a, const Scheduled &b) { return a.due < b.due; });
    // The list is sorted, so the due entries are a prefix. With entries due at 50 and 150 ms and
    // now at 100 ms, done ends at 1. They leave _scheduled before they are applied, so each runs
    // once.
    std::size_t done = 0;
    while (done < _scheduled.size() && _scheduled[done].due <= now)
        ++done;
    std::vector<Scheduled> due(_scheduled.begin(), _scheduled.begin() + long(done));
    _scheduled.erase(_scheduled.begin(), _scheduled.begin() + long(done));
    for (Scheduled &s : due)
        s.apply();
}

// Drops the pending changes of one phase, so their actions never run, and leaves the other phases
// in their order. The flag of the phase is not touched: the caller sets it.
void Receiver::cancel(Phase phase)
{
    auto it = std::stable_partition(_scheduled.begin(), _scheduled.end(),
                                    [&](const Scheduled &s) { return s.phase != phase; });
    // The tags must be collected before the erase below destroys the entries; they tell which
    // reports already handed out belong to a dropped change.
    for (auto i = it; i != _scheduled.end(); ++i)
        _withdrawn.push_back(i->tag);
    _scheduled.erase(it, _scheduled.end());
}

// The change waits in _scheduled until settle finds it due. Several reports may share the returned
// tag when they belong to the same change.
uint64_t Receiver::schedule(Phase phase, milliseconds delay, std::function<void()> apply)
{
    const uint64_t tag = _next_tag++;
    _scheduled.push_back({Clock::now() + delay, phase, tag, std::move(apply)});
    return tag;
}

// Picks a zero-based slot, one less than the device index in reports, or nothing when no slot
// suits. The slot is not reserved.
std::optional<unsigned> Receiver::slotFor(const Waiting &waiting, std::optional<unsigned> wanted) const
{
    // A receiver that cannot unpair would never free a slot, so a new device replaces the first
    // one of its own type, whatever slot was wanted.
    if (!_config.canUnpair) {
        for (unsigned s = 0; s < _config.maxDevices; ++s)
            if (slot(s) && slot(s)->deviceType == waiting.pairing.deviceType)
                return s;
    }
    // The wanted slot is a preference, not a demand: when it is taken or out of range, the first
    // free slot is used instead.
    if (wanted && *wanted < _config.maxDevices && !slot(*wanted))
        return wanted;
    for (unsigned s = 0; s < _config.maxDevices && s < _config.slots.size(); ++s)
        if (!slot(s))
            return s;
    return std::nullopt;
}

// The argument is a position in _config.waiting, and erasing there moves the devices behind it
// down by one. A pairing already in slot s is replaced.
void Receiver::pair(std::size_t waiting, unsigned s)
{
    // Work on a copy, since the entry it comes from is erased below.
    Pairing pairing = _config.waiting[waiting].pairing;
    if (pairing.device)
        pairing.device->setPaired(true);
    _config.slots[s] = std::move(pairing);
    _config.waiting.erase(_config.waiting.begin() + long(waiting));
}

// Frees the slot at once and reports it in two steps: first the acknowledgement, then the
// disconnection under the index of the device that left. Device indices start at 1.
std::vector<HidppModel::Output> Receiver::unpair(const std::vector<uint8_t> &request, unsigned deviceIndex)
{
    if (!_config.canUnpair)
        return {{error(request, InvalidAddress)}};
    // Index 0 has to be ruled out first, because 0 - 1 would wrap round to a huge slot number.
    if (deviceIndex < 1 || !slot(deviceIndex - 1))
        return {{error(request, InvalidValue)}};
    _config.slots[deviceIndex - 1].reset();
    // A long write is acknowledged in a short report too.
    return {{shortReport(request[1], request[2], {request[3]})},
            note(shortReport(uint8_t(deviceIndex), DeviceDisconnection, {Unpaired}))};
}

// Byte 4 is the action: 1 opens the lock, 2 closes it, 3 unpairs the device in byte 5. Opening
// lays out the whole course in advance: the reports go out with their delays, and a scheduled
// change with the same tag alters the state at that time.
std::vector<HidppModel::Output> Receiver::lockRegister(const std::vector<uint8_t> &request)
{
    const uint8_t action = request[4];
    if (action == 0x03)
        return unpair(request, request[5]);
    if (action != 0x01 && action != 0x02)
        return {{error(request, InvalidValue)}};
    std::vector<Output> out = {{frame(request, ShortRegisterWrite, LockRegister, {})}};
    // Remembered before it is cleared, so that closing a lock that is not open gets an
    // acknowledgement but no notification.
    const bool wasOpen = _lock_open;
    // Opening again starts afresh: the end planned by an earlier opening, be it a timeout or a
    // pairing, must not strike the new one.
    cancel(Phase::Lock);
    if (action == 0x02) {
        _lock_open = false;
        if (wasOpen)
            out.push_back(note(shortReport(0xFF, LockStatus, {0x00, LockClosedNormally})));
        return out;
    }
    _lock_open = true;
    out.push_back(note(shortReport(0xFF, LockStatus, {0x01, 0x00})));
    auto close = [this] { _lock_open = false; };
    // With no device to find, the lock stays open for the requested time from byte 6 and then
    // reports a timeout.
    if (_config.waiting.empty()) {
        const milliseconds time = lockTime(request[6]);
        out.push_back(note(shortReport(0xFF, LockStatus, {0x00, LockTimeout}), time, schedule(Phase::Lock, time, close)));
        return out;
    }
    const Waiting &w = _config.waiting.front();
    // The slot is chosen now, not when the device is paired, because the connection report
    // prepared below already has to name it.
    const std::optional<unsigned> s = slotFor(w, std::nullopt);
    if (!w.succeeds || !s) {
        // A device set to fail gives the sequence timeout even if the receiver is also full; too
        // many devices is reported just for one that would have succeeded.
        const uint8_t reason = w.succeeds ? LockTooManyDevices : LockSequenceTimeout;
        out.push_back(note(shortReport(0xFF, LockStatus, {0x00, reason}), w.delay, schedule(Phase::Lock, w.delay, close)));
        return out;
    }
    // Closing the lock and storing the device are one change, and both reports below carry its
    // tag, so a cancel withdraws them together.
    const uint64_t tag = schedule(Phase::Lock, w.delay, [this, s] {
        _lock_open = false;
        pair(0, *s);
    });
    // The product id goes low byte first: 0x4082 is sent as 0x82, 0x40. Slot 0 is reported as
    // device 1.
    out.push_back(note(shortReport(uint8_t(*s + 1), DeviceConnection,
                                   {WirelessProtocol, uint8_t(w.pairing.deviceType & 0x0F),
                                    uint8_t(w.pairing.wirelessProductID), uint8_t(w.pairing.wirelessProductID >> 8)}),
                       w.delay, tag));
    out.push_back(note(shortReport(0xFF, LockStatus, {0x00, LockClosedNormally}), w.delay, tag));
    return out;
}

// Here the time is in byte 4 and the action in byte 5. Finding a device does not end discovery:
// every waiting device is announced after its own delay, and discovery runs until its timeout or a
// stop.
std::vector<HidppModel::Output> Receiver::discoveryRegister(const std::vector<uint8_t> &request)
{
    const uint8_t action = request[5];
    if (action != 0x01 && action != 0x02)
        return {{error(request, InvalidValue)}};
    std::vector<Output> out = {{frame(request, ShortRegisterWrite, DiscoveryRegister, {})}};
    const bool was = _discovering;
    cancel(Phase::Discovery);
    if (action == 0x02) {
        _discovering = false;
        if (was)
            out.push_back(note(shortReport(0xFF, DiscoveryStatus, {0x01, 0x00})));
        return out;
    }
    _discovering = true;
    out.push_back(note(shortReport(0xFF, DiscoveryStatus, {0x00, 0x00})));
    for (std::size_t i = 0; i < _config.waiting.size(); ++i) {
        const Waiting &w = _config.waiting[i];
        // Found once: its parts are no change of the receiver.
        const uint64_t tag = schedule(Phase::Discovery, w.delay, [] {});
        // A device is announced in two long reports with the same number in byte 3 and the part in
        // byte 5. Part 0 holds the kind, the product id, the address in bytes 10 to 15 and whether
        // the passkey is typed.
        std::vector<uint8_t> part0 = longReport(DeviceDiscovered);
        part0[3] = uint8_t(i + 1);
        part0[5] = 0;
        part0[7] = w.pairing.deviceType & 0x0F;
        part0[8] = uint8_t(w.pairing.wirelessProductID);
        part0[9] = uint8_t(w.pairing.wirelessProductID >> 8);
        std::copy(w.address.begin(), w.address.end(), part0.begin() + 10);
        part0[18] = w.typed ? 0x01 : 0x00;
        std::vector<uint8_t> part1 = longReport(DeviceDiscovered);
        part1[3] = uint8_t(i + 1);
        part1[5] = 1;
        // Seven of the 20 bytes are taken, so 13 are left for the name; a longer one is cut.
        const std::size_t length = std::min<std::size_t>(w.pairing.name.size(), part1.size() - 7);
        part1[6] = uint8_t(length);
        std::copy_n(w.pairing.name.begin(), length, part1.begin() + 7);
        out.push_back(note(std::move(part0), w.delay, tag));
        out.push_back(note(std::move(part1), w.delay, tag));
    }
    const milliseconds time = lockTime(request[4]);
    out.push_back(note(shortReport(0xFF, DiscoveryStatus, {0x01, DeviceTimeout}), time,
                       schedule(Phase::Discovery, time, [this] { _discovering = false; })));
    return out;
}

// Byte 4 is the action, byte 5 the device index and bytes 6 to 11 the address of the device to
// pair. A successful run goes from the opening status through passkey and key presses to
// connection and final status.
std::vector<HidppModel::Output> Receiver::pairingControl(const std::vector<uint8_t> &request)
{
    const uint8_t action = request[4];
    if (action == 0x03)
        return unpair(request, request[5]);
    if (action != 0x01 && action != 0x02)
        return {{error(request, InvalidValue)}};
    std::vector<Output> ack = {{shortReport(0xFF, LongRegisterWrite, {PairingControlRegister})}};
    if (action == 0x02) {
        cancel(Phase::Pairing);
        _pairing = false;
        return ack;
    }
    // The size of the list stands for not found. If two devices share an address, the later one
    // wins.
    std::size_t found = _config.waiting.size();
    for (std::size_t i = 0; i < _config.waiting.size(); ++i)
        if (std::equal(_config.waiting[i].address.begin(), _config.waiting[i].address.end(), request.begin() + 6))
            found = i;
    if (found == _config.waiting.size())
        return {{error(request, InvalidValue)}};
    const Waiting &w = _config.waiting[found];
    // Byte 5 counts from 1, so 3 asks for slot 2; 0 means no preference and must not be
    // decremented.
    const std::optional<unsigned> s =
        slotFor(w, request[5] >= 1 ? std::optional<unsigned>(request[5] - 1u) : std::nullopt);
    if (!s)
        return {{error(request, TooManyDevices)}};
    // This comes after the checks, so a refused request leaves a pairing in progress as it was.
    cancel(Phase::Pairing);
    _pairing = true;
    std::vector<Output> out = std::move(ack);
    out.push_back(note(longStatus(0x00, 0x00, 0)));
    // The delay is used as a step: with 50 ms the passkey comes at 50, the key presses at 100 and
    // the outcome at 150 ms.
    const milliseconds step = w.delay;
    const uint64_t passkeyTag = schedule(Phase::Pairing, step, [] {});
    std::vector<uint8_t> passkey = longReport(Passkey);
    std::copy_n(w.passkey.begin(), std::min<std::size_t>(6, w.passkey.size()), passkey.begin() + 4);
    out.push_back(note(std::move(passkey), step, passkeyTag));
    // The user enters it: six digits and Enter, or ten clicks and both buttons.
    const unsigned keys = w.typed ? 7 : 11;
    // One report begins the entry and one ends it, so a typed passkey makes 9 reports and a
    // clicked one 13.
    out.push_back(note(shortReport(0xFF, KeyPress, {0x00}), 2 * step, passkeyTag));
    for (unsigned k = 0; k < keys; ++k)
        out.push_back(note(shortReport(0xFF, KeyPress, {0x01}), 2 * step, passkeyTag));
    out.push_back(note(shortReport(0xFF, KeyPress, {0x04}), 2 * step, passkeyTag));
    // After a failure the device stays in the waiting list, so it can be tried again.
    if (!w.succeeds) {
        out.push_back(note(longStatus(0x02, Failed, 0), 3 * step,
                           schedule(Phase::Pairing, 3 * step, [this] { _pairing = false; })));
        return out;
    }
    const uint64_t tag = schedule(Phase::Pairing, 3 * step, [this, found, s] {
        _pairing = false;
        pair(found, *s);
    });
    out.push_back(note(shortReport(uint8_t(*s + 1), DeviceConnection,
                                   {WirelessProtocol, uint8_t(w.pairing.deviceType & 0x0F),
                                    uint8_t(w.pairing.wirelessProductID), uint8_t(w.pairing.wirelessProductID >> 8)}),
                       3 * step, tag));
    // The final status comes after the connection report and names the new device index in byte
    // 11.
    out.push_back(note(longStatus(0x02, 0x00, uint8_t(*s + 1)), 3 * step, tag));
    return out;
}

// A slot of 0 means that no device index is reported.
std::vector<uint8_t> Receiver::longStatus(uint8_t state, uint8_t error, uint8_t slot)
{
    std::vector<uint8_t> r = longReport(PairingStatus);
    r[3] = state;
    r[4] = error;
    r[11] = slot;
    return r;
}

} // namespace sim

/*
 * Pairs a new device with a receiver, unpairs one, and cancels a pairing that is running. A
 * pairing enters a process-wide registry, takes a write session on the receiver, notes what is
 * paired already, and then works through either the older pairing lock or the newer discovery.
 * Notifications reach it through a queue that fills while it reads the link, and each stage goes
 * to the caller's step handler, which can stop it. A cancel sets a flag in the registry and needs
 * no session, so another thread can make it while the pairing holds the receiver.
 */
#include "native/ReceiverPairing.h"

#include "hidpp/Device.h"
#include "hidpp/SimpleDispatcher.h"
#include "hidpp10/Device.h"
#include "hidpp10/Error.h"
#include "hidpp10/IReceiver.h"
#include "hidpp10/RegisterAddress.h"
#include "hidpp10/SubID.h"
#include "hidpp10/WirelessNotifications.h"
#include "misc/Log.h"
#include "native/DeviceBusy.h"
#include "native/DeviceFailures.h"
#include "native/DeviceSession.h"
#include "native/FailureReason.h"
#include "native/Util.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <optional>

namespace TavloNative {

namespace {

using Clock = std::chrono::steady_clock;
using HIDPP::Report;
using HIDPP10::Error;

constexpr int RegisterTimeout = 2000;
// How often a wait looks at the cancel flag.
constexpr int WaitSlice = 100;
// The receiver times the lock out itself; the host waits this much longer
// before it closes the lock on its own.
constexpr auto Grace = std::chrono::seconds(3);
// How long an unpairing waits for the notification that the device left.
constexpr int UnpairNotificationTimeout = 2000;

// PairingLock and PairingControl take the action in their first byte; Discovery takes it in its
// second, after the number of seconds.
constexpr uint8_t ActionOpen = 0x01;
constexpr uint8_t ActionClose = 0x02;
constexpr uint8_t ActionUnpair = 0x03;
constexpr uint8_t Unpaired = 0x02;
constexpr uint8_t KeyboardKind = 0x01;

// Carries an exception of the step handler past the handlers for device
// failures, so that it reaches the caller as it was thrown.
struct CallbackFailure
{
    std::exception_ptr exception;
};

// The receivers with a pairing running, each with its cancel flag.
class Running
{
public:
    // One registry for the whole process, so that cancel() and unpair() find a pairing that
    // another thread started.
    static Running &instance()
    {
        static Running running;
        return running;
    }

    // Registers a pairing and hands out its flag. The lookup and the insertion share one lock, so
    // of two callers with the same key just one gets through and the other meets DeviceBusy.
    std::shared_ptr<std::atomic<bool>> begin(const std::string &key, const std::string &path)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_flags.count(key))
            throw DeviceBusy("a pairing is already in progress on " + path);
        auto flag = std::make_shared<std::atomic<bool>>(false);
        _flags[key] = flag;
        return flag;
    }

    void end(const std::string &key)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _flags.erase(key);
    }

    bool running(const std::string &key)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _flags.count(key) != 0;
    }

    // Sets the flag and returns at once, without waiting for the pairing to end. False means that
    // no pairing is registered under this key.
    bool cancel(const std::string &key)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        auto it = _flags.find(key);
        if (it == _flags.end())
            return false;
        *it->second = true;
        return true;
    }

private:
    // Guards the map alone. The flags are atomic because the pairing polls its own without taking
    // this lock.
    std::mutex _mutex;
    std::map<std::string, std::shared_ptr<std::atomic<bool>>> _flags;
};

// A pairing in the registry for as long as it lives.
class RunningPairing
{
public:
    // The key member is declared before the flag, so it is ready when begin() reads it. If begin()
    // throws, the destructor does not run, and the entry of the pairing already in progress stays
    // in place.
    RunningPairing(std::string key, const std::string &path)
        : _key(std::move(key)), _cancelled(Running::instance().begin(_key, path))
    {
    }
    ~RunningPairing() { Running::instance().end(_key); }
    RunningPairing(const RunningPairing &) = delete;
    RunningPairing &operator=(const RunningPairing &) = delete;

    bool cancelled() const { return *_cancelled; }

private:
    std::string _key;
    std::shared_ptr<std::atomic<bool>> _cancelled;
};

// The pairing notifications of the receiver, kept by event handlers (which
// run on the thread that reads: this one) until the pairing takes them.
class Inbox
{
public:
    explicit Inbox(HIDPP::SimpleDispatcher &link) : _link(link)
    {
        using namespace HIDPP10;
        // The receiver's own pairing notifications carry the direct index, while a connection
        // notification carries the index of the device it is about, hence one handler for each
        // paired index.
        for (uint8_t subID : {PairingLockStatus, PairingPasskey, PairingKeyPress, DeviceDiscovered,
                              DiscoveryStatus, PairingStatus})
            listen(HIDPP::DeviceIndex::Direct, subID);
        for (unsigned index = HIDPP::FirstPairedIndex; index <= HIDPP::LastPairedIndex; ++index)
            listen(static_cast<HIDPP::DeviceIndex>(index), DeviceConnection);
    }
    ~Inbox()
    {
        // The handlers capture this object, so they have to leave the link before the queue is
        // destroyed.
        for (auto it : _handlers)
            _link.removeEventHandler(it);
    }
    Inbox(const Inbox &) = delete;
    Inbox &operator=(const Inbox &) = delete;

    // The next notification, reading the receiver meanwhile; none once the
    // deadline has passed or the pairing is cancelled.
    std::optional<Report> next(Clock::time_point deadline, const RunningPairing &running)
    {
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(_mutex);
                // Queued reports go out before the deadline and the cancel flag are looked at, so
                // a result that has arrived already is still handled.
                if (!_reports.empty()) {
                    Report r = _reports.front();
                    _reports.pop_front();
                    return r;
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (running.cancelled() || left.count() <= 0)
                return std::nullopt;
            try {
                // Short reads keep a cancel from waiting for the whole deadline. With 30000 ms
                // left this reads for 100 ms, with 40 ms left for 40; a read that times out just
                // starts the next round.
                _link.readReport(int(std::min<long long>(left.count(), WaitSlice)));
            }
            catch (const HIDPP::Dispatcher::TimeoutError &) {
            }
        }
    }

private:
    void listen(HIDPP::DeviceIndex index, uint8_t subID)
    {
        _handlers.push_back(_link.addEventHandler(index, subID, [this](const Report &report) {
            // The receiver's other report carries the same notifications
            // again: only the HID++ reports count.
            if (report.type() == Report::Short || report.type() == Report::Long) {
                std::lock_guard<std::mutex> lock(_mutex);
                _reports.push_back(report);
            }
            return true;
        }));
    }

    HIDPP::SimpleDispatcher &_link;
    std::vector<HIDPP::Dispatcher::listener_iterator> _handlers;
    std::mutex _mutex;
    std::deque<Report> _reports;
};

// The words for a failure, used both for the Failed step and for LastFailure. The code appears in
// them only for the reasons that go through coded().
std::string failureText(PairingFailure reason, uint8_t code)
{
    auto coded = [code](const char *meaning) {
        char text[80];
        std::snprintf(text, sizeof text, "the receiver reported error 0x%02X: %s", code, meaning);
        return std::string(text);
    };
    switch (reason) {
    case PairingFailure::Timeout:
        return "no device was paired in time";
    case PairingFailure::NotSupported:
        return "the receiver does not support pairing this way";
    case PairingFailure::TooManyDevices:
        return "the receiver has no free slot (too many devices)";
    case PairingFailure::SequenceTimeout:
        return "the device stopped answering while it was paired (sequence timeout)";
    case PairingFailure::DeviceTimeout:
        return coded("device timeout");
    case PairingFailure::DeviceFailed:
        return coded("failed");
    case PairingFailure::Cancelled:
        return "the pairing was cancelled";
    case PairingFailure::Other:
        // Code 0 means that the receiver gave no error, for instance when the lock closed without
        // one and no new device had connected.
        return code ? coded("unknown reason") : "the pairing ended without a new device";
    default:
        return "";
    }
}

// The older lock's reasons for closing (0x4A byte 4).
PairingFailure lockFailure(uint8_t reason)
{
    switch (reason) {
    case 0x01: return PairingFailure::Timeout;
    case 0x02: return PairingFailure::NotSupported;
    case 0x03: return PairingFailure::TooManyDevices;
    case 0x06: return PairingFailure::SequenceTimeout;
    default: return PairingFailure::Other;
    }
}

// The newer layout's errors (0x53 and 0x54 byte 4).
PairingFailure discoveryFailure(uint8_t error)
{
    switch (error) {
    case 0x01: return PairingFailure::DeviceTimeout;
    case 0x02: return PairingFailure::DeviceFailed;
    default: return PairingFailure::Other;
    }
}

// The passkey as clicks: its number in ten binary digits, most significant
// first, 1 a right click and 0 a left one.
std::string clicksOf(const std::string &digits)
{
    // For "000123" the value is 123, in ten bits 0001111011, which gives "lllrrrrlrr". Above 1023
    // only the low ten bits count. The digits must be checked beforehand, as nothing here rejects
    // other characters.
    unsigned value = 0;
    for (char c : digits)
        value = value * 10 + unsigned(c - '0');
    std::string clicks;
    for (int bit = 9; bit >= 0; --bit)
        clicks += (value >> bit) & 1 ? 'r' : 'l';
    return clicks;
}

HostString host(const std::string &text)
{
    return Util::stoss(text, Util::Utf8);
}

std::string addressText(const uint8_t *bytes)
{
    // Six pairs of hex digits and five colons make 17 characters, plus the terminating zero.
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", bytes[0], bytes[1], bytes[2], bytes[3],
                  bytes[4], bytes[5]);
    return text;
}

// One pairing on a held receiver.
class Pairing
{
public:
    // The deadline starts here, so the time learn() takes counts against it. With 30 seconds it
    // lies 33 seconds ahead, which lets the receiver's own timeout arrive first and give its
    // reason. The queue listens from here on too, before the lock or discovery is opened.
    Pairing(HIDPP::SimpleDispatcher &link, HIDPP10::Device &receiver, const RunningPairing &running,
            const PairingStepHandler &handler, unsigned seconds)
        : _link(link), _receiver(receiver), _running(running), _handler(handler), _seconds(uint8_t(seconds)),
          _deadline(Clock::now() + std::chrono::seconds(seconds) + Grace), _inbox(link)
    {
    }

    // Leaves the receiver as it was found, whatever ended the pairing.
    ~Pairing()
    {
        // Each flag stands for something still open on the receiver. The three are undone
        // separately, so that a failure in one does not keep the others from being tried.
        if (_pairing)
            quietly("cancel the pairing", [&] {
                std::vector<uint8_t> params(16, 0);
                params[0] = ActionClose;
                _receiver.writeRegister(HIDPP10::PairingControl, params, nullptr, RegisterTimeout);
            });
        if (_discovering)
            quietly("stop discovery", [&] { stopDiscovery(); });
        if (_lock_open)
            quietly("close the pairing lock", [&] {
                _receiver.writeRegister(HIDPP10::PairingLock, {ActionClose, 0, 0}, nullptr, RegisterTimeout);
            });
    }

    // The paired indexes and the product id of each, before pairing: a
    // connection notification for any other is a new device.
    void learn(HIDPP10::IReceiver &query)
    {
        for (unsigned index = HIDPP::FirstPairedIndex; index <= HIDPP::LastPairedIndex; ++index) {
            try {
                HIDPP10::IReceiver::PairedIdentity identity = query.readPairedIdentity(index - 1);
                // An index that cannot be read gets no entry, which is how lock() and freeIndex()
                // recognise it as free.
                _before[uint8_t(index)] = identity.wirelessProductID;
                // Stays unset when no index could be read; run() then finds out by trying the
                // lock.
                _layout = identity.layout;
            }
            catch (const Error &) {
                // Nothing paired there.
            }
        }
    }

    // Goes straight to discovery when the paired devices showed the Index layout. Otherwise it
    // tries the lock first, and an empty answer from lock(), meaning no such register, leads on to
    // discovery. A lock that was opened but failed answers false and does not fall through.
    bool run(uint8_t *index)
    {
        if (_layout != HIDPP10::IReceiver::Layout::Index) {
            std::optional<bool> paired = lock(index);
            if (paired)
                return *paired;
        }
        return discover(index);
    }

private:
    // Used by the destructor, which may run while another exception is unwinding: a std::exception
    // that escaped from there would end the process.
    template <typename F>
    void quietly(const char *what, F &&f)
    {
        try {
            f();
        }
        catch (const std::exception &e) {
            Log::debug("hid") << "Could not " << what << ": " << e.what() << std::endl;
        }
    }

    // Hands a step to the caller and returns whether to go on. Without a handler the pairing
    // always goes on.
    bool step(const PairingStep &s)
    {
        try {
            return _handler ? _handler(s) : true;
        }
        catch (...) {
            throw CallbackFailure{std::current_exception()};
        }
    }

    // Ends a pairing without a device: records the reason for LastFailure, then reports the Failed
    // step. It returns false so that callers can return its result directly. The handler's answer
    // no longer matters here, and the receiver is cleaned up afterwards, by the destructor.
    bool fail(PairingFailure reason, uint8_t code = 0)
    {
        PairingStep s;
        s.Kind = PairingStepKind::Failed;
        s.Reason = reason;
        s.ReasonCode = code;
        const std::string text = failureText(reason, code);
        s.Text = host(text);
        using Kind = FailureReason::Kind;
        // A cancel counts as Refused and a timeout as Timeout; the other reasons come from the
        // receiver or the device and count as DeviceError.
        LastFailure::set(reason == PairingFailure::Timeout     ? Kind::Timeout
                         : reason == PairingFailure::Cancelled ? Kind::Refused
                                                               : Kind::DeviceError,
                         text);
        step(s);
        return false;
    }

    // Ends the wait for the next notification: a cancel or the deadline.
    bool ended(const std::optional<Report> &r, bool *result)
    {
        // After a false answer the report is present, so the callers may dereference it.
        if (r)
            return false;
        *result = fail(_running.cancelled() ? PairingFailure::Cancelled : PairingFailure::Timeout);
        // True tells the caller to return *result, which is false by then; it does not mean
        // success.
        return true;
    }

    bool paired(uint8_t index, uint8_t kind, uint16_t wpid, const std::string &name, uint8_t *out)
    {
        PairingStep s;
        s.Kind = PairingStepKind::Paired;
        s.Index = index;
        s.DeviceKind = kind;
        s.WirelessProductId = wpid;
        s.Name = name.empty() ? HostString() : host(name);
        // Stored before the handler runs, so the caller has the index even when the handler
        // throws. The handler's answer is ignored, since the device is paired already.
        if (out)
            *out = index;
        step(s);
        return true;
    }

    bool open()
    {
        PairingStep s;
        s.Kind = PairingStepKind::Open;
        return step(s);
    }

    // The older layout's pairing lock; none when the receiver has no lock
    // register (a newer receiver).
    std::optional<bool> lock(uint8_t *index)
    {
        try {
            _receiver.writeRegister(HIDPP10::PairingLock, {ActionOpen, 0, _seconds}, nullptr, RegisterTimeout);
        }
        catch (const Error &e) {
            // These two errors mean that the register does not exist. The empty result differs
            // from false: it sends run() on to discovery instead of ending the pairing.
            if (e.errorCode() == Error::InvalidAddress || e.errorCode() == Error::InvalidSubID)
                return std::nullopt;
            if (e.errorCode() == Error::TooManyDevices)
                return fail(PairingFailure::TooManyDevices, e.errorCode());
            throw;
        }
        // Set before the handler runs, so that the destructor closes the lock if the handler
        // cancels or throws.
        _lock_open = true;
        if (!open())
            return fail(PairingFailure::Cancelled);
        // The connection notification of a new device (a listing made by
        // the handler makes the receiver send those of the others again).
        std::optional<HIDPP10::IReceiver::Connection> found;
        bool result = false;
        for (;;) {
            std::optional<Report> r = _inbox.next(_deadline, _running);
            if (ended(r, &result))
                return result;
            const uint8_t *b = r->data();
            if (r->subID() == HIDPP10::DeviceConnection) {
                const auto c = HIDPP10::IReceiver::Connection::of(*r);
                auto before = _before.find(c.index);
                // New means an index that had no device, or one whose product id has changed. If
                // index 2 held 0x1111 before, a notification for 2 with 0x1111 is passed over, and
                // one with 0x2222 is the new device.
                if (before == _before.end() || before->second != c.wirelessProductID)
                    found = c;
                // Finding the device does not end the wait: the result is settled when the lock
                // closes.
                continue;
            }
            // Bit 0 of byte 3 is set while the lock is open, so the notification of its opening is
            // passed over too.
            if (r->subID() != HIDPP10::PairingLockStatus || (b[3] & 0x01))
                continue;
            // The receiver has closed the lock itself, which leaves the destructor nothing to
            // close.
            _lock_open = false;
            // A device that has connected counts as success whatever reason the closing carries;
            // the reason in byte 4 matters only without one.
            if (!found)
                return fail(b[4] ? lockFailure(b[4]) : PairingFailure::Other, b[4]);
            const std::string name = nameOf(found->index);
            PairingStep s;
            s.Kind = PairingStepKind::DeviceFound;
            s.DeviceKind = found->kind;
            s.WirelessProductId = found->wirelessProductID;
            s.Name = name.empty() ? HostString() : host(name);
            // On this path the receiver has paired the device by the time it is reported, so a
            // false answer can no longer cancel anything and is ignored.
            step(s);
            return paired(found->index, found->kind, found->wirelessProductID, name, index);
        }
    }

    std::string nameOf(uint8_t index)
    {
        // The name is a courtesy: failing to read it must not turn a finished pairing into a
        // failure. An empty result becomes an absent name in the steps.
        try {
            HIDPP10::IReceiver query(&_receiver);
            // The query counts from 0 while device indexes start at 1, so index 1 is read as 0.
            return query.readPairedIdentity(index - 1u).name;
        }
        catch (const std::exception &e) {
            Log::debug("hid") << "Name of the device paired at " << unsigned(index) << " not read: " << e.what()
                              << std::endl;
            return "";
        }
    }

    void stopDiscovery()
    {
        // Cleared before the write: if the write throws, the destructor does not send the same
        // request again.
        _discovering = false;
        _receiver.writeRegister(HIDPP10::Discovery, {0, ActionClose, 0}, nullptr, RegisterTimeout);
    }

    // One discovered device, put together from two reports: part 0 brings the kind, product id,
    // address and authentication, part 1 the name. It is usable once both flags are set.
    struct Found
    {
        bool part0 = false, part1 = false;
        uint8_t kind = 0;
        uint16_t wpid = 0;
        uint8_t address[6] = {};
        uint8_t authentication = 0;
        std::string name;
    };

    // The newer layout: discovery, then pairing the first device found.
    bool discover(uint8_t *index)
    {
        try {
            _receiver.writeRegister(HIDPP10::Discovery, {_seconds, ActionOpen, 0}, nullptr, RegisterTimeout);
        }
        catch (const Error &e) {
            // Here a missing register means that neither way of pairing exists, as the lock was
            // either tried before or ruled out by the layout.
            if (e.errorCode() == Error::InvalidAddress || e.errorCode() == Error::InvalidSubID)
                return fail(PairingFailure::NotSupported, e.errorCode());
            throw;
        }
        _discovering = true;
        if (!open())
            return fail(PairingFailure::Cancelled);
        // Reports of several devices may come interleaved, so the halves are gathered by the
        // number in bytes 3 and 4, low byte first: 0x34, 0x12 gives 0x1234.
        std::map<uint16_t, Found> parts;
        std::optional<Found> device;
        uint8_t slot = 0;
        bool result = false;
        for (;;) {
            std::optional<Report> r = _inbox.next(_deadline, _running);
            if (ended(r, &result))
                return result;
            const uint8_t *b = r->data();
            switch (r->subID()) {
            case HIDPP10::DiscoveryStatus:
                if (b[3] == 0x00)
                    break;
                _discovering = false;
                // In this notification code 1 is the end of the discovery time, whereas
                // discoveryFailure() reads the same code as a device timeout. Once a device is
                // chosen, the end of discovery is expected and changes nothing.
                if (!device)
                    return fail(b[4] == 0x01 ? PairingFailure::Timeout : discoveryFailure(b[4]), b[4]);
                break;
            case HIDPP10::DeviceDiscovered: {
                // The first complete device wins and later ones are ignored. Requiring a long
                // report, 20 bytes, keeps the reads up to byte 18 inside the data.
                if (device || r->type() != Report::Long)
                    break;
                Found &f = parts[uint16_t(b[3] | b[4] << 8)];
                if (b[5] == 0) {
                    f.part0 = true;
                    f.kind = b[7] & 0x0F;
                    f.wpid = uint16_t(b[8] | b[9] << 8);
                    std::copy(b + 10, b + 16, f.address);
                    f.authentication = b[18];
                }
                else if (b[5] == 1) {
                    f.part1 = true;
                    // The stated length is held to what the report contains: 20 bytes leave 13 for
                    // the name, so a stated 16 is cut to 13.
                    const std::size_t length = std::min<std::size_t>(b[6], r->size() - 7);
                    f.name.assign(reinterpret_cast<const char *>(b + 7), length);
                }
                if (!f.part0 || !f.part1)
                    break;
                // Set before discovery is stopped, so that the status notification the stop may
                // bring is not taken for a failure.
                device = f;
                PairingStep s;
                s.Kind = PairingStepKind::DeviceFound;
                s.DeviceKind = f.kind;
                s.WirelessProductId = f.wpid;
                s.Name = host(f.name);
                s.Address = host(addressText(f.address));
                if (!step(s))
                    return fail(PairingFailure::Cancelled);
                // The handler has accepted the device, so discovery ends before the pairing
                // request goes out.
                stopDiscovery();
                slot = freeIndex();
                std::vector<uint8_t> params(16, 0);
                // The request holds the action, the index, six address bytes from position 2 and
                // the authentication byte at 8, the last two as the device announced them.
                params[0] = ActionOpen;
                params[1] = slot;
                std::copy(f.address, f.address + 6, params.begin() + 2);
                params[8] = f.authentication;
                params[9] = f.kind == KeyboardKind ? 20 : 10;
                try {
                    _receiver.writeRegister(HIDPP10::PairingControl, params, nullptr, RegisterTimeout);
                }
                catch (const Error &e) {
                    if (e.errorCode() == Error::TooManyDevices)
                        return fail(PairingFailure::TooManyDevices, e.errorCode());
                    throw;
                }
                // Set only once the receiver has accepted the request. From here until a final
                // status the destructor cancels the pairing.
                _pairing = true;
                break;
            }
            case HIDPP10::PairingPasskey: {
                // The six digits occupy bytes 4 to 9, so a report of fewer than 10 bytes cannot
                // hold them.
                if (!device || r->size() < 10)
                    break;
                PairingStep s;
                s.Kind = PairingStepKind::Passkey;
                const std::string digits(reinterpret_cast<const char *>(b + 4), 6);
                // Text that is not all digits is dropped without a step, because clicksOf() would
                // compute a meaningless number from it.
                if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
                    break;
                s.Passkey = host(digits);
                // Bit 0 of the authentication byte from discovery decides: set, the digits are
                // typed; clear, they are turned into clicks.
                s.Entry = device->authentication & 0x01 ? PasskeyEntry::Typed : PasskeyEntry::Clicked;
                if (s.Entry == PasskeyEntry::Clicked)
                    s.Clicks = host(clicksOf(digits));
                if (!step(s))
                    return fail(PairingFailure::Cancelled);
                break;
            }
            case HIDPP10::PairingStatus:
                if (!device)
                    break;
                // An error is looked at before the stage in byte 3, so a report that carries both
                // counts as a failure.
                if (b[4] != 0x00) {
                    _pairing = false;
                    return fail(discoveryFailure(b[4]), b[4]);
                }
                if (b[3] == 0x02) {
                    _pairing = false;
                    // The index the receiver names takes precedence. A report too short to hold
                    // byte 11, or a 0 there, falls back to the index that was asked for.
                    const uint8_t at = r->size() > 11 && b[11] ? b[11] : slot;
                    return paired(at, device->kind, device->wpid, device->name, index);
                }
                break;
            default:
                break;
            }
        }
    }

    // The first index without a device, where a newer receiver is asked to
    // pair; it answers "too many devices" when it has none.
    uint8_t freeIndex() const
    {
        // Goes by what learn() saw: with devices at 1, 2 and 4 it gives 3. When all are taken it
        // gives the first index and leaves the refusal to the receiver.
        for (unsigned index = HIDPP::FirstPairedIndex; index <= HIDPP::LastPairedIndex; ++index)
            if (!_before.count(uint8_t(index)))
                return uint8_t(index);
        return HIDPP::FirstPairedIndex;
    }

    HIDPP::SimpleDispatcher &_link;
    HIDPP10::Device &_receiver;
    const RunningPairing &_running;
    const PairingStepHandler &_handler;
    uint8_t _seconds;
    Clock::time_point _deadline;
    std::map<uint8_t, uint16_t> _before;
    // The layout of the last paired device that could be read.
    std::optional<HIDPP10::IReceiver::Layout> _layout;
    bool _lock_open = false;
    bool _discovering = false;
    bool _pairing = false;
    // Declared last, so it is destroyed first, while the link it unregisters from is still there;
    // during the destructor's own writes it is still listening.
    Inbox _inbox;
};

// The receiver at 0xFF of a held path; null (with the reason set) when the
// path is no receiver.
std::unique_ptr<HIDPP10::Device> receiverOf(DeviceSession &session)
{
    HIDPP::Device probe(&session.link(), HIDPP::DeviceIndex::Direct);
    // Only a device that answers with protocol version 1.0 at the direct index is taken for a
    // receiver.
    if (probe.protocolVersion() != std::make_tuple(1u, 0u)) {
        LastFailure::set(FailureReason::Kind::Refused, session.path() + " is no receiver");
        return nullptr;
    }
    return std::make_unique<HIDPP10::Device>(std::move(probe));
}

} // namespace

bool ReceiverPairing::pair(const std::string &path, unsigned seconds, const PairingStepHandler &handler,
                           uint8_t *index)
{
    // The receiver takes the time in a single byte, so a larger number would be cut: 256 would
    // become 0.
    if (seconds < 1 || seconds > 255) {
        LastFailure::set(FailureReason::Kind::Refused,
                         "the timeout is " + std::to_string(seconds) + " s, not 1 to 255");
        return false;
    }
    // A pairing holds the receiver for as long as a person takes: not from
    // inside another operation of this thread, whose device it would hold
    // up meanwhile.
    if (DeviceSession::heldByThisThread()) {
        LastFailure::set(FailureReason::Kind::Busy,
                         "a pairing cannot start inside another operation of this thread");
        return false;
    }
    // Declared outside the session's scope, so the registry entry outlasts the session: the path
    // counts as busy until the receiver has been cleaned up and let go.
    std::optional<RunningPairing> running;
    try {
        // Before the session: a second pairing fails at once instead of waiting.
        running.emplace(DeviceSession::canonicalPath(path), path);
    }
    catch (const DeviceBusy &e) {
        LastFailure::set(FailureReason::Kind::Busy, e.what());
        return false;
    }
    try {
        return unlessDeviceFails(false, [&] {
            DeviceSession session(path, HIDPP::DeviceIndex::Direct, DeviceSession::Access::Write);
            std::unique_ptr<HIDPP10::Device> receiver = receiverOf(session);
            if (!receiver)
                return false;
            // The order matters: notifications are on before the queue exists, and on the way out
            // the pairing's clean-up writes run before the notifications, the receiver and the
            // session go.
            HIDPP10::WirelessNotifications notifications(receiver.get(), RegisterTimeout);
            Pairing pairing(session.link(), *receiver, *running, handler, seconds);
            HIDPP10::IReceiver query(receiver.get(), true);
            pairing.learn(query);
            return pairing.run(index);
        });
    }
    catch (const CallbackFailure &failure) {
        // By now the pairing and its session have been unwound, so the caller gets its own
        // exception with the receiver already released.
        std::rethrow_exception(failure.exception);
    }
}

bool ReceiverPairing::unpair(const std::string &path, uint8_t index)
{
    if (index < HIDPP::FirstPairedIndex || index > HIDPP::LastPairedIndex) {
        LastFailure::set(FailureReason::Kind::Refused,
                         "index " + std::to_string(index) + " is outside the paired range " +
                             std::to_string(HIDPP::FirstPairedIndex) + "-" + std::to_string(HIDPP::LastPairedIndex));
        return false;
    }
    // Looked up before the session is asked for, so the call answers at once instead of waiting
    // for a receiver that a person may keep busy for minutes.
    if (Running::instance().running(DeviceSession::canonicalPath(path))) {
        LastFailure::set(FailureReason::Kind::Busy, "a pairing is in progress on " + path);
        return false;
    }
    return unlessDeviceFails(false, [&] {
        DeviceSession session(path, HIDPP::DeviceIndex::Direct, DeviceSession::Access::Write);
        std::unique_ptr<HIDPP10::Device> receiver = receiverOf(session);
        if (!receiver)
            return false;
        HIDPP10::IReceiver query(receiver.get(), true);
        HIDPP10::IReceiver::PairedIdentity identity;
        try {
            // This read rejects an empty index, and its layout tells below which register does the
            // unpairing.
            identity = query.readPairedIdentity(index - 1u);
        }
        catch (const Error &) {
            LastFailure::set(FailureReason::Kind::Refused, "no device is paired at index " + std::to_string(index));
            return false;
        }
        // Registered before the request is written, as the notification could otherwise arrive
        // before anyone waits for it.
        auto left = session.link().expectNotification(static_cast<HIDPP::DeviceIndex>(index),
                                                      HIDPP10::DeviceDisconnection);
        try {
            if (identity.layout == HIDPP10::IReceiver::Layout::Slot) {
                receiver->writeRegister(HIDPP10::PairingLock, {ActionUnpair, index, 0}, nullptr, RegisterTimeout);
            }
            else {
                std::vector<uint8_t> params(16, 0);
                params[0] = ActionUnpair;
                params[1] = index;
                receiver->writeRegister(HIDPP10::PairingControl, params, nullptr, RegisterTimeout);
            }
        }
        catch (const Error &e) {
            LastFailure::set(FailureReason::Kind::DeviceError,
                             "the receiver cannot unpair index " + std::to_string(index) + ": " + e.what());
            return false;
        }
        try {
            // The device leaves with 0x40, byte 3 = 02; the unpairing is
            // done without it too.
            Report r = left->wait(UnpairNotificationTimeout);
            if (r.data()[3] != Unpaired)
                Log::debug("hid") << "Unexpected link notification after unpairing" << std::endl;
        }
        catch (const HIDPP::Dispatcher::TimeoutError &) {
        }
        return true;
    });
}

bool ReceiverPairing::cancel(const std::string &path)
{
    // True says that the request was noted, not that the pairing has failed: it may still succeed
    // if its last notification is queued already.
    return Running::instance().cancel(DeviceSession::canonicalPath(path));
}

} // namespace TavloNative

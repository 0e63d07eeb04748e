/*
 * Reads a receiver's pairing register and collects the connection notifications it sends on
 * request. Each pairing read goes through read(), which vouches for the length and type of the
 * answer before the callers pick fields out by byte position. readPairedIdentity() copes with two
 * register layouts, one by slot and one by device index, and can remember which one the receiver
 * answered. queryConnections() sets up a recorder, triggers the notifications with a register
 * write and waits for as many devices as are paired; readConnections() keeps the outcome, from
 * which reportedConnection() answers.
 */
#include "hidpp10/IReceiver.h"

#include "hidpp/Device.h"
#include "hidpp/Dispatcher.h"
#include "hidpp10/Device.h"
#include "hidpp10/Error.h"
#include "hidpp10/RegisterAddress.h"
#include "hidpp10/SubID.h"
#include "hidpp10/WirelessNotifications.h"
#include "misc/Log.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>
#include <stdexcept>

namespace HIDPP10 {

namespace {

// read() guarantees this many bytes, and the name limits below follow from it: 14 bytes from byte
// 2, or 13 from byte 3, both end at 16.
constexpr std::size_t AnswerSize = 16;
constexpr std::size_t MaxNameLength = 14;
// The first piece of a name in the newer layout: bytes 3 to 15.
constexpr std::size_t MaxIndexedNamePiece = 13;
constexpr uint8_t FirstNamePiece = 0x01;

uint32_t readBE32(const HIDPP::Parameters &r, std::size_t at)
{
    // Most significant byte first: 12 34 56 78 in hex gives 0x12345678. Each byte is widened
    // before the shift, as a byte of 0x80 or more shifted by 24 would not fit a signed int. The
    // caller keeps at + 3 within the answer.
    return uint32_t(r[at]) << 24 | uint32_t(r[at + 1]) << 16 | uint32_t(r[at + 2]) << 8 |
           uint32_t(r[at + 3]);
}

constexpr std::size_t ShortRegister = 3;
// A flag in the same byte as the device kind; when it is set, the device is paired but has no
// link.
constexpr uint8_t LinkNotEstablished = 0x40;
using HIDPP::FirstPairedIndex;
using HIDPP::LastPairedIndex;

// Keeps every device-connection notification while it lives, whichever wait
// reads it. Its storage is fixed: recording allocates nothing.
class ConnectionRecorder
{
public:
    explicit ConnectionRecorder(HIDPP::Dispatcher *dispatcher)
        : _dispatcher(dispatcher),
          _handler(dispatcher->addEventHandlerFromAny(DeviceConnection,
                                                      [this](const HIDPP::Report &report) {
                                                          record(report);
                                                          return true;
                                                      }))
    {
    }
    // The registered handler holds this object's address, so the object must stay where it was
    // made.
    ConnectionRecorder(const ConnectionRecorder &) = delete;
    ConnectionRecorder &operator=(const ConnectionRecorder &) = delete;
    // Unregisters before the members are destroyed, since the handler writes to them.
    ~ConnectionRecorder() { _dispatcher->removeEventHandler(_handler); }

    // Handlers run on the thread that reads the report, which need not be
    // the one asking.
    std::size_t count() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _count;
    }
    // By ascending index.
    std::vector<IReceiver::Connection> connections() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        std::vector<IReceiver::Connection> out;
        out.reserve(_count);
        for (const auto &seen : _seen)
            if (seen)
                out.push_back(*seen);
        return out;
    }

private:
    static constexpr std::size_t Indexes = LastPairedIndex - FirstPairedIndex + 1;

    void record(const HIDPP::Report &report)
    {
        // Only a paired index names a device of the receiver.
        if (!HIDPP::isPairedIndex(report.deviceIndex()))
            return;
        const IReceiver::Connection c = IReceiver::Connection::of(report);
        std::lock_guard<std::mutex> lock(_mutex);
        // The index check above keeps this subtraction within the array.
        auto &seen = _seen[static_cast<uint8_t>(report.deviceIndex()) - FirstPairedIndex];
        // Counts devices, not notifications: two from the same device leave the count at 1, and
        // the later one replaces the earlier. Otherwise a repeat could end the wait before another
        // device has reported.
        if (!seen)
            ++_count;
        seen = c;
    }

    mutable std::mutex _mutex;
    std::array<std::optional<IReceiver::Connection>, Indexes> _seen;
    std::size_t _count = 0;
    // Last, so that the handler is registered once the rest is made.
    HIDPP::Dispatcher *_dispatcher;
    HIDPP::Dispatcher::listener_iterator _handler;
};

} // namespace

IReceiver::IReceiver(Device *device, bool learnLayout) : _device(device), _learn_layout(learnLayout) {}

uint8_t IReceiver::slotType(uint8_t type, unsigned slot)
{
    // Without this check the mask below would turn slot 16 into slot 0 and read the wrong device.
    if (slot > 15)
        throw std::out_of_range("Device index too big");
    // The slot replaces the low four bits: type 0x20 with slot 3 gives 0x23.
    return static_cast<uint8_t>((type & 0xF0) | (slot & 0x0F));
}

uint8_t IReceiver::indexType(uint8_t type, unsigned deviceIndex)
{
    if (deviceIndex < HIDPP::FirstPairedIndex || deviceIndex > HIDPP::LastPairedIndex)
        throw std::out_of_range("Device index out of range");
    // Unlike slotType(), this does not mask the type, so its low bits must be clear for the index
    // to come out right.
    return static_cast<uint8_t>(type | deviceIndex);
}

HIDPP::Parameters IReceiver::read(uint8_t type, uint8_t second)
{
    const HIDPP::Parameters results = _device->getRegister(
        Device::RegisterSize::Long, ReceiverPairingInfo, {type, second, 0x00}, Timeout);
    // readRegister hands back a whole long answer; a shorter one cannot come
    // from a long register read, but the fields below must stay in bounds.
    if (results.size() < AnswerSize)
        throw std::runtime_error("Invalid result length");
    // The answer repeats the type it was asked for; under another type the same bytes would mean
    // other fields.
    if (results[0] != type)
        throw std::runtime_error("Invalid DevicePairingInfo type");
    return results;
}

void IReceiver::getMaxDevices(uint8_t *count)
{
    const auto r = read(ReceiverInfo);
    uint8_t max = r[6];
    // A count outside 1 to MaxSlots is replaced by 1, not cut to the maximum, so callers get at
    // least one slot to look at.
    if (max < 1 || max > MaxSlots)
        max = 1;
    if (count)
        *count = max;
}

void IReceiver::readPairingInfo(unsigned slot, uint8_t *byte1, uint8_t *byte2,
                                uint16_t *wirelessProductID, uint8_t *deviceType)
{
    const auto r = read(slotType(PairingInfo, slot));
    if (byte1)
        *byte1 = r[1];
    if (byte2)
        *byte2 = r[2];
    // High byte first here, while the newer layout sends the low byte first: 40 13 in bytes 3 and
    // 4 gives 0x4013.
    if (wirelessProductID)
        *wirelessProductID = static_cast<uint16_t>(r[3] << 8 | r[4]);
    if (deviceType)
        *deviceType = r[7];
}

void IReceiver::readExtendedPairingInfo(unsigned slot, uint32_t *first, uint32_t *second,
                                        uint8_t *powerSwitchLocation)
{
    const auto r = read(slotType(ExtendedPairingInfo, slot));
    if (first)
        *first = readBE32(r, 1);
    if (second)
        *second = readBE32(r, 5);
    if (powerSwitchLocation)
        *powerSwitchLocation = r[9] & 0x0F;
}

std::string IReceiver::readDeviceName(unsigned slot)
{
    const auto r = read(slotType(PairedDeviceName, slot));
    // The length byte comes from the device; uncapped, a value such as 200 would read past the
    // answer.
    const std::size_t length = std::min<std::size_t>(r[1], MaxNameLength);
    return std::string(r.begin() + 2, r.begin() + 2 + length);
}

void IReceiver::readIndexedPairingInfo(unsigned deviceIndex, uint8_t *kind,
                                       uint16_t *wirelessProductID, uint32_t *serial)
{
    const auto r = read(indexType(IndexedPairingInfo, deviceIndex));
    if (kind)
        *kind = r[1] & 0x0F;
    // Low byte first: 13 in byte 2 and 40 in byte 3 give 0x4013.
    if (wirelessProductID)
        *wirelessProductID = static_cast<uint16_t>(r[3] << 8 | r[2]);
    if (serial)
        *serial = readBE32(r, 4);
}

std::string IReceiver::readIndexedDeviceName(unsigned deviceIndex)
{
    const auto r = read(indexType(IndexedDeviceName, deviceIndex), FirstNamePiece);
    // Only the first piece is asked for, so a longer name is cut to 13 bytes.
    const std::size_t length = std::min<std::size_t>(r[2], MaxIndexedNamePiece);
    return std::string(r.begin() + 3, r.begin() + 3 + length);
}

IReceiver::PairedIdentity IReceiver::readPairedIdentity(unsigned slot)
{
    PairedIdentity identity;
    // Slots count from 0 and device indexes from 1: slot 0 is index 1.
    const unsigned deviceIndex = slot + 1;
    auto readIndexed = [&] {
        identity.layout = Layout::Index;
        readIndexedPairingInfo(deviceIndex, nullptr, &identity.wirelessProductID, nullptr);
        identity.name = readIndexedDeviceName(deviceIndex);
        // Reached only when both reads succeeded, so a refusal does not tie the receiver to this
        // layout.
        if (_learn_layout)
            _layout = Layout::Index;
        return identity;
    };
    // Once a receiver has shown its layout, it is asked in that one only.
    if (_layout == Layout::Index)
        return readIndexed();
    try {
        readPairingInfo(slot, nullptr, nullptr, &identity.wirelessProductID, nullptr);
    }
    catch (const Error &e) {
        // An empty slot of the older layout, or a receiver of the newer one
        // (which answers the older types so): only the newer register can
        // tell. Any other refusal is the receiver's answer as it stands.
        if (_layout == Layout::Slot || e.errorCode() != Error::InvalidValue)
            throw;
        // If this is refused too, its error goes to the caller and the layout stays undecided.
        return readIndexed();
    }
    // The pairing answer alone settles the layout, even if reading the name then fails.
    if (_learn_layout)
        _layout = Layout::Slot;
    identity.name = readDeviceName(slot);
    return identity;
}

std::optional<std::vector<IReceiver::Connection>> IReceiver::readConnections(int bound)
{
    std::optional<std::vector<Connection>> found = queryConnections(bound);
    // Set after a failed query too, so that reportedConnection() does not run into the same wait
    // on each call; only another readConnections() asks again.
    _connections_read = true;
    _connections.reset();
    if (found) {
        // An empty table means the receiver answered and nothing is paired; no table means it gave
        // no usable answer.
        _connections.emplace();
        for (const Connection &c : *found)
            (*_connections)[static_cast<uint8_t>(c.index) - FirstPairedIndex] = c;
    }
    return found;
}

std::optional<IReceiver::Connection> IReceiver::reportedConnection(HIDPP::DeviceIndex index)
{
    if (!_connections_read)
        readConnections();
    // Nothing is returned for a failed query or an index outside the paired range, and likewise
    // below for a device that did not report.
    if (!_connections || !HIDPP::isPairedIndex(index))
        return std::nullopt;
    return (*_connections)[static_cast<uint8_t>(index) - FirstPairedIndex];
}

IReceiver::Connection IReceiver::Connection::of(const HIDPP::Report &notification)
{
    const uint8_t *bytes = notification.data();
    Connection c;
    c.index = notification.deviceIndex();
    c.protocol = notification.address();
    // Byte 4 is the first parameter, after the report id, device index, sub id and address. A
    // value of 0x42 reads as kind 2 without a link.
    c.kind = bytes[4] & 0x0F;
    c.linked = !(bytes[4] & LinkNotEstablished);
    c.wirelessProductID = static_cast<uint16_t>(bytes[5] | bytes[6] << 8);
    return c;
}

std::optional<unsigned> IReceiver::readPairedCount(int timeout)
{
    const HIDPP::Parameters state = _device->getRegister(Device::RegisterSize::Short, ConnectionState, {}, timeout);
    if (state.size() < ShortRegister)
        return std::nullopt;
    return state[1];
}

std::optional<std::vector<IReceiver::Connection>> IReceiver::queryConnections(int bound)
{
    using Clock = std::chrono::steady_clock;
    // Whatever fails in here ends as "not known", which callers can tell from an empty list. Error
    // needs a handler of its own because it derives from std::exception, not std::runtime_error.
    try {
        const std::optional<unsigned> count = readPairedCount(bound);
        if (!count)
            return std::nullopt;
        const std::size_t paired = *count;
        // With nothing paired there is no notification to wait for.
        if (paired == 0)
            return std::vector<Connection>();

        // Notifications may come before the write's answer: the recorder
        // sees them whichever wait reads them.
        HIDPP::Dispatcher *dispatcher = _device->dispatcher();
        // Made before the notifications object and destroyed after it, so it listens for that
        // object's whole life.
        ConnectionRecorder recorder(dispatcher);
        WirelessNotifications notifications(_device, bound);
        // One limit for the write and the wait together: with a bound of 1000 ms, a write that
        // takes 300 leaves 700 for the notifications. The count read above had a limit of its own.
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(bound);
        _device->setRegister(ConnectionState, {0x02, 0x00, 0x00}, bound);
        // Rounded up, so that 0.4 ms left counts as 1 and not as no time at all.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // With the time used up, the result still stands if the devices all reported during the
        // write.
        if (left <= 0 && recorder.count() < paired)
            return std::nullopt;
        // More devices than counted may report, hence "at least". The time left is raised to 0 so
        // that no negative limit is passed on.
        dispatcher->awaitNotifications(
            DeviceConnection, [&] { return recorder.count() >= paired; },
            static_cast<int>(std::max<decltype(left)>(left, 0)));
        return recorder.connections();
    }
    catch (const HIDPP::Dispatcher::TimeoutError &) {
    }
    catch (const Error &) {
    }
    catch (const std::runtime_error &) {
    }
    return std::nullopt;
}

} // namespace HIDPP10

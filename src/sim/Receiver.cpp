/*
 * Plays the receiver's side of a HID++ 1.0 link: register requests to index 0xFF are answered
 * here, and reports for a paired device go on to that device's model. receive() is the entry
 * point: it first applies pairing changes that are due, then either forwards the report or leaves
 * it to HidppModel, for which handle() picks the register method by sub id. The answers are built
 * from _config, which pairing can change while the receiver is in use. Methods that take _mutex
 * must not be called with it held; slot() and the report builders leave locking to their callers.
 */
#include "sim/Receiver.h"

#include <algorithm>

namespace sim {

namespace {

constexpr uint8_t ShortRegisterWrite = 0x80;
constexpr uint8_t ShortRegisterRead = 0x81;
constexpr uint8_t LongRegisterWrite = 0x82;
constexpr uint8_t LongRegisterRead = 0x83;
constexpr uint8_t ErrorMessage = 0x8F;
constexpr uint8_t PairingRegister = 0xB5;
constexpr uint8_t NotificationFlagsRegister = 0x00;
constexpr uint8_t ConnectionStateRegister = 0x02;
constexpr uint8_t LockRegister = 0xB2;
constexpr uint8_t DiscoveryRegister = 0xC0;
constexpr uint8_t PairingControlRegister = 0xC1;
constexpr uint32_t WirelessNotifications = 0x000100;
constexpr uint8_t DeviceConnection = 0x41;
constexpr uint8_t LinkNotEstablished = 0x40;
// The protocol byte of a connection notification: the receiver's own radio.
constexpr uint8_t WirelessProtocol = 0x04;

// Writes the highest byte first: 0x12345678 becomes 12 34 56 78. `out` must already hold at + 4
// bytes, since nothing is appended.
void putBigEndian32(std::vector<uint8_t> &out, std::size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = uint8_t(value >> (24 - 8 * i));
}

} // namespace

// `config` has been moved from by the time the body runs, so the body works on _config.
Receiver::Receiver(Config config, uint8_t reportTypes) : HidppModel(reportTypes), _config(std::move(config))
{
    // A slot can be empty, or be paired without a model; both are skipped.
    for (auto &pairing : _config.slots) {
        if (pairing && pairing->device) {
            pairing->device->setPaired(true);
            // Its reports travel on the receiver's link.
            pairing->device->setReportTypes(reportTypes);
        }
    }
    // Those waiting to be paired speak on the link once paired.
    for (Waiting &waiting : _config.waiting)
        if (waiting.pairing.device)
            waiting.pairing.device->setReportTypes(reportTypes);
}

// Takes no lock, as pairedModel() and linkNotification() call it with the non-recursive _mutex
// held. Slots from maxDevices up are hidden even when filled, except the companion's: with
// maxDevices 4, slots 4 and 5 give null but slot 6 is still found. The pointer leads into _config,
// so it must not outlive a change of that slot.
const Receiver::Pairing *Receiver::slot(unsigned index) const
{
    if (index >= _config.slots.size() || (index >= _config.maxDevices && index != CompanionSlot) ||
        !_config.slots[index])
        return nullptr;
    return &*_config.slots[index];
}

// maxDevices is at most 6, so the companion's slot 6 drops out here although slot() would find it.
const Receiver::Pairing *Receiver::pairingSlot(unsigned index) const
{
    return index < _config.maxDevices ? slot(index) : nullptr;
}

std::shared_ptr<HidppModel> Receiver::pairedModel(unsigned deviceIndex) const
{
    // The shared pointer is copied under the lock, so the caller's device stays alive even if it
    // is unpaired right after.
    std::lock_guard<std::mutex> lock(_mutex);
    if (deviceIndex < 1)
        return nullptr;
    const Pairing *pairing = slot(deviceIndex - 1);
    return pairing ? pairing->device : nullptr;
}

void Receiver::setConnectionNotifications(bool on)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _config.connectionNotifications = on;
}

uint32_t Receiver::notificationFlags() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _config.notificationFlags;
}

std::shared_ptr<Hidpp20Device> Receiver::paired(unsigned deviceIndex) const
{
    return std::dynamic_pointer_cast<Hidpp20Device>(pairedModel(deviceIndex));
}

void Receiver::receive(const std::vector<uint8_t> &report, Sink &sink)
{
    {
        // Settling comes before the routing below, so that a device whose pairing has just fallen
        // due is already in its slot for this report. The inner block ends the lock, because
        // pairedModel() takes the same mutex again.
        std::lock_guard<std::mutex> lock(_mutex);
        settle();
    }
    // wellFormed() has to come first, as it guards the read of report[1]. An index with nothing
    // paired falls through to the base class and ends in handle() as UnknownDevice.
    if (wellFormed(report) && report[1] >= 1 && report[1] <= LastPairedIndex && online()) {
        std::shared_ptr<HidppModel> device = pairedModel(report[1]);
        if (device) {
            // The paired device's own knobs and power state apply; the
            // receiver's lock is not held while it answers.
            const bool wasOnline = device->online();
            // The state is noted before the call, because the device may go offline while handling
            // this very report.
            device->receive(report, sink);
            // A device that left at this request (Knobs::leaveAt) has lost
            // its link, which the receiver reports as for a switch-off.
            if (wasOnline && !device->online())
                if (auto notification = linkNotification(report[1]))
                    sink.send(std::move(*notification), knobs().latency);
            return;
        }
    }
    HidppModel::receive(report, sink);
    std::vector<uint64_t> withdrawn;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Swapping empties the list under the lock, so each tag is taken back once and the sink is
        // called without the lock.
        withdrawn.swap(_withdrawn);
    }
    for (uint64_t tag : withdrawn)
        sink.withdraw(tag);
}

std::vector<uint8_t> Receiver::error(const std::vector<uint8_t> &request, uint8_t code) const
{
    // The error echoes the sub id and register of the request, so the host can match it. Reading
    // register 0xB2 with 10 FF 81 B2 gives 10 FF 8F 81 B2 02 00.
    return {0x10, request[1], ErrorMessage, request[2], request[3], code, 0x00};
}

std::vector<HidppModel::Output> Receiver::handle(const std::vector<uint8_t> &request)
{
    if (!wellFormed(request))
        return {};
    const uint8_t index = request[1];
    if (index >= 1 && index <= LastPairedIndex) // nothing paired there (paired ones never get here)
        return {{error(request, UnknownDevice)}};
    // 0xFF addresses the receiver itself. Index 0 and indexes 8 to 0xFE get no answer at all, not
    // even an error.
    if (index != 0xFF)
        return {};

    switch (request[2]) {
    case LongRegisterRead:
        if (request[3] != PairingRegister)
            return {{error(request, InvalidAddress)}};
        return {{pairingRegister(request)}};
    case ShortRegisterRead:
    case ShortRegisterWrite:
        return shortRegister(request);
    case LongRegisterWrite:
        // Register 0xC1 exists in the newer layout; on the older one a write to it is an invalid
        // address.
        if (request[3] == PairingControlRegister && _config.layout == Layout::Index)
            return pairingControl(request);
        return {{error(request, InvalidAddress)}};
    default:
        // A HID++ 2.0 request (the protocol probe among them) or anything else.
        return {{error(request, InvalidSubID)}};
    }
}

std::vector<HidppModel::Output> Receiver::shortRegister(const std::vector<uint8_t> &request)
{
    const bool write = request[2] == ShortRegisterWrite;
    // A reference, so that a write below changes the receiver's state and not a copy.
    uint32_t &flags = _config.notificationFlags;
    switch (request[3]) {
    case NotificationFlagsRegister:
        if (write) {
            // The flags are 24 bits, highest byte first: parameters 00 01 00 give 0x000100, which
            // turns wireless notifications on.
            flags = uint32_t(request[4]) << 16 | uint32_t(request[5]) << 8 | request[6];
            return {{frame(request, ShortRegisterWrite, NotificationFlagsRegister, {})}};
        }
        return {{frame(request, ShortRegisterRead, NotificationFlagsRegister,
                       {uint8_t(flags >> 16), uint8_t(flags >> 8), uint8_t(flags)})}};
    case ConnectionStateRegister: {
        if (!write) {
            // Counting through slot() includes the companion and pairings without a model, but not
            // slots beyond maxDevices. Three pairings and a companion read as 4.
            uint8_t paired = 0;
            for (unsigned s = 0; s < _config.slots.size(); ++s)
                if (slot(s))
                    ++paired;
            return {{frame(request, ShortRegisterRead, ConnectionStateRegister, {0x00, paired, 0x00})}};
        }
        if (request[4] != 0x02)
            return {{error(request, InvalidValue)}};
        // The acknowledgement goes first in the list and the notifications follow it. They need
        // both the configured behaviour and the host's flag; without either, the write is just
        // acknowledged.
        std::vector<Output> out = {{frame(request, ShortRegisterWrite, ConnectionStateRegister, {})}};
        if (_config.connectionNotifications && (flags & WirelessNotifications)) {
            std::vector<Output> notifications = connectionNotifications();
            out.insert(out.end(), notifications.begin(), notifications.end());
        }
        return out;
    }
    case LockRegister:
        // Each layout has its own way into pairing: 0xB2 here for the older one, 0xC0 below for
        // the newer. Reading either, or writing the other layout's register, is an invalid
        // address.
        if (write && _config.layout == Layout::Slot)
            return lockRegister(request);
        return {{error(request, InvalidAddress)}};
    case DiscoveryRegister:
        if (write && _config.layout == Layout::Index)
            return discoveryRegister(request);
        return {{error(request, InvalidAddress)}};
    default:
        return {{error(request, InvalidAddress)}};
    }
}

std::vector<uint8_t> Receiver::connectionReport(unsigned s, const Pairing &pairing) const
{
    // Kind and link state share one byte: kind 2 with the link down gives 0x42. A pairing without
    // a model counts as a link that is down.
    uint8_t info = pairing.deviceType & 0x0F;
    if (!pairing.device || !pairing.device->online())
        info |= LinkNotEstablished;
    return {0x10, uint8_t(s + 1), DeviceConnection, WirelessProtocol, info, uint8_t(pairing.wirelessProductID),
            uint8_t(pairing.wirelessProductID >> 8)};
}

std::vector<HidppModel::Output> Receiver::connectionNotifications() const
{
    std::vector<Output> out;
    for (unsigned s = 0; s < _config.slots.size(); ++s) {
        const Pairing *pairing = slot(s);
        if (!pairing)
            continue;
        Output n;
        n.report = connectionReport(s, *pairing);
        // Marks the report as a notification, not as the answer to the request.
        n.answer = false;
        out.push_back(std::move(n));
    }
    return out;
}

std::optional<std::vector<uint8_t>> Receiver::linkNotification(unsigned deviceIndex) const
{
    // Takes the lock itself, so receive() calls it after the device has answered, with no lock
    // held. Config::connectionNotifications is not consulted here, just the host's flag.
    std::lock_guard<std::mutex> lock(_mutex);
    const Pairing *pairing = deviceIndex >= 1 ? slot(deviceIndex - 1) : nullptr;
    if (!pairing || !(_config.notificationFlags & WirelessNotifications))
        return std::nullopt;
    return connectionReport(deviceIndex - 1, *pairing);
}

std::vector<uint8_t> Receiver::pairingRegister(const std::vector<uint8_t> &request) const
{
    const uint8_t type = request[4];
    // Type 0x03 concerns the receiver and not a slot, so it is handled before the layouts part
    // ways.
    if (type == 0x03) {
        if (!_config.receiverInfo)
            return error(request, InvalidValue);
        // Sixteen parameter bytes after the four header bytes fill a 20-byte long report. Bytes
        // not set below read as 0.
        std::vector<uint8_t> r(16, 0);
        r[0] = type;
        r[6] = _config.maxDevices;
        return frame(request, LongRegisterRead, PairingRegister, r);
    }
    return _config.layout == Layout::Slot ? slotLayout(request) : indexLayout(request);
}

std::vector<uint8_t> Receiver::indexLayout(const std::vector<uint8_t> &request) const
{
    // Type, piece number and length take 3 of the 16 bytes, which leaves 13 for the name.
    constexpr std::size_t NamePiece = 13;
    const uint8_t type = request[4];
    const uint8_t kind = type & 0xF0;
    const uint8_t index = type & 0x0F;
    // N is the device index here: 0x52 means slot 1. The test for 0 keeps 0x50 and 0x60 from
    // wrapping around to a huge slot number.
    const Pairing *pairing = index >= 1 ? pairingSlot(index - 1u) : nullptr;
    // Only the first piece of a name exists here: names fit in it.
    if ((kind != 0x50 && kind != 0x60) || !pairing || (kind == 0x60 && request[5] != 0x01))
        return error(request, InvalidValue);
    std::vector<uint8_t> r(16, 0);
    r[0] = type;
    if (kind == 0x50) {
        r[1] = pairing->deviceType & 0x0F;
        // Low byte first, unlike in slotLayout(): product id 0x4082 is sent as 82 40 here and as
        // 40 82 there.
        r[2] = uint8_t(pairing->wirelessProductID);
        r[3] = uint8_t(pairing->wirelessProductID >> 8);
        putBigEndian32(r, 4, pairing->serial);
    } else {
        // A longer name is cut, and the length byte gives the cut length: 20 characters are
        // reported as 13.
        const std::size_t length = std::min(pairing->name.size(), NamePiece);
        r[1] = 0x01;
        r[2] = uint8_t(length);
        std::copy_n(pairing->name.begin(), length, r.begin() + 3);
    }
    return frame(request, LongRegisterRead, PairingRegister, r);
}

std::vector<uint8_t> Receiver::slotLayout(const std::vector<uint8_t> &request) const
{
    const uint8_t type = request[4];
    std::vector<uint8_t> r(16, 0);
    r[0] = type;
    const uint8_t kind = type & 0xF0;
    // N is the 0-based slot here: 0x21 means slot 1, which is device index 2. The companion's 0x26
    // finds no pairing slot and is answered with InvalidValue.
    const Pairing *pairing = pairingSlot(type & 0x0F);
    if ((kind != 0x20 && kind != 0x30 && kind != 0x40) || !pairing)
        return error(request, InvalidValue);
    if (kind == 0x20) {
        r[1] = pairing->byte1;
        r[2] = pairing->byte2;
        // High byte first, the reverse of the connection notification.
        r[3] = uint8_t(pairing->wirelessProductID >> 8);
        r[4] = uint8_t(pairing->wirelessProductID);
        r[7] = pairing->deviceType;
    } else if (kind == 0x30) {
        // The two 32-bit values lie back to back, in bytes 1 to 4 and 5 to 8, so the power switch
        // follows in byte 9.
        putBigEndian32(r, 1, pairing->serial);
        putBigEndian32(r, 5, pairing->extended);
        r[9] = pairing->powerSwitch & 0x0F;
    } else {
        // Type and length take 2 of the 16 bytes, so up to 14 bytes of the name fit; the rest is
        // cut.
        const std::size_t length = std::min<std::size_t>(pairing->name.size(), 14);
        r[1] = uint8_t(length);
        std::copy_n(pairing->name.begin(), length, r.begin() + 2);
    }
    return frame(request, LongRegisterRead, PairingRegister, r);
}

} // namespace sim

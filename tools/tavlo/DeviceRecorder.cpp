#include "DeviceRecorder.h"

#include "DescriptorJson.h"
#include "Hidpp20Recorder.h"
#include "RecordReads.h"

#include "hid/RawDevice.h"
#include "hidpp/SimpleDispatcher.h"
#include "hidpp10/Device.h"
#include "hidpp10/IReceiver.h"
#include "hidpp20/Device.h"
#include "sim/Collections.h"

#include <optional>
#include <stdexcept>
#include <system_error>

using namespace record;

namespace {

// ---- identity and collections ----

// The scenario's name for a collection that is one of its named ones.
std::optional<Json> namedCollection(const HID::ReportCollection &collection, uint8_t ff43Set)
{
    using sim::Collections;
    const std::pair<const char *, HID::ReportCollection> hidpp[] = {
        {"hidpp-short", Collections::hidppShort()},          {"hidpp-long", Collections::hidppLong()},
        {"hidpp-verylong", Collections::hidppVeryLong()},    {"ff43-short", Collections::ff43Short(ff43Set)},
        {"ff43-long", Collections::ff43Long(ff43Set)},       {"ff43-verylong", Collections::ff43VeryLong(ff43Set)},
    };
    for (const auto &named : hidpp)
        if (collection == named.second)
            return Json(named.first);
    const uint32_t id = collection.reports.empty() ? 0 : collection.reports.begin()->first.id;
    if (id > 0xFF)
        return std::nullopt;
    const std::pair<const char *, HID::ReportCollection> plain[] = {
        {"keyboard", Collections::keyboard(uint8_t(id))},
        {"mouse", Collections::mouse(uint8_t(id))},
        {"consumer", Collections::consumer(uint8_t(id))},
    };
    for (const auto &named : plain) {
        if (collection != named.second)
            continue;
        if (id == 0)
            return Json(named.first);
        return Json{{"type", named.first}, {"reportId", id}};
    }
    return std::nullopt;
}

// The set of 0xFF43 report types the collections carry (usage high byte).
uint8_t ff43Set(const HID::ReportDescriptor &descriptor)
{
    for (const HID::ReportCollection &c : descriptor)
        if (c.usage.usage_page == 0xFF43)
            return uint8_t(c.usage.usage >> 8);
    return 0;
}

Json collectionsJson(const HID::ReportDescriptor &descriptor)
{
    Json list = Json::array();
    const uint8_t set = ff43Set(descriptor);
    for (const HID::ReportCollection &collection : descriptor) {
        if (auto named = namedCollection(collection, set))
            list.push_back(*named);
        else // the model itself, as "tavlo hid --descriptor --json" shows it
            list.push_back(descriptorJson({collection}, 0, IdNotation::Numbers)["collections"][0]);
    }
    return list;
}

Json identityJson(const char *kind, const std::string &name, const HID::RawDevice &raw)
{
    // The backend gives "manufacturer product"; the scenario joins its two
    // strings with one blank, so the split gives the same name back.
    const std::string full = validText(raw.name());
    const std::size_t blank = full.find(' ');
    Json device = {{"kind", kind},
                   {"name", name},
                   {"vendorId", hex(raw.vendorID(), 4)},
                   {"productId", hex(raw.productID(), 4)},
                   {"manufacturer", blank == std::string::npos ? full : full.substr(0, blank)},
                   {"product", blank == std::string::npos ? std::string() : full.substr(blank + 1)}};
    if (raw.bus() == HID::Bus::Bluetooth)
        device["bus"] = "bluetooth";
    device["collections"] = collectionsJson(raw.reportDescriptor());
    return device;
}


// ---- a receiver and its paired devices ----

// The pairing register of one slot in either layout, into `entry`; false
// when the slot is empty (or unreadable) in both.
bool readPairing(HIDPP10::IReceiver &receiver, uint8_t index, Json &entry, bool &indexLayout)
{
    const unsigned slot = index - 1u;
    uint8_t byte1 = 0, byte2 = 0, kind = 0;
    uint16_t wpid = 0;
    uint32_t serial = 0, extended = 0;
    uint8_t powerSwitch = 0;
    if (answered([&] { receiver.readPairingInfo(slot, &byte1, &byte2, &wpid, &kind); })) {
        entry["wirelessProductId"] = hex(wpid, 4);
        entry["deviceKind"] = kind;
        entry["byte1"] = byte1;
        entry["byte2"] = byte2;
        if (answered([&] { receiver.readExtendedPairingInfo(slot, &serial, &extended, &powerSwitch); })) {
            entry["serial"] = hex(serial, 8);
            entry["extended"] = hex(extended, 8);
            entry["powerSwitch"] = powerSwitch;
        }
        std::string name;
        if (answered([&] { name = receiver.readDeviceName(slot); }))
            entry["pairedName"] = textOf(name.begin(), name.end());
        return true;
    }
    if (answered([&] { receiver.readIndexedPairingInfo(index, &kind, &wpid, &serial); })) {
        indexLayout = true;
        entry["wirelessProductId"] = hex(wpid, 4);
        entry["deviceKind"] = kind;
        entry["serial"] = hex(serial, 8);
        std::string name;
        if (answered([&] { name = receiver.readIndexedDeviceName(index); }))
            entry["pairedName"] = textOf(name.begin(), name.end());
        return true;
    }
    return false;
}

// The device paired at `index`, as it answers the protocol probe.
void recordPaired(HIDPP::SimpleDispatcher &dispatcher, uint8_t index, const RecordOptions &options,
                  Json &entry)
{
    std::optional<HIDPP::Device> device;
    try {
        device.emplace(&dispatcher, static_cast<HIDPP::DeviceIndex>(index));
    }
    catch (const HIDPP::Dispatcher::TimeoutError &) {
        entry["online"] = false;
        return;
    }
    catch (const HIDPP10::Error &) {
        entry["online"] = false;
        return;
    }
    catch (const HIDPP20::Error &) {
        entry["online"] = false;
        return;
    }
    if (std::get<0>(device->protocolVersion()) < 2) {
        entry["kind"] = "hidpp10";
        return;
    }
    HIDPP20::Device hidpp20(std::move(*device));
    Hidpp20Recorder(hidpp20, options).record(entry);
}

Json recordReceiver(HIDPP::SimpleDispatcher &dispatcher, HIDPP::Device &&probed, const std::string &name,
                    const RecordOptions &options)
{
    Json out = identityJson("receiver", name, dispatcher.rawDevice());
    HIDPP10::Device device(std::move(probed));
    HIDPP10::IReceiver receiver(&device);
    uint8_t maxDevices = 6;
    // Without an answer the library takes 6 slots, as the scenario does.
    if (answered([&] { receiver.getMaxDevices(&maxDevices); }))
        out["maxDevices"] = maxDevices;
    else
        out["receiverInfo"] = false;
    // The library asks which devices are connected before it probes them:
    // a query that writes the receiver's registers (and puts back the
    // flags), made only to record what the library asks. Whether a device's
    // link is up shows as its answer to the probe ("online").
    // The receiver keeps the answer for reportedConnection.
    bool connectionsRead = false;
    auto readConnections = [&] {
        std::optional<std::vector<HIDPP10::IReceiver::Connection>> connections;
        if (!connectionsRead && answered([&] { connections = receiver.readConnections(); }) && !connections)
            out["connectionNotifications"] = false;
        connectionsRead = true;
    };
    if (options.libraryReads)
        readConnections();
    Json paired = Json::array();
    bool indexLayout = false;
    unsigned inSlots = 0;
    for (uint8_t index = HIDPP::FirstPairedIndex; index <= maxDevices; ++index) {
        if (options.index && *options.index != index && *options.index != HIDPP::LastPairedIndex)
            continue;
        Json entry = {{"index", index}};
        if (!readPairing(receiver, index, entry, indexLayout))
            continue;
        ++inSlots; // counted for index 7 below
        if (options.index && *options.index != index)
            continue;
        recordPaired(dispatcher, index, options, entry);
        paired.push_back(entry);
    }
    // Index 7 beyond the slots: a device there (a one-slot receiver's
    // companion) is in no pairing layout, only in the receiver's count of
    // its devices and its report of their connections. The report is asked
    // for (it writes the receiver's registers, and puts back the flags) only
    // when the count says there is more than the slots hold.
    const uint8_t beyond = HIDPP::LastPairedIndex;
    if (maxDevices < beyond && (!options.index || *options.index == beyond)) {
        Json entry = {{"index", beyond}};
        std::optional<unsigned> count;
        if (readPairing(receiver, beyond, entry, indexLayout)) {
            recordPaired(dispatcher, beyond, options, entry);
            paired.push_back(entry);
        }
        else if (answered([&] { count = receiver.readPairedCount(); }) && count && *count > inSlots) {
            readConnections();
            if (const auto c = receiver.reportedConnection(static_cast<HIDPP::DeviceIndex>(beyond))) {
                entry["wirelessProductId"] = hex(c->wirelessProductID, 4);
                entry["deviceKind"] = c->kind;
                recordPaired(dispatcher, beyond, options, entry);
                paired.push_back(entry);
            }
        }
    }
    if (indexLayout) {
        out["layout"] = "0x5n";
        // The newer layout has no such bytes.
        for (Json &entry : paired)
            for (const char *key : {"byte1", "byte2", "extended", "powerSwitch"})
                entry.erase(key);
    }
    out["paired"] = paired;
    return out;
}

} // namespace

Json recordDevice(HIDPP::SimpleDispatcher &dispatcher, const std::string &name, const RecordOptions &options)
{
    std::optional<HIDPP::Device> probed;
    try {
        probed.emplace(&dispatcher, HIDPP::DeviceIndex::Direct);
    }
    catch (const std::system_error &) {
        throw;
    }
    catch (const std::exception &) {
        // No answer to the probe, or a refusal no device model gives: a
        // device that answers nothing.
        if (options.index && *options.index != HIDPP::DeviceIndex::Direct)
            throw std::runtime_error("the device at index 0xff does not answer; it has no paired devices to record");
        Json out = identityJson("hidpp20", name, dispatcher.rawDevice());
        out["online"] = false;
        return out;
    }
    if (probed->protocolVersion() == std::make_tuple(1u, 0u)) {
        if (options.index && !HIDPP::isPairedIndex(static_cast<HIDPP::DeviceIndex>(*options.index)))
            throw std::runtime_error("the device is a receiver: its paired devices are at indexes 1 to 7");
        return recordReceiver(dispatcher, std::move(*probed), name, options);
    }
    if (options.index && *options.index != HIDPP::DeviceIndex::Direct)
        throw std::runtime_error("the device is not a receiver: its index is 0xff");
    Json out = identityJson("hidpp20", name, dispatcher.rawDevice());
    if (std::get<0>(probed->protocolVersion()) < 2) {
        // Neither a receiver nor a HID++ 2.0 device: it answers nothing the
        // scenario can say.
        out["online"] = false;
        return out;
    }
    HIDPP20::Device device(std::move(*probed));
    Hidpp20Recorder(device, options).record(out);
    return out;
}

Json recordPlainDevice(const std::string &path, const std::string &name)
{
    HID::RawDevice raw(path);
    return identityJson("plain", name, raw);
}

std::string scenarioName(const std::string &path, const std::string &product)
{
    if (path.compare(0, 4, "sim:") == 0 && path.size() > 4)
        return path.substr(4);
    std::string name;
    for (char c : product) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            name += c;
        else if (c >= 'A' && c <= 'Z')
            name += char(c - 'A' + 'a');
        else if (!name.empty() && name.back() != '-')
            name += '-';
    }
    while (!name.empty() && name.back() == '-')
        name.pop_back();
    return name.empty() ? "recorded-device" : name;
}

// The HID++ 1.0 receiver of a scenario and the devices paired to it.

#include "sim/ScenarioReaders.h"

#include "misc/Hex.h"
#include "sim/Collections.h"
#include "sim/Hidpp10Device.h"
#include "sim/Receiver.h"

namespace sim {

namespace {

// The receiver's kind code from the HID++ 2.0 device type.
uint8_t pairingKind(uint8_t deviceType)
{
    // The two numberings differ, so each type is mapped by hand: a mouse is 3 in HID++ 2.0 and 2
    // here. A type not listed becomes 0, the code for unknown.
    switch (deviceType) {
    case 0: return 1; // keyboard
    case 3: return 2; // mouse
    case 2: return 3; // numpad
    case 6: return 4; // presenter
    case 5: return 8; // trackball
    case 4: return 9; // trackpad
    default: return 0;
    }
}

// The model id that goes with the WP transport (ids follow the transport bits).
uint16_t wirelessModelID(const Hidpp20Device::Config &config)
{
    // Bit 0x04 is the WP transport. Without it there is no id of its own to find, and the first
    // one is used.
    if (!(config.transports & 0x04))
        return config.modelIDs[0];
    // The ids are packed without gaps, so the position is the number of lower transport bits set:
    // 0x04 gives modelIDs[0], 0x05 gives modelIDs[1] and 0x07 gives modelIDs[2].
    const int before = (config.transports & 0x01 ? 1 : 0) + (config.transports & 0x02 ? 1 : 0);
    return config.modelIDs[before];
}

// Both kinds of paired device accept these. They include the index, which readWaiting therefore
// has to refuse itself.
const ScenarioNode::Keys PairingFields = {"index",  "kind",       "wirelessProductId",
                                          "deviceKind", "pairedName", "serial",
                                          "extended",   "powerSwitch", "byte1", "byte2"};

// An older device that speaks HID++ 1.0 only: the pairing fields, its knobs
// and whether it is switched on.
std::shared_ptr<HidppModel> readHidpp10(const ScenarioNode &node, uint8_t reportTypes,
                                        const ScenarioNode::Keys &extra)
{
    // HID++ 2.0 fields are not in the list, so giving one to such a device is an error rather than
    // being ignored.
    node.allowOnly(joinKeys(joinKeys(PairingFields, {"knobs", "online"}), extra));
    auto device = std::make_shared<Hidpp10Device>(reportTypes);
    if (auto k = node.optional("knobs"))
        device->setKnobs(readKnobs(*k));
    device->setOnline(node.boolOr("online", true));
    return device;
}

// Builds the device's model by its kind, then fills in what the receiver tells about it. Values
// derived from the model are defaults, which the pairing fields override. The extra fields are
// allowed but not read here; the caller reads them.
Receiver::Pairing readPairing(const ScenarioNode &node, uint8_t reportTypes, Receiver::Layout layout,
                              const ScenarioNode::Keys &extra = {})
{
    Hidpp20Device::Config config;
    Receiver::Pairing pairing;
    const std::string kind = node.stringOr("kind", "hidpp20");
    if (kind == "hidpp20") {
        node.allowOnly(joinKeys(joinKeys(PairingFields, Hidpp20Fields), extra));
        auto device = readHidpp20(node, "Wireless Device", reportTypes);
        // The state supplies the defaults below: product id, kind and name. An older device has no
        // such state and sets just a name.
        config = device->state();
        pairing.device = device;
    } else if (kind == "hidpp10") {
        pairing.device = readHidpp10(node, reportTypes, extra);
        config.name = "Wireless Device";
    } else {
        // pairing.device is still null here, so the code below counts on fail not returning.
        node.member("kind").fail("a paired device is \"hidpp20\" or \"hidpp10\"");
    }
    // Timeouts belong to the virtual device on the bus, and a paired device is reached through its
    // receiver; readReceiver passes the receiver's own setting on.
    if (pairing.device->knobs().immediateTimeouts)
        node.member("knobs").member("immediateTimeouts").fail("set it on the receiver: it applies to the link");
    pairing.wirelessProductID =
        node.numberOr<uint16_t>("wirelessProductId", wirelessModelID(config), 0xFFFF);
    // An older device has no HID++ 2.0 type to take the kind from.
    pairing.deviceType = kind == "hidpp10" ? 0 : pairingKind(config.type);
    // The names stand in the order of their codes, the same codes pairingKind returns: trackball
    // is at position 8.
    if (auto k = node.optional("deviceKind"))
        pairing.deviceType = k->codeOf({"unknown", "keyboard", "mouse", "numpad", "presenter",
                                        "remote-control", "reserved", "reserved", "trackball",
                                        "touchpad"},
                                       "device kind");
    // The newer layout holds the kind in a nibble and the name in a piece of 13 bytes.
    const bool indexLayout = layout == Receiver::Layout::Index;
    // The kind is masked to four bits in the reports, so 17 would turn up as 1.
    if (indexLayout && pairing.deviceType > 0x0F)
        node.member("deviceKind").fail("expected a number from 0 to 15 on a 0x5n receiver");
    // The default name is cut to fit while a given one that is too long is refused. "Wireless
    // Device" has 15 bytes and becomes "Wireless Devi" in the newer layout and "Wireless Devic" in
    // the older one.
    const std::size_t nameLength = indexLayout ? 13 : 14;
    pairing.name = node.nameOr("pairedName", config.name.substr(0, nameLength));
    if (pairing.name.size() > nameLength)
        node.member("pairedName").fail("at most " + std::to_string(nameLength) + " bytes");
    pairing.serial = node.numberOr<uint32_t>("serial", 0, 0xFFFFFFFF);
    pairing.extended = node.numberOr<uint32_t>("extended", 0, 0xFFFFFFFF);
    pairing.powerSwitch = node.numberOr<uint8_t>("powerSwitch", 0, 0x0F);
    // Without a value in the scenario, these two keep what a new Pairing starts with.
    pairing.byte1 = node.numberOr<uint8_t>("byte1", pairing.byte1, 0xFF);
    pairing.byte2 = node.numberOr<uint8_t>("byte2", pairing.byte2, 0xFF);
    return pairing;
}

// readWaiting passes these to readPairing as extra fields, which would otherwise refuse them as
// unknown.
const ScenarioNode::Keys WaitingFields = {"address", "passkeyEntry", "passkey", "succeeds", "delay"};

// "01:23:45:67:89:ab": six bytes in hexadecimal, as the address is shown.
std::array<uint8_t, 6> readAddress(const ScenarioNode &node)
{
    // Six pairs of digits and five colons make 17 characters. The length is checked first, so the
    // fixed positions below lie within the text.
    const std::string text = node.string();
    std::array<uint8_t, 6> address{};
    bool good = text.size() == 17;
    // Byte i starts at character 3 * i, so byte 2 is at 6 and 7 with its colon at 8. The last byte
    // has no colon after it. The loop stops at the first error.
    for (std::size_t i = 0; good && i < 6; ++i) {
        const std::optional<uint64_t> byte = Hex::parse(std::string_view(text).substr(3 * i, 2));
        good = byte && (i == 5 || text[3 * i + 2] == ':');
        address[i] = uint8_t(byte.value_or(0));
    }
    if (!good)
        node.fail("expected six hexadecimal bytes separated by colons, as \"01:23:45:67:89:ab\"");
    return address;
}

// A device waiting nearby to be paired: the fields of a paired device but
// its index, and how pairing it goes.
Receiver::Waiting readWaiting(const ScenarioNode &node, std::size_t position, uint8_t reportTypes,
                              Receiver::Layout layout)
{
    node.requireObject();
    // readPairing would let the index pass, but the slot of a waiting device is chosen by the
    // receiver during pairing.
    if (node.has("index"))
        node.member("index").fail("a waiting device gets its index when it is paired");
    Receiver::Waiting waiting;
    waiting.pairing = readPairing(node, reportTypes, layout, WaitingFields);
    // The default address ends in the position plus one, so the third device gets
    // f0:0d:00:00:00:03. Pairing in the newer layout looks a device up by its address, so waiting
    // devices need different ones.
    waiting.address = {0xF0, 0x0D, 0x00, 0x00, 0x00, uint8_t(position + 1)};
    if (auto a = node.optional("address"))
        waiting.address = readAddress(*a);
    // The default follows the final device kind, so a deviceKind in the scenario counts too. An
    // older device without one has kind 0 and clicks.
    if (auto e = node.optional("passkeyEntry"))
        waiting.typed = e->choice<bool>({{"typed", true}, {"clicked", false}});
    else
        waiting.typed = waiting.pairing.deviceType == 1; // a keyboard types
    // The clicked passkey is ten binary digits: below 1024.
    const unsigned passkey = unsigned(node.numberOr<uint32_t>("passkey", 731, waiting.typed ? 999999 : 1023));
    // The limit of 999999 keeps this to six digits, without which the subtraction below would wrap
    // round. The default 731 becomes "000731".
    std::string digits = std::to_string(passkey);
    waiting.passkey = std::string(6 - digits.size(), '0') + digits;
    waiting.succeeds = node.boolOr("succeeds", true);
    // Milliseconds, at most a minute. The older layout waits this long once before the outcome,
    // the newer one three times.
    waiting.delay = std::chrono::milliseconds(node.numberOr<uint32_t>("delay", 50, 60000));
    return waiting;
}

} // namespace

// The order matters: the report types come from the collections, and maxDevices and the layout
// must be known before the paired and waiting devices are read, as their checks depend on them.
ScenarioDevice readReceiver(const ScenarioNode &node)
{
    node.allowOnly(joinKeys(IdentityFields, {"maxDevices", "layout", "receiverInfo", "connectionNotifications",
                                              "notificationFlags", "paired", "knobs", "waiting", "canUnpair"}));
    ScenarioDevice device;
    readIdentity(node, device.info, 0x5201, "USB Receiver");
    std::vector<HID::VirtualCollection> defaults;
    for (HID::ReportCollection &collection : Collections::receiver())
        defaults.push_back({std::move(collection), false});
    device.info.collections = readCollections(node, std::move(defaults));
    // The paired devices get the same report types as the receiver. With none of them, no HID++
    // report could be exchanged.
    const uint8_t types = reportTypesOf(device.info.collections);
    if (!types)
        node.fail("a receiver needs a HID++ collection");

    Receiver::Config config;
    config.maxDevices = node.numberOr<uint8_t>("maxDevices", 6, 6);
    // The limit given above is just an upper one, so zero has to be refused separately.
    if (config.maxDevices == 0)
        node.member("maxDevices").fail("expected a number from 1 to 6");
    if (auto l = node.optional("layout"))
        config.layout = l->choice<Receiver::Layout>(
            {{"0x2n", Receiver::Layout::Slot}, {"0x5n", Receiver::Layout::Index}});
    config.receiverInfo = node.boolOr("receiverInfo", true);
    config.connectionNotifications = node.boolOr("connectionNotifications", true);
    config.notificationFlags = node.numberOr<uint32_t>("notificationFlags", 0, 0xFFFFFF);
    if (auto paired = node.optional("paired")) {
        for (std::size_t i = 0; i < paired->size(); ++i) {
            const ScenarioNode p = paired->element(i);
            p.requireObject();
            const ScenarioNode index = p.member("index");
            // Index 7 is beyond the pairing slots, whatever maxDevices says.
            const unsigned slot = unsigned(index.number(Receiver::LastPairedIndex));
            // With maxDevices at 3, the indices 1, 2, 3 and 7 are accepted and 0, 4, 5 and 6
            // refused.
            if (slot == 0 || (slot > config.maxDevices && slot != Receiver::LastPairedIndex))
                index.fail("expected a device index from 1 to maxDevices (" +
                           std::to_string(config.maxDevices) + "), or 7");
            // Index 1 goes into slot 0. A slot already filled means that an earlier entry had the
            // same index.
            if (config.slots[slot - 1])
                index.fail("device index used twice");
            config.slots[slot - 1] = readPairing(p, types, config.layout);
        }
    }
    // The order in the file is kept and counts: opening the lock in the older layout takes the
    // first waiting device.
    if (auto waiting = node.optional("waiting"))
        for (std::size_t i = 0; i < waiting->size(); ++i)
            config.waiting.push_back(readWaiting(waiting->element(i), i, types, config.layout));
    config.canUnpair = node.boolOr("canUnpair", true);
    // The configuration is moved into the model, so nothing may read config after this.
    auto model = std::make_shared<Receiver>(std::move(config), types);
    if (auto k = node.optional("knobs"))
        model->setKnobs(readKnobs(*k));
    // Read back from the model rather than from the node, so that the model's default holds when
    // the scenario gives no knobs. Scenario::loadText hands it to the virtual device.
    device.immediateTimeouts = model->knobs().immediateTimeouts;
    device.model = model;
    return device;
}

} // namespace sim

// The HID++ 2.0 device of a scenario, on its own link or paired to a
// receiver: its features, identity, firmware, battery, properties and
// firmware-update script.

#include "sim/ScenarioReaders.h"

#include "misc/Excerpt.h"
#include "sim/Collections.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace sim {

namespace {

// "MAJOR.MINOR": digits only, each part 0 to 255, no signs, spaces or other forms.
void readProtocol(const ScenarioNode &node, Hidpp20Device::Config &config)
{
    const std::string s = node.string();
    std::size_t i = 0;
    // Reads digits from the shared position i and adds them to out, which must start at 0.
    // Stopping after four digits keeps the number below 10000, so it cannot overflow; "256" fails
    // on the range, and "12345" stops at 1234 and fails the same way. No digit at all fails too.
    auto part = [&](unsigned &out) {
        const std::size_t start = i;
        while (i < s.size() && i - start < 4 && s[i] >= '0' && s[i] <= '9')
            out = out * 10 + unsigned(s[i++] - '0');
        return i > start && out <= 255;
    };
    unsigned major = 0, minor = 0;
    bool ok = part(major) && i < s.size() && s[i] == '.';
    // Steps over the dot. It also runs when the first half failed, but then the && below keeps
    // part() from being called.
    ++i;
    // The whole text must be used up, so "4.2x" and "4.2.1" are refused.
    ok = ok && part(minor) && i == s.size();
    if (!ok)
        node.fail("expected \"MAJOR.MINOR\", e.g. \"4.2\"");
    // These casts rely on fail() not returning: both parts are known to be at most 255 here.
    config.protocolMajor = uint8_t(major);
    config.protocolMinor = uint8_t(minor);
}

// A function number 0 to 15, the key of "errors".
uint8_t functionNumber(const ScenarioNode &at, const std::string &key)
{
    // The length and digit checks come before std::stoi, which would throw on text such as "x" and
    // accept a sign. "7" and "07" both mean function 7. The node passed in is there to place the
    // error message.
    const bool digits =
        !key.empty() && key.size() <= 2 && std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits || std::stoi(key) > 15)
        at.fail("functions are numbered 0 to 15");
    return uint8_t(std::stoi(key));
}

// Returns the table and fills the refusals on the side, keyed by feature id rather than index
// because the device looks them up that way. A feature without "errors" or "ignored" gets no
// entry.
std::vector<Hidpp20Device::Feature> readFeatures(const ScenarioNode &list,
                                                 std::map<uint16_t, Hidpp20Device::Refusals> &refusals)
{
    std::vector<Hidpp20Device::Feature> features;
    // The device takes the first match when it searches by id or by index, so a duplicate would be
    // unreachable; both must be unique.
    std::set<unsigned> ids, indexes;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const ScenarioNode f = list.element(i);
        f.allowOnly({"id", "index", "obsolete", "hidden", "engineering", "version", "errors",
                     "ignored"});
        Hidpp20Device::Feature feature;
        const ScenarioNode id = f.member("id");
        feature.id = uint16_t(id.number(0xFFFF));
        if (feature.id == Hidpp20Device::Root)
            id.fail("the root feature is always at index 0 and is not listed");
        const ScenarioNode index = f.member("index");
        // 0xFF is left out because that value in the feature index position marks an HID++ 2.0
        // error message.
        feature.index = uint8_t(index.number(0xFE));
        if (feature.index == 0)
            index.fail("index 0 is the root feature's");
        if (!ids.insert(feature.id).second)
            id.fail("feature listed twice");
        if (!indexes.insert(feature.index).second)
            index.fail("index used twice");
        feature.obsolete = f.boolOr("obsolete", false);
        feature.hidden = f.boolOr("hidden", false);
        feature.engineering = f.boolOr("engineering", false);
        feature.version = f.numberOr<uint8_t>("version", 0, 0xFF);
        if (auto errors = f.optional("errors")) {
            // The keys are the function numbers, so the value has to be an object before it is
            // iterated by key.
            errors->requireObject();
            for (auto it = errors->value().begin(); it != errors->value().end(); ++it) {
                const ScenarioNode code = errors->member(it.key());
                const uint8_t function = functionNumber(code, it.key());
                const uint8_t value = uint8_t(code.number(0xFF));
                // The device takes error code 0 to mean success, so a refusal with 0 would come
                // out as a normal answer.
                if (value == 0)
                    code.fail("an error code is 1 to 255");
                refusals[feature.id].errors[function] = value;
            }
        }
        // A function may stand here and under "errors" at once; the device then stays silent.
        if (auto ignored = f.optional("ignored"))
            for (std::size_t k = 0; k < ignored->size(); ++k)
                refusals[feature.id].ignored.insert(uint8_t(ignored->element(k).number(15)));
        features.push_back(feature);
    }
    return features;
}

Hidpp20Device::Firmware readFirmware(const ScenarioNode &node)
{
    node.allowOnly({"type", "prefix", "number", "revision", "build", "active", "transportId",
                    "extra"});
    // Starts from the struct's defaults, so an entry without "active" counts as active and missing
    // numbers are 0.
    Hidpp20Device::Firmware fw;
    if (auto t = node.optional("type")) {
        fw.type = t->codeOf(ProtocolCodes::FirmwareTypes, "firmware type");
        // Only the low four bits of the type are sent, so 16 would appear on the wire as 0.
        if (fw.type > 15)
            t->fail("expected a number from 0 to 15");
    }
    if (auto p = node.optional("prefix")) {
        fw.prefix = p->string();
        if (fw.prefix.size() > 3)
            p->fail("at most 3 characters");
    }
    fw.number = node.numberOr<uint8_t>("number", 0, 0xFF);
    fw.revision = node.numberOr<uint8_t>("revision", 0, 0xFF);
    fw.build = node.numberOr<uint16_t>("build", 0, 0xFFFF);
    // Takes true or false as 1 or 0, or a number for a raw byte other than these.
    if (auto a = node.optional("active"))
        fw.active = a->value().is_boolean() ? uint8_t(a->boolean()) : uint8_t(a->number(0xFF));
    fw.transportID = node.numberOr<uint16_t>("transportId", 0, 0xFFFF);
    if (auto e = node.optional("extra")) {
        const std::vector<uint8_t> extra = e->bytes();
        // The length is checked before the copy because the target is a fixed array of five; with
        // fewer bytes the rest stay zero.
        if (extra.size() > 5)
            e->fail("at most 5 bytes");
        std::copy(extra.begin(), extra.end(), fw.extra.begin());
    }
    return fw;
}

uint8_t readTransports(const ScenarioNode &node)
{
    // A plain number is taken as the finished bit mask. An array names the transports and their
    // codes are combined: codes 1 and 8 give 9, an empty array gives 0, and a repeated word
    // changes nothing.
    if (!node.value().is_array())
        return uint8_t(node.number(0x0F));
    uint8_t flags = 0;
    for (std::size_t i = 0; i < node.size(); ++i) {
        const ScenarioNode t = node.element(i);
        const std::string s = t.string();
        const auto *transport = ProtocolCodes::findScenarioWord(ProtocolCodes::Transports, s);
        if (!transport)
            t.fail("unknown transport " + Excerpt::quoted(s) + " (" + ProtocolCodes::scenarioWordList(ProtocolCodes::Transports) + ")");
        flags |= static_cast<uint8_t>(transport->code);
    }
    return flags;
}

// "5" or "5:1" (key, selector).
std::pair<uint8_t, uint8_t> propertyAddress(const ScenarioNode &at, const std::string &text)
{
    unsigned key = 0, selector = 0;
    std::size_t i = 0;
    // The same scheme as in readProtocol(), without the range check: at most four digits per
    // number, which rules out overflow and leaves the limits to the checks below.
    auto digits = [&](unsigned &out) {
        const std::size_t start = i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && i - start < 4)
            out = out * 10 + unsigned(text[i++] - '0');
        return i > start;
    };
    bool ok = digits(key);
    // Without a colon the selector stays 0, so "5" and "5:0" name the same property. "5:" fails
    // because the second number needs at least one digit.
    if (ok && i < text.size() && text[i] == ':') {
        ++i;
        ok = digits(selector);
    }
    // Text left over also fails here: "12345" stops after four digits. "10" is well formed and
    // gets the clearer message about the key range.
    if (!ok || i != text.size() || selector > 0xFF)
        at.fail("a property is named \"KEY\" or \"KEY:SELECTOR\"");
    // Callers use the key as an index into PropertyLengths, so it must be in range when it leaves
    // this function.
    if (key >= Hidpp20Device::PropertyLengths.size())
        at.fail("property keys are 0 to 9");
    return {uint8_t(key), uint8_t(selector)};
}

void readProperties(const ScenarioNode &node, Hidpp20Device::Config &config)
{
    node.allowOnly({"nameCount", "name", "needHiddenFeatures", "values"});
    // Read before the name, whose length is measured against it.
    config.nameCount = node.numberOr<uint8_t>("nameCount", config.nameCount, 0xFF);
    if (auto n = node.optional("name")) {
        config.configurableName = n->string();
        if (config.configurableName.size() > config.nameCount)
            n->fail("longer than nameCount");
    }
    config.propertiesNeedHiddenFeatures =
        node.boolOr("needHiddenFeatures", config.propertiesNeedHiddenFeatures);
    if (auto values = node.optional("values")) {
        values->requireObject();
        for (auto it = values->value().begin(); it != values->value().end(); ++it) {
            const ScenarioNode v = values->member(it.key());
            const auto address = propertyAddress(v, it.key());
            std::vector<uint8_t> bytes = v.bytes();
            // Key 0 has length 0, so it accepts an empty value only; key 5 accepts up to 14 bytes.
            const std::size_t length = Hidpp20Device::PropertyLengths[address.first];
            if (bytes.size() > length)
                v.fail("property " + std::to_string(address.first) + " holds " +
                       std::to_string(length) + " bytes");
            // Stored at full length, as SetProperty does on the wire. For key 1 this also
            // guarantees that bytes[0] exists below, even when the scenario gives no bytes.
            bytes.resize(length, 0);
            // Mirrors setProperty() in the device: this value lives in extendedModelID, and
            // GetProperty reads it from there, so an entry in the map would not be seen.
            if (address == std::make_pair<uint8_t, uint8_t>(1, 0))
                config.extendedModelID = bytes[0];
            else
                config.properties[address] = bytes;
        }
    }
}

// Steps are appended in the order of the list, which is the order in which the device matches them
// to incoming packets.
void readDfu(const ScenarioNode &node, Hidpp20Device::Config &config)
{
    node.allowOnly({"status", "script"});
    config.dfuStatus = node.numberOr<uint8_t>("status", config.dfuStatus, 0xFF);
    if (auto script = node.optional("script")) {
        for (std::size_t i = 0; i < script->size(); ++i) {
            const ScenarioNode s = script->element(i);
            Hidpp20Device::DfuStep step;
            // A bare number is short for a step with that status and no notifications. In the
            // object form "status" must be given, while "notify" and "delayMs" may be left out.
            if (!s.value().is_object()) {
                step.status = uint8_t(s.number(0xFF));
            } else {
                s.allowOnly({"status", "notify", "delayMs"});
                step.status = uint8_t(s.member("status").number(0xFF));
                if (auto n = s.optional("notify"))
                    for (std::size_t k = 0; k < n->size(); ++k)
                        step.notify.push_back(uint8_t(n->element(k).number(0xFF)));
                // The delay is the gap between one notification and the next, at most ten minutes.
                step.delay = std::chrono::milliseconds(s.numberOr<unsigned>("delayMs", 0, 600000));
            }
            config.dfuScript.push_back(step);
        }
    }
}

// Each key falls back to the value already in the config, so a scenario names only what differs;
// without "voltage" it stays 3900. The fields are taken as given and not derived from one another:
// a charging status does not set the voltage flags here, though a later changeBattery() does set
// them.
void readBattery(const ScenarioNode &node, Hidpp20Device::Config &config)
{
    node.allowOnly({"voltage", "flags", "stateOfCharge", "levels", "status", "supportedLevels",
                    "capabilities", "nextLevel", "adcFlags", "adcError"});
    config.voltage = node.numberOr<uint16_t>("voltage", config.voltage, 0xFFFF);
    config.voltageFlags = node.numberOr<uint8_t>("flags", config.voltageFlags, 0xFF);
    config.stateOfCharge = node.numberOr<uint8_t>("stateOfCharge", config.stateOfCharge, 0xFF);
    config.levels = node.numberOr<uint8_t>("levels", config.levels, 0xFF);
    config.batteryStatus = node.numberOr<uint8_t>("status", config.batteryStatus, 0xFF);
    config.supportedLevels = node.numberOr<uint8_t>("supportedLevels", config.supportedLevels, 0xFF);
    config.batteryCapabilities =
        node.numberOr<uint8_t>("capabilities", config.batteryCapabilities, 0xFF);
    config.nextLevel = node.numberOr<uint8_t>("nextLevel", config.nextLevel, 0xFF);
    config.adcFlags = node.numberOr<uint8_t>("adcFlags", config.adcFlags, 0xFF);
    config.adcError = node.numberOr<uint8_t>("adcError", config.adcError, 0xFF);
}

} // namespace

// The keys readHidpp20() reads, kept apart so that callers can join them with keys of their own
// before checking a node. A key added to that function belongs here as well.
const ScenarioNode::Keys Hidpp20Fields = {
    "protocol", "features", "deviceName", "deviceType", "unitId", "transports", "modelIds",
    "extendedModelId", "capabilities", "serialNumber", "firmware", "battery", "hiddenFeatures",
    "hiddenFeaturesStuck", "deviceProperties", "dfu", "knobs", "online"};

// Builds the config section by section and then the device. It does not check for unknown keys;
// readDirectHidpp20() does so before calling it. The report types and the default name come from
// the caller, since they depend on how the device is attached.
std::shared_ptr<Hidpp20Device> readHidpp20(const ScenarioNode &node, const std::string &defaultName,
                                           uint8_t reportTypes)
{
    Hidpp20Device::Config config;
    if (auto p = node.optional("protocol"))
        readProtocol(*p, config);
    config.name = node.nameOr("deviceName", defaultName);
    // The device sends the length of its name in one byte and would cut a longer one, so it is
    // refused here.
    if (config.name.size() > 255) {
        if (node.has("deviceName"))
            node.member("deviceName").fail("at most 255 bytes");
        // The default name is the product: say so rather than miss a field.
        node.member("product").fail("longer than 255 bytes, the most a HID++ name holds; "
                                    "give a shorter \"deviceName\"");
    }
    if (auto t = node.optional("deviceType"))
        config.type = t->codeOf(ProtocolCodes::DeviceTypes, "device type");
    if (auto u = node.optional("unitId")) {
        const uint32_t id = uint32_t(u->number(0xFFFFFFFF));
        // Most significant byte first: 0x12345678 is stored as 12 34 56 78, with shifts of 24, 16,
        // 8 and 0.
        for (int i = 0; i < 4; ++i)
            config.unitID[i] = uint8_t(id >> (24 - 8 * i));
    }
    if (auto t = node.optional("transports"))
        config.transports = readTransports(*t);
    if (auto m = node.optional("modelIds")) {
        // Guards the fixed array of three; ids not given stay 0.
        if (m->size() > 3)
            m->fail("at most 3 model ids");
        for (std::size_t i = 0; i < m->size(); ++i)
            config.modelIDs[i] = uint16_t(m->element(i).number(0xFFFF));
    }
    config.extendedModelID = node.numberOr<uint8_t>("extendedModelId", 0, 0xFF);
    config.capabilities = node.numberOr<uint8_t>("capabilities", 0, 0xFF);
    if (auto s = node.optional("serialNumber")) {
        config.serialNumber = s->string();
        if (config.serialNumber.size() > 12)
            s->fail("at most 12 characters");
    }
    if (auto f = node.optional("firmware")) {
        // The entity count is one byte on the wire.
        if (f->size() > 255)
            f->fail("at most 255 firmware entities");
        for (std::size_t i = 0; i < f->size(); ++i)
            config.firmware.push_back(readFirmware(f->element(i)));
    }
    if (auto b = node.optional("battery"))
        readBattery(*b, config);
    // Limited to 0 and 1, the values the device accepts for this setting over the wire.
    config.hiddenFeatures = node.numberOr<uint8_t>("hiddenFeatures", 0, 1);
    config.hiddenFeaturesStuck = node.boolOr("hiddenFeaturesStuck", false);
    if (auto p = node.optional("deviceProperties"))
        readProperties(*p, config); // after extendedModelId: property 1 may set it
    if (auto d = node.optional("dfu"))
        readDfu(*d, config);

    // A given list replaces the default table completely, even when it is empty.
    // "deviceProperties" and "dfu" add no feature by themselves, so their settings can be reached
    // only if the list contains the matching id.
    if (auto f = node.optional("features")) {
        config.features = readFeatures(*f, config.refusals);
    } else {
        // The defaults are firmware at index 1 and name at index 2, with version 0 and no type
        // flags. The battery feature follows at index 3 if the node has a "battery" key, so the
        // indexes stay without gaps.
        config.features = {{Hidpp20Device::DeviceFWVersion, 1}, {Hidpp20Device::DeviceTypeName, 2}};
        if (node.has("battery"))
            config.features.push_back({Hidpp20Device::UnifiedBattery, 3});
    }

    // The config is moved from here on; later settings go through the device.
    auto device = std::make_shared<Hidpp20Device>(std::move(config), reportTypes);
    if (auto k = node.optional("knobs"))
        device->setKnobs(readKnobs(*k));
    // Applied last, so the device is fully set up when its online state is decided; without the
    // key it is on.
    device->setOnline(node.boolOr("online", true));
    return device;
}

ScenarioDevice readDirectHidpp20(const ScenarioNode &node)
{
    node.allowOnly(joinKeys(IdentityFields, Hidpp20Fields));
    ScenarioDevice device;
    // Must come before the model is built, because the product name it puts into device.info
    // becomes the default HID++ name.
    readIdentity(node, device.info, 0x5206, "HID++ 2.0 device");
    // Short and long are the collections to fall back on. The report types follow from the
    // resulting list, so the model supports what the device declares.
    device.info.collections = readCollections(
        node, {{Collections::hidppShort(), false}, {Collections::hidppLong(), false}});
    // Zero means that the list holds no HID++ collection, which would leave the model without a
    // report to answer in.
    const uint8_t types = reportTypesOf(device.info.collections);
    if (!types)
        node.fail("a HID++ device needs a HID++ collection (or kind \"plain\")");
    auto model = readHidpp20(node, device.info.product, types);
    // The knobs were set inside readHidpp20(), so the flag can be copied now; it is held by the
    // scenario device as well as by the model.
    device.immediateTimeouts = model->knobs().immediateTimeouts;
    device.model = model;
    return device;
}

} // namespace sim

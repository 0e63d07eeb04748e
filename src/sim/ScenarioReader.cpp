// Scenario text to devices: the JSON walk, with every error naming the file,
// the line and the field.

#include "sim/ScenarioDevice.h"

#include "hid/ReportRouting.h"
#include "sim/Collections.h"
#include "sim/Hidpp20Device.h"
#include "sim/LineIndex.h"
#include "sim/PlainDevice.h"
#include "sim/Receiver.h"
#include "sim/ScenarioError.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <set>

namespace sim {

namespace {

using json = nlohmann::json;

struct Source
{
    std::string origin;
    LineIndex lines;
};

// A value of the scenario with its place: the path for the line index and the
// name shown in errors ("devices[0].name").
class Node
{
public:
    Node(const Source &source, const json &value, std::string path, std::string name)
        : _source(source), _value(value), _path(std::move(path)), _name(std::move(name))
    {
    }

    const json &value() const { return _value; }
    const std::string &name() const { return _name; }

    std::string location() const
    {
        const int line = _source.lines.line(_path);
        return _source.origin + ":" + std::to_string(line) + ": " + _name;
    }

    [[noreturn]] void fail(const std::string &what) const
    {
        throw ScenarioError(location() + ": " + what);
    }

    void requireObject() const
    {
        if (!_value.is_object())
            fail("expected an object");
    }

    // Rejects members other than those listed, so that typos do not go unseen.
    void allowOnly(std::initializer_list<const char *> keys) const
    {
        requireObject();
        for (auto it = _value.begin(); it != _value.end(); ++it) {
            bool known = false;
            for (const char *key : keys)
                known = known || it.key() == key;
            if (!known)
                member(it.key()).fail("unknown field");
        }
    }

    bool has(const char *key) const { return _value.is_object() && _value.contains(key); }

    Node member(const std::string &key) const
    {
        requireObject();
        auto it = _value.find(key);
        if (it == _value.end())
            fail("missing field \"" + key + "\"");
        return Node(_source, *it, LineIndex::member(_path, key),
                    _name.empty() ? key : _name + "." + key);
    }

    std::optional<Node> optional(const char *key) const
    {
        if (!has(key))
            return std::nullopt;
        return member(key);
    }

    std::size_t size() const
    {
        if (!_value.is_array())
            fail("expected a list");
        return _value.size();
    }

    Node element(std::size_t index) const
    {
        size();
        return Node(_source, _value[index], LineIndex::element(_path, index),
                    _name + "[" + std::to_string(index) + "]");
    }

    // An integer, given as a JSON number or as a "0x..." string.
    uint64_t number(uint64_t max) const
    {
        const std::string range = "expected a number from 0 to " + std::to_string(max);
        uint64_t v = 0;
        if (_value.is_number_unsigned()) {
            v = _value.get<uint64_t>();
        } else if (_value.is_string()) {
            const std::string &s = _value.get_ref<const std::string &>();
            if (s.size() < 3 || s.size() > 18 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X'))
                fail(range + " (a JSON number or a \"0x...\" string)");
            for (std::size_t i = 2; i < s.size(); ++i) {
                const char c = s[i];
                int digit;
                if (c >= '0' && c <= '9')
                    digit = c - '0';
                else if (c >= 'a' && c <= 'f')
                    digit = c - 'a' + 10;
                else if (c >= 'A' && c <= 'F')
                    digit = c - 'A' + 10;
                else
                    fail(range + " (\"" + s + "\" is not hexadecimal)");
                if (v >> 60)
                    fail(range);
                v = v * 16 + digit;
            }
        } else {
            fail(range);
        }
        if (v > max)
            fail(range);
        return v;
    }

    std::string string() const
    {
        if (!_value.is_string())
            fail("expected a string");
        return _value.get<std::string>();
    }

    bool boolean() const
    {
        if (!_value.is_boolean())
            fail("expected true or false");
        return _value.get<bool>();
    }

private:
    const Source &_source;
    const json &_value;
    std::string _path;
    std::string _name;
};

template <typename T>
T numberOr(const Node &node, const char *key, T fallback, uint64_t max)
{
    auto child = node.optional(key);
    return child ? T(child->number(max)) : fallback;
}

std::string stringOr(const Node &node, const char *key, std::string fallback)
{
    auto child = node.optional(key);
    return child ? child->string() : fallback;
}

// "hidpp-short", or {"type": "keyboard", "reportId": 1, "openFails": true}.
HID::VirtualCollection readCollection(const Node &node, uint8_t ff43Set)
{
    std::string type;
    uint8_t reportId = 0;
    bool openFails = false;
    if (node.value().is_string()) {
        type = node.string();
    } else {
        node.allowOnly({"type", "reportId", "openFails"});
        type = node.member("type").string();
        reportId = numberOr<uint8_t>(node, "reportId", 0, 0xFF);
        if (auto f = node.optional("openFails"))
            openFails = f->boolean();
    }
    HID::VirtualCollection c;
    c.openFails = openFails;
    if (type == "hidpp-short")
        c.descriptor = Collections::hidppShort();
    else if (type == "hidpp-long")
        c.descriptor = Collections::hidppLong();
    else if (type == "hidpp-verylong")
        c.descriptor = Collections::hidppVeryLong();
    else if (type == "ff43-short")
        c.descriptor = Collections::ff43Short(ff43Set);
    else if (type == "ff43-long")
        c.descriptor = Collections::ff43Long(ff43Set);
    else if (type == "ff43-verylong")
        c.descriptor = Collections::ff43VeryLong(ff43Set);
    else if (type == "keyboard")
        c.descriptor = Collections::keyboard(reportId);
    else if (type == "mouse")
        c.descriptor = Collections::mouse(reportId);
    else if (type == "consumer")
        c.descriptor = Collections::consumer(reportId);
    else
        node.fail("unknown collection type \"" + type +
                  "\" (hidpp-short, hidpp-long, hidpp-verylong, ff43-short, ff43-long, "
                  "ff43-verylong, keyboard, mouse, consumer)");
    if (node.has("reportId") && type != "keyboard" && type != "mouse" && type != "consumer")
        node.member("reportId").fail("only keyboard, mouse and consumer collections take a "
                                     "report id (the HID++ ones have theirs)");
    return c;
}

std::string collectionType(const Node &node)
{
    if (node.value().is_string())
        return node.string();
    if (node.value().is_object() && node.value().contains("type") &&
        node.value()["type"].is_string())
        return node.value()["type"].get<std::string>();
    return {};
}

std::vector<HID::VirtualCollection> readCollections(const Node &list)
{
    // The 0xFF43 usages carry the set of every 0xFF43 report type present.
    uint8_t ff43Set = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string type = collectionType(list.element(i));
        if (type == "ff43-short")
            ff43Set |= 1;
        else if (type == "ff43-long")
            ff43Set |= 2;
        else if (type == "ff43-verylong")
            ff43Set |= 4;
    }
    std::vector<HID::VirtualCollection> collections;
    // A report id belongs to one collection, as opening the device demands:
    // a clash is named here, in the file's words.
    HID::ReportRouting routing;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Node element = list.element(i);
        collections.push_back(readCollection(element, ff43Set));
        for (const auto &report : collections.back().descriptor.reports) {
            const std::size_t *owner = routing.find(report.first.id);
            if (!owner || *owner == i)
                continue;
            const Node at = element.has("reportId") ? element.member("reportId") : element;
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", unsigned(report.first.id & 0xFF));
            at.fail("report id " + std::string(hex) + " is already used by " + list.name() + "[" +
                    std::to_string(*owner) + "]; each collection needs its own");
        }
        routing.add(collections.back().descriptor, i);
    }
    if (collections.empty())
        list.fail("a device needs at least one collection");
    return collections;
}

void readIdentity(const Node &node, HID::VirtualDeviceInfo &info, uint16_t productId,
                  const char *product)
{
    const Node name = node.member("name");
    info.name = name.string();
    if (info.name.empty())
        name.fail("the name must not be empty");
    for (const char c : info.name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            name.fail("control characters are not allowed in a name (it becomes the path)");
    info.vendorID = numberOr<uint16_t>(node, "vendorId", 0x1209, 0xFFFF);
    info.productID = numberOr<uint16_t>(node, "productId", productId, 0xFFFF);
    info.manufacturer = stringOr(node, "manufacturer", "Fjell");
    info.product = stringOr(node, "product", product);
}

ScenarioDevice readPlain(const Node &node)
{
    node.allowOnly({"kind", "name", "vendorId", "productId", "manufacturer", "product",
                    "collections"});
    ScenarioDevice device;
    readIdentity(node, device.info, 0x5207, "USB Keyboard");
    if (auto list = node.optional("collections"))
        device.info.collections = readCollections(*list);
    else
        device.info.collections = {{Collections::keyboard(), false}};
    device.model = std::make_shared<PlainDevice>();
    device.location = node.member("name").location();
    return device;
}

// A name from `names` (its position is the value) or a number.
uint8_t codeOf(const Node &node, const std::vector<const char *> &names, const char *what)
{
    if (node.value().is_string()) {
        const std::string s = node.string();
        if (s.rfind("0x", 0) != 0 && s.rfind("0X", 0) != 0) {
            std::string known;
            for (std::size_t i = 0; i < names.size(); ++i) {
                if (s == names[i])
                    return uint8_t(i);
                known += (i ? ", " : "") + std::string(names[i]);
            }
            node.fail("unknown " + std::string(what) + " \"" + s + "\" (" + known + ", or a number)");
        }
    }
    return uint8_t(node.number(0xFF));
}

const std::vector<const char *> DeviceTypeNames = {
    "keyboard", "remote-control", "numpad",   "mouse",      "trackpad",
    "trackball", "presenter",     "receiver", "headset",    "webcam",
    "steering-wheel", "joystick", "gamepad",  "dock",       "speaker",
    "microphone", "illumination-light", "programmable-controller", "car-sim-pedals", "adapter"};

const std::vector<const char *> FirmwareTypeNames = {
    "firmware", "bootloader", "hardware", "touchpad", "optical-sensor", "softdevice",
    "rf-companion-mcu", "factory-application", "rgb-custom-effect", "motor-drive"};

// Bytes from a string (taken as they are), a list of numbers or one number.
std::vector<uint8_t> bytesOf(const Node &node)
{
    if (node.value().is_string()) {
        const std::string s = node.string();
        return std::vector<uint8_t>(s.begin(), s.end());
    }
    if (node.value().is_array()) {
        std::vector<uint8_t> bytes;
        for (std::size_t i = 0; i < node.size(); ++i)
            bytes.push_back(uint8_t(node.element(i).number(0xFF)));
        return bytes;
    }
    return {uint8_t(node.number(0xFF))};
}

// true, false, [2, 5] or {"every": 3, "requests": [2, 5]}.
RequestSet readRequestSet(const Node &node)
{
    RequestSet set;
    const json &v = node.value();
    if (v.is_boolean()) {
        set.all = node.boolean();
        return set;
    }
    auto addList = [&set](const Node &list) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            const Node n = list.element(i);
            const unsigned request = unsigned(n.number(0xFFFFFFFF));
            if (request == 0)
                n.fail("requests are counted from 1");
            set.requests.insert(request);
        }
    };
    if (v.is_array()) {
        addList(node);
        return set;
    }
    if (!v.is_object())
        node.fail("expected true, false, a list of request numbers or {\"every\": N}");
    node.allowOnly({"every", "requests"});
    set.every = numberOr<unsigned>(node, "every", 0, 0xFFFFFFFF);
    if (auto list = node.optional("requests"))
        addList(*list);
    return set;
}

Knobs readKnobs(const Node &node)
{
    node.allowOnly({"latencyMs", "drop", "wrongLength", "wrongReportId", "shortAnswer",
                    "interleave", "immediateTimeouts"});
    Knobs knobs;
    knobs.latency = std::chrono::milliseconds(numberOr<unsigned>(node, "latencyMs", 0, 600000));
    if (auto n = node.optional("drop"))
        knobs.drop = readRequestSet(*n);
    if (auto n = node.optional("wrongLength"))
        knobs.wrongLength = readRequestSet(*n);
    if (auto n = node.optional("wrongReportId"))
        knobs.wrongReportID = readRequestSet(*n);
    if (auto n = node.optional("shortAnswer"))
        knobs.shortAnswer = readRequestSet(*n);
    knobs.interleave = numberOr<unsigned>(node, "interleave", 0, 100);
    if (auto n = node.optional("immediateTimeouts"))
        knobs.immediateTimeouts = n->boolean();
    return knobs;
}

bool boolOr(const Node &node, const char *key, bool fallback)
{
    auto child = node.optional(key);
    return child ? child->boolean() : fallback;
}

std::vector<Hidpp20Device::Feature> readFeatures(const Node &list)
{
    std::vector<Hidpp20Device::Feature> features;
    std::set<unsigned> ids, indexes;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Node f = list.element(i);
        f.allowOnly({"id", "index", "obsolete", "hidden", "version"});
        Hidpp20Device::Feature feature;
        const Node id = f.member("id");
        feature.id = uint16_t(id.number(0xFFFF));
        if (feature.id == Hidpp20Device::Root)
            id.fail("the root feature is always at index 0 and is not listed");
        const Node index = f.member("index");
        feature.index = uint8_t(index.number(0xFE));
        if (feature.index == 0)
            index.fail("index 0 is the root feature's");
        if (!ids.insert(feature.id).second)
            id.fail("feature listed twice");
        if (!indexes.insert(feature.index).second)
            index.fail("index used twice");
        feature.obsolete = boolOr(f, "obsolete", false);
        feature.hidden = boolOr(f, "hidden", false);
        feature.version = numberOr<uint8_t>(f, "version", 0, 0xFF);
        features.push_back(feature);
    }
    return features;
}

Hidpp20Device::Firmware readFirmware(const Node &node)
{
    node.allowOnly({"type", "prefix", "number", "revision", "build", "active", "transportId",
                    "extra"});
    Hidpp20Device::Firmware fw;
    if (auto t = node.optional("type")) {
        fw.type = codeOf(*t, FirmwareTypeNames, "firmware type");
        if (fw.type > 15)
            t->fail("expected a number from 0 to 15");
    }
    if (auto p = node.optional("prefix")) {
        fw.prefix = p->string();
        if (fw.prefix.size() > 3)
            p->fail("at most 3 characters");
    }
    fw.number = numberOr<uint8_t>(node, "number", 0, 0xFF);
    fw.revision = numberOr<uint8_t>(node, "revision", 0, 0xFF);
    fw.build = numberOr<uint16_t>(node, "build", 0, 0xFFFF);
    if (auto a = node.optional("active"))
        fw.active = a->value().is_boolean() ? uint8_t(a->boolean()) : uint8_t(a->number(0xFF));
    fw.transportID = numberOr<uint16_t>(node, "transportId", 0, 0xFFFF);
    if (auto e = node.optional("extra")) {
        const std::vector<uint8_t> extra = bytesOf(*e);
        if (extra.size() > 5)
            e->fail("at most 5 bytes");
        std::copy(extra.begin(), extra.end(), fw.extra.begin());
    }
    return fw;
}

uint8_t readTransports(const Node &node)
{
    if (!node.value().is_array())
        return uint8_t(node.number(0x0F));
    uint8_t flags = 0;
    for (std::size_t i = 0; i < node.size(); ++i) {
        const Node t = node.element(i);
        const std::string s = t.string();
        if (s == "bt")
            flags |= 0x01;
        else if (s == "btle")
            flags |= 0x02;
        else if (s == "wp")
            flags |= 0x04;
        else if (s == "usb")
            flags |= 0x08;
        else
            t.fail("unknown transport \"" + s + "\" (bt, btle, wp, usb)");
    }
    return flags;
}

// "5" or "5:1" (key, selector).
std::pair<uint8_t, uint8_t> propertyAddress(const Node &at, const std::string &text)
{
    unsigned key = 0, selector = 0;
    std::size_t i = 0;
    auto digits = [&](unsigned &out) {
        const std::size_t start = i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && i - start < 4)
            out = out * 10 + unsigned(text[i++] - '0');
        return i > start;
    };
    bool ok = digits(key);
    if (ok && i < text.size() && text[i] == ':') {
        ++i;
        ok = digits(selector);
    }
    if (!ok || i != text.size() || selector > 0xFF)
        at.fail("a property is named \"KEY\" or \"KEY:SELECTOR\"");
    if (key >= Hidpp20Device::PropertyLengths.size())
        at.fail("property keys are 0 to 9");
    return {uint8_t(key), uint8_t(selector)};
}

void readProperties(const Node &node, Hidpp20Device::Config &config)
{
    node.allowOnly({"nameCount", "name", "needHiddenFeatures", "values"});
    config.nameCount = numberOr<uint8_t>(node, "nameCount", config.nameCount, 0xFF);
    if (auto n = node.optional("name")) {
        config.configurableName = n->string();
        if (config.configurableName.size() > config.nameCount)
            n->fail("longer than nameCount");
    }
    config.propertiesNeedHiddenFeatures =
        boolOr(node, "needHiddenFeatures", config.propertiesNeedHiddenFeatures);
    if (auto values = node.optional("values")) {
        values->requireObject();
        for (auto it = values->value().begin(); it != values->value().end(); ++it) {
            const Node v = values->member(it.key());
            const auto address = propertyAddress(v, it.key());
            std::vector<uint8_t> bytes = bytesOf(v);
            const std::size_t length = Hidpp20Device::PropertyLengths[address.first];
            if (bytes.size() > length)
                v.fail("property " + std::to_string(address.first) + " holds " +
                       std::to_string(length) + " bytes");
            bytes.resize(length, 0);
            if (address == std::make_pair<uint8_t, uint8_t>(1, 0))
                config.extendedModelID = bytes[0];
            else
                config.properties[address] = bytes;
        }
    }
}

void readDfu(const Node &node, Hidpp20Device::Config &config)
{
    node.allowOnly({"status", "script"});
    config.dfuStatus = numberOr<uint8_t>(node, "status", config.dfuStatus, 0xFF);
    if (auto script = node.optional("script")) {
        for (std::size_t i = 0; i < script->size(); ++i) {
            const Node s = script->element(i);
            Hidpp20Device::DfuStep step;
            if (!s.value().is_object()) {
                step.status = uint8_t(s.number(0xFF));
            } else {
                s.allowOnly({"status", "notify", "delayMs"});
                step.status = uint8_t(s.member("status").number(0xFF));
                if (auto n = s.optional("notify"))
                    for (std::size_t k = 0; k < n->size(); ++k)
                        step.notify.push_back(uint8_t(n->element(k).number(0xFF)));
                step.delay = std::chrono::milliseconds(numberOr<unsigned>(s, "delayMs", 0, 600000));
            }
            config.dfuScript.push_back(step);
        }
    }
}

void readBattery(const Node &node, Hidpp20Device::Config &config)
{
    node.allowOnly({"voltage", "flags", "stateOfCharge", "levels", "status"});
    config.voltage = numberOr<uint16_t>(node, "voltage", config.voltage, 0xFFFF);
    config.voltageFlags = numberOr<uint8_t>(node, "flags", config.voltageFlags, 0xFF);
    config.stateOfCharge = numberOr<uint8_t>(node, "stateOfCharge", config.stateOfCharge, 0xFF);
    config.levels = numberOr<uint8_t>(node, "levels", config.levels, 0xFF);
    config.batteryStatus = numberOr<uint8_t>(node, "status", config.batteryStatus, 0xFF);
}

// The HID++ 2.0 fields, shared by direct and paired devices.
const std::initializer_list<const char *> Hidpp20Fields = {
    "protocol", "features", "deviceName", "deviceType", "unitId", "transports", "modelIds",
    "extendedModelId", "capabilities", "serialNumber", "firmware", "battery", "hiddenFeatures",
    "hiddenFeaturesStuck", "deviceProperties", "dfu", "knobs", "online"};

std::shared_ptr<Hidpp20Device> readHidpp20(const Node &node, const std::string &defaultName,
                                           uint8_t reportTypes)
{
    Hidpp20Device::Config config;
    if (auto p = node.optional("protocol")) {
        const std::string s = p->string();
        // Digits only, each part 0 to 255: no signs, spaces or other forms.
        std::size_t i = 0;
        auto part = [&](unsigned &out) {
            const std::size_t start = i;
            while (i < s.size() && i - start < 4 && s[i] >= '0' && s[i] <= '9')
                out = out * 10 + unsigned(s[i++] - '0');
            return i > start && out <= 255;
        };
        unsigned major = 0, minor = 0;
        bool ok = part(major) && i < s.size() && s[i] == '.';
        ++i;
        ok = ok && part(minor) && i == s.size();
        if (!ok)
            p->fail("expected \"MAJOR.MINOR\", e.g. \"4.2\"");
        config.protocolMajor = uint8_t(major);
        config.protocolMinor = uint8_t(minor);
    }
    config.name = stringOr(node, "deviceName", defaultName);
    if (config.name.size() > 255) {
        if (node.has("deviceName"))
            node.member("deviceName").fail("at most 255 bytes");
        // The default name is the product: say so rather than miss a field.
        node.member("product").fail("longer than 255 bytes, the most a HID++ name holds; "
                                    "give a shorter \"deviceName\"");
    }
    if (auto t = node.optional("deviceType"))
        config.type = codeOf(*t, DeviceTypeNames, "device type");
    if (auto u = node.optional("unitId")) {
        const uint32_t id = uint32_t(u->number(0xFFFFFFFF));
        for (int i = 0; i < 4; ++i)
            config.unitID[i] = uint8_t(id >> (24 - 8 * i));
    }
    if (auto t = node.optional("transports"))
        config.transports = readTransports(*t);
    if (auto m = node.optional("modelIds")) {
        if (m->size() > 3)
            m->fail("at most 3 model ids");
        for (std::size_t i = 0; i < m->size(); ++i)
            config.modelIDs[i] = uint16_t(m->element(i).number(0xFFFF));
    }
    config.extendedModelID = numberOr<uint8_t>(node, "extendedModelId", 0, 0xFF);
    config.capabilities = numberOr<uint8_t>(node, "capabilities", 0, 0xFF);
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
    config.hiddenFeatures = numberOr<uint8_t>(node, "hiddenFeatures", 0, 1);
    config.hiddenFeaturesStuck = boolOr(node, "hiddenFeaturesStuck", false);
    if (auto p = node.optional("deviceProperties"))
        readProperties(*p, config); // after extendedModelId: property 1 may set it
    if (auto d = node.optional("dfu"))
        readDfu(*d, config);

    if (auto f = node.optional("features")) {
        config.features = readFeatures(*f);
    } else {
        config.features = {{Hidpp20Device::DeviceFWVersion, 1}, {Hidpp20Device::DeviceTypeName, 2}};
        if (node.has("battery"))
            config.features.push_back({Hidpp20Device::UnifiedBattery, 3});
    }

    auto device = std::make_shared<Hidpp20Device>(std::move(config), reportTypes);
    if (auto k = node.optional("knobs"))
        device->setKnobs(readKnobs(*k));
    device->setOnline(boolOr(node, "online", true));
    return device;
}

// The HID++ report types of a device's collections.
uint8_t reportTypesOf(const std::vector<HID::VirtualCollection> &collections)
{
    uint8_t types = 0;
    for (const HID::VirtualCollection &c : collections) {
        const HID::Usage usage = c.descriptor.usage;
        if (usage.usage_page == 0xFF00 || usage.usage_page == 0xFF43) {
            const uint8_t low = uint8_t(usage.usage);
            if (low == HidppModel::Short || low == HidppModel::Long || low == HidppModel::VeryLong)
                types |= low;
        }
    }
    return types;
}

std::vector<std::string> withIdentity(std::initializer_list<const char *> extra)
{
    std::vector<std::string> keys = {"kind", "name", "vendorId", "productId", "manufacturer",
                                     "product", "collections"};
    keys.insert(keys.end(), extra.begin(), extra.end());
    return keys;
}

void allowOnly(const Node &node, const std::vector<std::string> &keys)
{
    node.requireObject();
    for (auto it = node.value().begin(); it != node.value().end(); ++it)
        if (std::find(keys.begin(), keys.end(), it.key()) == keys.end())
            node.member(it.key()).fail("unknown field");
}

ScenarioDevice readDirectHidpp20(const Node &node)
{
    std::vector<std::string> keys = withIdentity({});
    keys.insert(keys.end(), Hidpp20Fields.begin(), Hidpp20Fields.end());
    allowOnly(node, keys);
    ScenarioDevice device;
    readIdentity(node, device.info, 0x5206, "HID++ 2.0 device");
    if (auto list = node.optional("collections"))
        device.info.collections = readCollections(*list);
    else
        device.info.collections = {{Collections::hidppShort(), false},
                                   {Collections::hidppLong(), false}};
    const uint8_t types = reportTypesOf(device.info.collections);
    if (!types)
        node.fail("a HID++ device needs a HID++ collection (or kind \"plain\")");
    auto model = readHidpp20(node, device.info.product, types);
    device.immediateTimeouts = model->knobs().immediateTimeouts;
    device.model = model;
    device.location = node.member("name").location();
    return device;
}

// The receiver's kind code from the HID++ 2.0 device type.
uint8_t pairingKind(uint8_t deviceType)
{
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
    if (!(config.transports & 0x04))
        return config.modelIDs[0];
    const int before = (config.transports & 0x01 ? 1 : 0) + (config.transports & 0x02 ? 1 : 0);
    return config.modelIDs[before];
}

Receiver::Pairing readPairing(const Node &node, uint8_t reportTypes)
{
    std::vector<std::string> keys = {"index", "wirelessProductId", "deviceKind", "pairedName",
                                     "serial", "extended", "powerSwitch", "byte1", "byte2"};
    keys.insert(keys.end(), Hidpp20Fields.begin(), Hidpp20Fields.end());
    allowOnly(node, keys);
    Receiver::Pairing pairing;
    pairing.device = readHidpp20(node, "Wireless Device", reportTypes);
    if (pairing.device->knobs().immediateTimeouts)
        node.member("knobs").member("immediateTimeouts").fail("set it on the receiver: it applies to the link");
    const Hidpp20Device::Config config = pairing.device->state();
    pairing.wirelessProductID =
        numberOr<uint16_t>(node, "wirelessProductId", wirelessModelID(config), 0xFFFF);
    pairing.deviceType = pairingKind(config.type);
    if (auto k = node.optional("deviceKind"))
        pairing.deviceType = codeOf(*k, {"unknown", "keyboard", "mouse", "numpad", "presenter",
                                         "remote-control", "reserved", "reserved", "trackball",
                                         "touchpad"},
                                    "device kind");
    pairing.name = stringOr(node, "pairedName", config.name.substr(0, 14));
    if (pairing.name.size() > 14)
        node.member("pairedName").fail("at most 14 bytes");
    pairing.serial = numberOr<uint32_t>(node, "serial", 0, 0xFFFFFFFF);
    pairing.extended = numberOr<uint32_t>(node, "extended", 0, 0xFFFFFFFF);
    pairing.powerSwitch = numberOr<uint8_t>(node, "powerSwitch", 0, 0x0F);
    pairing.byte1 = numberOr<uint8_t>(node, "byte1", pairing.byte1, 0xFF);
    pairing.byte2 = numberOr<uint8_t>(node, "byte2", pairing.byte2, 0xFF);
    return pairing;
}

ScenarioDevice readReceiver(const Node &node)
{
    allowOnly(node, withIdentity({"maxDevices", "paired", "knobs"}));
    ScenarioDevice device;
    readIdentity(node, device.info, 0x5201, "USB Receiver");
    if (auto list = node.optional("collections"))
        device.info.collections = readCollections(*list);
    else
        for (HID::ReportCollection &collection : Collections::receiver())
            device.info.collections.push_back({std::move(collection), false});
    const uint8_t types = reportTypesOf(device.info.collections);
    if (!types)
        node.fail("a receiver needs a HID++ collection");

    Receiver::Config config;
    config.maxDevices = numberOr<uint8_t>(node, "maxDevices", 6, 6);
    if (config.maxDevices == 0)
        node.member("maxDevices").fail("expected a number from 1 to 6");
    if (auto paired = node.optional("paired")) {
        for (std::size_t i = 0; i < paired->size(); ++i) {
            const Node p = paired->element(i);
            p.requireObject();
            const Node index = p.member("index");
            const unsigned slot = unsigned(index.number(6));
            if (slot == 0 || slot > config.maxDevices)
                index.fail("expected a device index from 1 to maxDevices (" +
                           std::to_string(config.maxDevices) + ")");
            if (config.slots[slot - 1])
                index.fail("device index used twice");
            config.slots[slot - 1] = readPairing(p, types);
        }
    }
    auto model = std::make_shared<Receiver>(std::move(config), types);
    if (auto k = node.optional("knobs"))
        model->setKnobs(readKnobs(*k));
    device.immediateTimeouts = model->knobs().immediateTimeouts;
    device.model = model;
    device.location = node.member("name").location();
    return device;
}

ScenarioDevice readDevice(const Node &node)
{
    node.requireObject();
    const Node kindNode = node.member("kind");
    const std::string kind = kindNode.string();
    if (kind == "plain")
        return readPlain(node);
    if (kind == "hidpp20")
        return readDirectHidpp20(node);
    if (kind == "receiver")
        return readReceiver(node);
    kindNode.fail("unknown kind \"" + kind + "\" (receiver, hidpp20, plain)");
}

// The text of a parser exception without its "[json.exception....] " tag.
std::string exceptionText(const json::exception &e)
{
    const std::string text = e.what();
    const std::size_t bracket = text.find("] ");
    return bracket == std::string::npos ? text : text.substr(bracket + 2);
}

std::string parseErrorText(const json::parse_error &e)
{
    // "[json.exception.parse_error.101] parse error at line 3, column 5: reason"
    std::string text = e.what();
    const std::size_t column = text.find(", column ");
    if (column != std::string::npos) {
        const std::size_t colon = text.find(": ", column);
        if (colon != std::string::npos)
            return text.substr(colon + 2);
    }
    return exceptionText(e);
}

// Takes every value and keeps the position of the error that ends the parse.
struct ErrorPosition : json::json_sax_t
{
    std::size_t position = 0;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t &) override { return true; }
    bool string(string_t &) override { return true; }
    bool binary(binary_t &) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t &) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t at, const std::string &, const nlohmann::detail::exception &) override
    {
        position = at;
        return false;
    }
};

} // namespace

std::vector<ScenarioDevice> readScenario(const std::string &text, const std::string &origin)
{
    if (text.size() > MaxScenarioBytes)
        throw ScenarioError(origin + ": scenario file too large (more than " +
                            std::to_string(MaxScenarioBytes / (1024 * 1024)) + " MiB)");
    // The parser takes a NUL byte for the end of the text and would ignore
    // what follows.
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos)
        throw ScenarioError(origin + ":" + std::to_string(LineIndex::lineOfOffset(text, nul)) +
                            ": invalid JSON: a NUL byte in the text");
    json document;
    try {
        document = json::parse(text);
    } catch (const json::parse_error &e) {
        // The parser's position is the byte it stopped at, 1-based.
        const std::size_t offset = e.byte > 0 ? e.byte - 1 : 0;
        throw ScenarioError(origin + ":" + std::to_string(LineIndex::lineOfOffset(text, offset)) +
                            ": invalid JSON: " + parseErrorText(e));
    } catch (const json::exception &e) {
        // Valid syntax the parser still refuses (a number beyond a double,
        // say): a second pass finds where it stopped.
        ErrorPosition where;
        json::sax_parse(text, &where);
        const std::size_t offset = where.position > 0 ? where.position - 1 : 0;
        throw ScenarioError(origin + ":" + std::to_string(LineIndex::lineOfOffset(text, offset)) +
                            ": invalid JSON: " + exceptionText(e));
    }
    const Source source{origin, LineIndex(text)};
    const Node top(source, document, "", "");
    if (!document.is_object())
        throw ScenarioError(origin + ":" + std::to_string(source.lines.line("")) +
                            ": expected an object with a \"devices\" list");
    top.allowOnly({"devices", "comment"});
    const Node devices = top.member("devices");
    if (devices.size() > MaxScenarioDevices)
        devices.fail("at most " + std::to_string(MaxScenarioDevices) + " devices in one scenario");
    std::vector<ScenarioDevice> result;
    try {
        for (std::size_t i = 0; i < devices.size(); ++i)
            result.push_back(readDevice(devices.element(i)));
    } catch (const json::exception &e) {
        // Not expected from a checked walk; still a scenario error.
        throw ScenarioError(origin + ": " + exceptionText(e));
    }
    return result;
}

} // namespace sim

#include "Hidpp20Recorder.h"

#include "hidpp20/Device.h"
#include "hidpp20/FeatureClient.h"
#include "hidpp20/IADCMeasurement.h"
#include "hidpp20/IBatteryLevelStatus.h"
#include "hidpp20/IBatteryVoltage.h"
#include "hidpp20/IDFU.h"
#include "hidpp20/IDeviceFWVersion.h"
#include "hidpp20/IDeviceProperty.h"
#include "hidpp20/IDeviceTypeName.h"
#include "hidpp20/IFeatureSet.h"
#include "hidpp20/IHiddenFeatures.h"
#include "hidpp20/IRoot.h"
#include "hidpp20/IUnifiedBattery.h"
#include "native/DeviceInfo.h"
#include "native/DevicePropertyLengthMap.h"
#include "native/HIDPPDeviceManager.h"
#include "native/HiddenFeatures.h"

#include <algorithm>

namespace record {

namespace {

constexpr uint16_t FeatureSet = HIDPP20::IFeatureSet::ID;
constexpr uint16_t DeviceFWVersion = HIDPP20::IDeviceFWVersion::ID;
constexpr uint16_t DeviceTypeName = HIDPP20::IDeviceTypeName::ID;
constexpr uint16_t BatteryLevelStatus = HIDPP20::IBatteryLevelStatus::ID;
constexpr uint16_t BatteryVoltage = HIDPP20::IBatteryVoltage::ID;
constexpr uint16_t UnifiedBattery = HIDPP20::IUnifiedBattery::ID;
constexpr uint16_t DeviceProperty = HIDPP20::IDeviceProperty::ID;
constexpr uint16_t HiddenFeatures = HIDPP20::IHiddenFeatures::ID;
constexpr uint16_t ADCMeasurement = HIDPP20::IADCMeasurement::ID;

// Looked up one by one through the root feature, after the walk of the
// feature set when the device has one: every feature the library knows.
constexpr uint16_t KnownFeatures[] = {FeatureSet,     DeviceFWVersion, DeviceTypeName, HIDPP20::IDFU::ID,
                                      BatteryLevelStatus, BatteryVoltage, UnifiedBattery, DeviceProperty,
                                      HiddenFeatures, ADCMeasurement};

} // namespace

// Both arguments are kept as references, so the device and the options must outlive the recorder.
Hidpp20Recorder::Hidpp20Recorder(HIDPP20::Device &device, const RecordOptions &options)
    : _device(device), _options(options)
{
}

Hidpp20Recorder::Feature *Hidpp20Recorder::feature(uint16_t id)
{
    // The result points into _features and stays valid only until add() appends, which may move
    // the entries; look the feature up again after that.
    for (Feature &f : _features)
        if (f.id == id)
            return &f;
    return nullptr;
}

void Hidpp20Recorder::add(uint16_t id, uint8_t index, uint8_t type, uint8_t version)
{
    // The scenario holds each id and each index once, and no root entry.
    if (id == 0 || index == 0 || index == 0xFF || feature(id))
        return;
    // The first entry to claim an index keeps it; a later id with the same index is dropped, just
    // as a repeated id is above.
    for (const Feature &f : _features)
        if (f.index == index)
            return;
    _features.push_back({id, index, type, version, {}, {}});
}

std::optional<Bytes> Hidpp20Recorder::call(uint16_t id, uint8_t function, const Bytes &params)
{
    Feature *f = feature(id);
    if (!f)
        return std::nullopt;
    const uint8_t index = f->index;
    Outcome outcome = attempt([&] {
        return _device.callFeature(index, function, params, HIDPP20::FeatureClient::Timeout);
    });
    // One error is kept per function, the latest replacing the one before. No error and no answer
    // counts as silence. A later success clears neither note.
    if (outcome.error)
        f->errors[function] = outcome.error;
    else if (!outcome.answer)
        f->ignored.insert(function);
    return outcome.answer;
}

void Hidpp20Recorder::readLibraryView()
{
    // What the library itself asks when it lists the device and reads its
    // battery, request for request, so that a recorded exchange answers it.
    auto info = std::make_shared<TavloNative::DeviceInfo>();
    // The library needs objects to fill, but nothing reads them afterwards; the recorded fields
    // come from the methods that follow.
    auto battery = std::make_shared<TavloNative::BatteryInfo>();
    answered([&] { TavloNative::HIDPPDeviceManager::GetDeviceTypeName(&_device, info); });
    answered([&] { TavloNative::HIDPPDeviceManager::GetFirmwareInfo(&_device, info); });
    answered([&] { TavloNative::HIDPPDeviceManager::GetBatteryVoltage(&_device, battery); });
}

void Hidpp20Recorder::readFeatureTable()
{
    // The root feature answers index, type and version for an id.
    auto lookUp = [&](uint16_t id) {
        const Outcome o = attempt([&] {
            return _device.callFeature(HIDPP20::IRoot::index, HIDPP20::IRoot::GetFeature,
                                       {uint8_t(id >> 8), uint8_t(id)}, HIDPP20::FeatureClient::Timeout);
        });
        if (o.answer && o.answer->size() >= 3 && (*o.answer)[0] != 0)
            add(id, (*o.answer)[0], (*o.answer)[1], (*o.answer)[2]);
    };
    lookUp(FeatureSet);
    if (feature(FeatureSet)) {
        if (auto count = call(FeatureSet, 0); count && !count->empty()) {
            for (unsigned i = 1; i <= (*count)[0] && i < 0xFF; ++i) {
                auto entry = call(FeatureSet, 1, {uint8_t(i)});
                // A short answer has no room for the version.
                if (entry && entry->size() >= 3)
                    add(be16(*entry, 0), uint8_t(i), (*entry)[2], entry->size() > 3 ? (*entry)[3] : 0);
            }
            // An index the device refuses is a gap in its table, not a
            // refusal of the function as a whole.
            feature(FeatureSet)->errors.erase(1);
        }
    }
    // After a walk too, every feature the library knows is looked up: the
    // library finds its features through the root feature, and the exchange
    // is to hold those answers, "absent" ones included.
    for (uint16_t id : KnownFeatures)
        lookUp(id);
}

void Hidpp20Recorder::readName(Json &out)
{
    auto count = call(DeviceTypeName, 0);
    if (count && !count->empty()) {
        std::string name;
        // The length so far is the offset of the next request: with a count of 20 and pieces of 16
        // characters, the offsets are 0 and 16.
        while (name.size() < (*count)[0]) {
            auto piece = call(DeviceTypeName, 1, {uint8_t(name.size())});
            if (!piece)
                break;
            const std::string text = textOf(piece->begin(), piece->end());
            // An empty piece would leave the offset unchanged, and the loop would repeat the same
            // request without end.
            if (text.empty())
                break;
            name += text;
        }
        // A name whose later pieces failed is still written, as far as it was read.
        out["deviceName"] = name;
    }
    if (auto type = call(DeviceTypeName, 2); type && !type->empty())
        out["deviceType"] = (*type)[0];
}

void Hidpp20Recorder::readFirmware(Json &out)
{
    // Byte 14 is the last one used below, hence the minimum of 15; a shorter answer leaves out all
    // the firmware fields, the serial number included.
    auto info = call(DeviceFWVersion, 0);
    if (!info || info->size() < 15)
        return;
    const Bytes &r = *info;
    out["unitId"] = hex(be32(r, 1), 8);
    Json transports = Json::array();
    const char *names[] = {"bt", "btle", "wp", "usb"};
    // Bit n of byte 6 stands for names[n]: 0x05 gives "bt" and "wp". Higher bits are ignored.
    for (int bit = 0; bit < 4; ++bit)
        if (r[6] & (1 << bit))
            transports.push_back(names[bit]);
    out["transports"] = transports;
    out["modelIds"] = Json::array({hex(be16(r, 7), 4), hex(be16(r, 9), 4), hex(be16(r, 11), 4)});
    out["extendedModelId"] = r[13];
    // Read by readProperties(), which then leaves out property key 1, so this method has to run
    // before it.
    _has_extended_model_id = true;
    out["capabilities"] = r[14];
    // A refusal is noted on the feature by call(), and the field is simply left out.
    if (auto serial = call(DeviceFWVersion, 2); serial && serial->size() >= 12) {
        const std::string text = textOf(serial->begin(), serial->begin() + 12);
        if (!text.empty())
            out["serialNumber"] = text;
    }
    Json firmware = Json::array();
    // Byte 0 of the first answer is the number of entities, which are numbered from 0.
    for (unsigned i = 0; i < r[0]; ++i) {
        auto entity = call(DeviceFWVersion, 1, {uint8_t(i)});
        if (!entity || entity->size() < 16)
            break; // the list of entities holds no gaps
        const Bytes &e = *entity;
        // Only the low four bits of the first byte are the type: 0x21 is recorded as 1.
        Json fw = {{"type", e[0] & 0x0F},
                   {"prefix", textOf(e.begin() + 1, e.begin() + 4)},
                   {"number", hex(e[4], 2)},
                   {"revision", hex(e[5], 2)},
                   {"build", hex(be16(e, 6), 4)},
                   {"active", e[8]},
                   {"transportId", hex(be16(e, 9), 4)}};
        // The five extra bytes are written together, and only if one of them is not zero. They end
        // at byte 15, which is why an entity needs 16 bytes.
        if (std::any_of(e.begin() + 11, e.begin() + 16, [](uint8_t b) { return b != 0; }))
            fw["extra"] = Json::array({e[11], e[12], e[13], e[14], e[15]});
        firmware.push_back(fw);
    }
    out["firmware"] = firmware;
}

void Hidpp20Recorder::readBattery(Json &out)
{
    // The scenario shares some fields between the features (the voltage of
    // 0x1001 and 0x1F20, the charge of 0x1004 and 0x1000): they are read in
    // the reverse of the library's order, so the feature it uses wins.
    Json battery = Json::object();
    if (auto m = call(ADCMeasurement, 0); m && m->size() >= 3) {
        battery["voltage"] = be16(*m, 0);
        battery["adcFlags"] = (*m)[2];
    }
    if (auto s = call(BatteryLevelStatus, 0); s && s->size() >= 3) {
        battery["stateOfCharge"] = (*s)[0];
        battery["nextLevel"] = (*s)[1];
        battery["status"] = (*s)[2];
    }
    if (auto c = call(UnifiedBattery, 0); c && c->size() >= 2) {
        battery["supportedLevels"] = hex((*c)[0], 2);
        battery["capabilities"] = (*c)[1];
    }
    if (auto s = call(UnifiedBattery, 1); s && s->size() >= 3) {
        // Replaces the charge from BatteryLevelStatus if that feature answered too, as the status
        // below does; nextLevel is not touched and stays from the older feature.
        battery["stateOfCharge"] = (*s)[0];
        battery["levels"] = hex((*s)[1], 2);
        battery["status"] = (*s)[2];
    }
    if (auto v = call(BatteryVoltage, 0); v && v->size() >= 3) {
        // Replaces the voltage from ADCMeasurement, while adcFlags stays beside the new flags.
        battery["voltage"] = be16(*v, 0);
        battery["flags"] = hex((*v)[2], 2);
    }
    if (!battery.empty())
        out["battery"] = battery;
}

void Hidpp20Recorder::readHiddenFeatures(Json &out)
{
    // Whatever is not zero is recorded as 1, so an answer of 5 becomes 1 and 0 stays 0.
    if (auto status = call(HiddenFeatures, 0); status && !status->empty())
        out["hiddenFeatures"] = std::min<uint8_t>((*status)[0], 1);
}

void Hidpp20Recorder::readProperties(Json &out)
{
    // Checked before anything else, so that hidden features are not switched on for a device that
    // has no properties to read.
    if (!feature(DeviceProperty))
        return;
    Json properties = Json::object();
    Json values = Json::object();
    // The property operations' own way: the hidden features on for the
    // reads, off again however they end.
    answered([&] {
        TavloNative::withHiddenFeatures(&_device, [&] {
            HIDPP20::IDeviceProperty names(&_device);
            answered([&] { properties["nameCount"] = names.getDeviceNameCount(); });
            // Key 0 is not asked for. Each key has its own answered() call, so one that fails is
            // skipped and the next is still tried.
            for (uint8_t key = 1; key < TavloNative::DevicePropertyKeyCount; ++key) {
                Bytes value;
                if (!answered([&] {
                        HIDPP20::IDeviceProperty property(&_device);
                        property.getProperty(key, 0, value);
                    }))
                    continue;
                // Key 1 is the extended model id: the scenario has one, which
                // 0x0003 gave already.
                if (key == 1 && _has_extended_model_id)
                    continue;
                // The value is cut to the length listed for its key, then loses its trailing
                // zeros. With a length of 4, the bytes 41 42 00 00 07 become 41 42. A value of
                // zeros alone ends up empty and is not recorded.
                value.resize(std::min<std::size_t>(value.size(), TavloNative::DevicePropertyLengthMap[key]));
                while (!value.empty() && value.back() == 0)
                    value.pop_back();
                if (!value.empty())
                    values[std::to_string(key)] = bytesJson(value);
            }
            return true;
        });
    });
    if (!values.empty())
        properties["values"] = values;
    if (!properties.empty())
        out["deviceProperties"] = properties;
}

Json Hidpp20Recorder::featuresJson() const
{
    // Sorts a copy, as the method is const. add() keeps indexes unique, so the order is fully
    // determined.
    std::vector<Feature> sorted = _features;
    std::sort(sorted.begin(), sorted.end(), [](const Feature &a, const Feature &b) { return a.index < b.index; });
    Json list = Json::array();
    for (const Feature &f : sorted) {
        Json entry = {{"id", hex(f.id, 4)}, {"index", f.index}};
        // The three flags are independent bits, written only when set: a type of 0x60 gives both
        // "hidden" and "engineering".
        if (f.type & 0x80)
            entry["obsolete"] = true;
        if (f.type & 0x40)
            entry["hidden"] = true;
        if (f.type & 0x20)
            entry["engineering"] = true;
        // A missing version therefore means 0, which is also what readFeatureTable() stores when
        // the answer was too short to hold one.
        if (f.version)
            entry["version"] = f.version;
        if (!f.errors.empty()) {
            Json errors = Json::object();
            for (const auto &e : f.errors)
                errors[std::to_string(e.first)] = hex(e.second, 2);
            entry["errors"] = errors;
        }
        // A function can appear here and under "errors" too, if one call to it was refused and
        // another got no answer.
        if (!f.ignored.empty())
            entry["ignored"] = Json(std::vector<unsigned>(f.ignored.begin(), f.ignored.end()));
        list.push_back(entry);
    }
    return list;
}

void Hidpp20Recorder::record(Json &out)
{
    const auto version = _device.protocolVersion();
    out["protocol"] = std::to_string(std::get<0>(version)) + "." + std::to_string(std::get<1>(version));
    // The library's own reads as it makes them: nothing more after a time-out.
    if (_options.libraryReads)
        readLibraryView();
    // Then a function the device ignores is a fact to record, not the end.
    _device.keepAskingAfterTimeouts();
    readFeatureTable();
    readName(out);
    readFirmware(out);
    readBattery(out);
    readHiddenFeatures(out);
    if (_options.withProperties)
        readProperties(out);
    out["features"] = featuresJson();
}

} // namespace record

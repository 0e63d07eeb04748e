/*
 * Answers HID++ 2.0 requests from a Config that is both the description of the device and its live
 * state. handle() filters a request, lets configured refusals cut in, and passes the rest through
 * call() to the function for that feature id. What comes back is a Result with parameters or an
 * error code, plus later notifications, and handle() turns it into reports. Requests that write
 * change _config, so later answers and state() show the change. changeBattery() alters the same
 * fields from outside the wire; it, state() and dfuPackets() hold _mutex while they touch the
 * shared data.
 */
#include "sim/Hidpp20Device.h"

#include <algorithm>

namespace sim {

// The values stand in the class declaration, so a changed length is edited there. This line
// repeats the type and size and must match them.
constexpr std::array<uint8_t, 10> Hidpp20Device::PropertyLengths;

namespace {

// The feature-type byte the root feature and the feature set answer.
uint8_t typeByte(const Hidpp20Device::Feature &feature)
{
    // An obsolete and hidden feature gives 0x80 | 0x40 = 0xC0; one with no flag set gives 0.
    return uint8_t((feature.obsolete ? 0x80 : 0) | (feature.hidden ? 0x40 : 0) | (feature.engineering ? 0x20 : 0));
}

// Drops the report id, device index, feature index and function byte. The report must have at
// least these four bytes; a 7-byte short report leaves 3 parameters, a 20-byte long one 16.
std::vector<uint8_t> parametersOf(const std::vector<uint8_t> &report)
{
    return std::vector<uint8_t>(report.begin() + 4, report.end());
}

// High byte first, as HID++ sends its numbers: 3900 is 0x0F3C and goes out as 0x0F, 0x3C.
void putBigEndian(std::vector<uint8_t> &out, uint16_t value)
{
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

} // namespace

Hidpp20Device::Hidpp20Device(Config config, uint8_t reportTypes)
    : HidppModel(reportTypes), _config(std::move(config))
{
}

// Stores the step first and builds the notification second, so requests that follow agree with
// what was announced. Voltage and ADC flags are derived here from the status, whereas a Config may
// give them independently.
std::optional<std::vector<uint8_t>> Hidpp20Device::changeBattery(const BatteryStep &step, uint8_t deviceIndex)
{
    constexpr uint8_t ExternalPower = 0x80, Complete = 0x01;
    constexpr uint8_t Present = 0x01, ADCCharging = 0x02;
    constexpr uint8_t Charging = 1, Full = 3, ChargingSlow = 4;
    // A full battery counts as charging because it is still on external power. Status 3 leads to
    // voltage flags 0x81 and ADC flags 0x03, status 0 to 0x00 and 0x01; a status outside the three
    // named ones is treated like discharging.
    const bool charging = step.status == Charging || step.status == ChargingSlow || step.status == Full;
    // Sampled once, before the lock. It decides only whether a notification is returned, not
    // whether the state changes.
    const bool on = online();
    std::lock_guard<std::mutex> lock(_mutex);
    // Tests whether a value was given, not whether it is non-zero: an explicit 0 is stored, an
    // absent value keeps the old one.
    if (step.millivolts)
        _config.voltage = *step.millivolts;
    if (step.level)
        _config.stateOfCharge = *step.level;
    _config.batteryStatus = step.status;
    _config.voltageFlags = charging ? uint8_t(ExternalPower | (step.status == Full ? Complete : 0)) : uint8_t(0);
    _config.adcFlags = uint8_t(Present | (charging ? ADCCharging : 0));
    // Ends a configured error state, so adcMeasurement() answers with the voltage from here on.
    _config.adcError = 0;
    // The state is already stored, so a device switched off during the change reports the new
    // values once it is asked again.
    if (!on)
        return std::nullopt;
    // The ids are the outer loop, so their order here sets the priority and the order of the
    // feature table does not matter. A device with both 0x1004 and 0x1001 notifies from 0x1001
    // only, because the first match returns.
    for (uint16_t id : {BatteryVoltage, UnifiedBattery, BatteryLevelStatus, ADCMeasurement}) {
        for (const Feature &feature : _config.features) {
            if (feature.id != id)
                continue;
            std::vector<uint8_t> params;
            switch (id) {
            case BatteryVoltage:
                putBigEndian(params, _config.voltage);
                params.push_back(_config.voltageFlags);
                break;
            case UnifiedBattery:
                // One byte more than unifiedBattery() answers for function 1: the last is 1 while
                // charging and 0 otherwise.
                params = {_config.stateOfCharge, _config.levels, _config.batteryStatus, uint8_t(charging)};
                break;
            case BatteryLevelStatus:
                params = {_config.stateOfCharge, _config.nextLevel, _config.batteryStatus};
                break;
            default:
                putBigEndian(params, _config.voltage);
                params.push_back(_config.adcFlags);
                break;
            }
            // Zero fill covers the unused tail and also byte 3, which stays 0: event 0 with
            // software id 0, as fits a message that answers no request. The parameters start at
            // byte 4 and are at most four bytes, so they fit.
            std::vector<uint8_t> report(reportLength(Long), 0);
            report[0] = reportID(Long);
            report[1] = deviceIndex;
            report[2] = feature.index;
            std::copy(params.begin(), params.end(), report.begin() + 4);
            return report;
        }
    }
    return std::nullopt;
}

// Returns a copy made under the lock, so the caller's snapshot does not move when later requests
// change the device.
Hidpp20Device::Config Hidpp20Device::state() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _config;
}

std::vector<Hidpp20Device::DfuPacket> Hidpp20Device::dfuPackets() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _dfu_packets;
}

// The pointer leads into _config.features and holds as long as that vector is not modified. The
// root feature is not in the table, so callers deal with index 0 before they look here; a null
// result means a gap.
const Hidpp20Device::Feature *Hidpp20Device::featureAt(uint8_t index) const
{
    for (const Feature &feature : _config.features)
        if (feature.index == index)
            return &feature;
    return nullptr;
}

// Translates the index on the wire into a feature id, which does not depend on how this device
// numbers its table. Byte 3 holds the function in its high half: 0x1A is function 1 with software
// id 10. A short request or an unknown index gives nothing.
std::optional<FeatureCall> Hidpp20Device::featureCall(const std::vector<uint8_t> &request) const
{
    if (request.size() < 4)
        return std::nullopt;
    const uint8_t function = request[3] >> 4;
    if (request[2] == 0)
        return FeatureCall{Root, function};
    if (const Feature *feature = featureAt(request[2]))
        return FeatureCall{feature->id, function};
    return std::nullopt;
}

// An empty list means the device stays silent. Otherwise the answer or error comes first and
// notifications follow it.
std::vector<HidppModel::Output> Hidpp20Device::handle(const std::vector<uint8_t> &request)
{
    if (!wellFormed(request))
        return {};
    // A device on its own link answers only as the device on the link.
    if (!_paired && request[1] != 0xFF)
        return {};

    const uint8_t index = request[2];
    Result result;
    if (index == 0)
        result = root(request[3] >> 4, parametersOf(request));
    else if (const Feature *feature = featureAt(index)) {
        const uint8_t function = request[3] >> 4;
        // Refusals are looked up before call(), so a refused or ignored function has no side
        // effect: no property is written and no DFU packet recorded. A function listed both ways
        // is ignored, since that check comes first. Root requests took the branch above and are
        // not subject to refusals.
        auto refusals = _config.refusals.find(feature->id);
        if (refusals != _config.refusals.end() && refusals->second.ignored.count(function))
            return {};
        auto refused = refusals == _config.refusals.end() ? nullptr : &refusals->second.errors;
        if (refused && refused->count(function))
            result = fail(refused->at(function));
        else
            result = call(*feature, request);
    } else
        result = fail(InvalidFeatureIndex);

    std::vector<Output> outputs;
    // An error puts 0xFF where the feature index stands and moves the request's own bytes one
    // place on. A request with feature 5 and byte 0x1A that fails with code 2 is answered FF 05 1A
    // 02 after the device index.
    if (result.error)
        outputs.push_back({frame(request, 0xFF, request[2], {request[3], result.error})});
    else
        outputs.push_back({frame(request, request[2], request[3], result.params)});
    for (Output &n : result.notifications)
        outputs.push_back(std::move(n));
    return outputs;
}

// Most handlers get just the function and parameters. deviceTypeName() needs the whole request to
// size its piece, and dfu() needs the device index and the raw function byte for its record and
// notifications.
Hidpp20Device::Result Hidpp20Device::call(const Feature &feature, const std::vector<uint8_t> &request)
{
    const unsigned function = request[3] >> 4;
    const std::vector<uint8_t> params = parametersOf(request);
    switch (feature.id) {
    case FeatureSet: return featureSet(function, params);
    case DeviceFWVersion: return deviceFWVersion(function, params);
    case DeviceTypeName: return deviceTypeName(function, request);
    case BatteryLevelStatus: return batteryLevelStatus(function);
    case BatteryVoltage: return batteryVoltage(function);
    case UnifiedBattery: return unifiedBattery(function);
    case ADCMeasurement: return adcMeasurement(function);
    case HiddenFeatures: return hiddenFeatures(function, params);
    case DeviceProperty: return deviceProperty(function, params);
    case DFU: return dfu(feature, request);
    default: return fail(InvalidFunctionID); // listed, but not modelled
    }
}

Hidpp20Device::Result Hidpp20Device::root(unsigned function, const std::vector<uint8_t> &params)
{
    switch (function) {
    case 0: { // GetFeature: index, type (bit 7 obsolete, bit 6 hidden), version
        // Parameters 0x10, 0x04 make the id 0x1004.
        const uint16_t id = uint16_t(params[0] << 8 | params[1]);
        for (const Feature &feature : _config.features)
            if (feature.id == id && id != Root)
                return {{feature.index, typeByte(feature), feature.version}};
        // An absent feature is not an error here: index 0 in the answer says the device lacks it.
        // Asking for the root's own id ends here too.
        return {{0, 0, 0}};
    }
    case 1: // protocol version; the third byte is a ping value echoed back
        return {{_config.protocolMajor, _config.protocolMinor, params[2]}};
    default:
        return fail(InvalidFunctionID);
    }
}

Hidpp20Device::Result Hidpp20Device::featureSet(unsigned function, const std::vector<uint8_t> &params)
{
    // The count is the highest index, so that a walk over 1 to count meets
    // every feature of a table with gaps; a gap answers "invalid argument".
    uint8_t count = 0;
    // Features at 1, 2 and 5 give a count of 5, and asking for index 3 then fails with
    // InvalidArgument.
    for (const Feature &feature : _config.features)
        count = std::max(count, feature.index);
    switch (function) {
    case 0: // GetCount, the root feature not counted
        return {{count}};
    case 1: { // GetFeatureID: id, type, version of the feature at that index
        // The root is not in the table, so its row of zeros is written out here; featureAt(0)
        // would report a gap.
        if (params[0] == 0)
            return {{0, 0, 0, 0}};
        const Feature *feature = featureAt(params[0]);
        if (!feature)
            return fail(InvalidArgument);
        return {{uint8_t(feature->id >> 8), uint8_t(feature->id), typeByte(*feature), feature->version}};
    }
    default:
        return fail(InvalidFunctionID);
    }
}

Hidpp20Device::Result Hidpp20Device::deviceFWVersion(unsigned function,
                                                     const std::vector<uint8_t> &params)
{
    switch (function) {
    case 0: {
        // The layout takes 1 + 4 + 1 + 1 + 6 + 1 + 1 = 15 bytes, one less than a long report's 16
        // parameters.
        std::vector<uint8_t> r;
        r.push_back(uint8_t(_config.firmware.size()));
        r.insert(r.end(), _config.unitID.begin(), _config.unitID.end());
        r.push_back(0);
        r.push_back(_config.transports);
        for (uint16_t id : _config.modelIDs)
            putBigEndian(r, id);
        r.push_back(_config.extendedModelID);
        r.push_back(_config.capabilities);
        return {r};
    }
    case 1: {
        // Entities are numbered from 0, so two firmware entries accept 0 and 1.
        if (params[0] >= _config.firmware.size())
            return fail(InvalidArgument);
        const Firmware &fw = _config.firmware[params[0]];
        // The fields add up to 1 + 3 + 1 + 1 + 2 + 1 + 2 + 5 = 16 bytes, a full long report, so a
        // further field would not fit in one.
        std::vector<uint8_t> r;
        r.push_back(fw.type & 0x0F);
        for (std::size_t i = 0; i < 3; ++i)
            r.push_back(i < fw.prefix.size() ? uint8_t(fw.prefix[i]) : 0);
        r.push_back(fw.number);
        r.push_back(fw.revision);
        putBigEndian(r, fw.build);
        r.push_back(fw.active);
        putBigEndian(r, fw.transportID);
        r.insert(r.end(), fw.extra.begin(), fw.extra.end());
        return {r};
    }
    case 2: {
        // Twelve bytes are answered whatever the length: a shorter serial number is followed by
        // zeros, a longer one is cut.
        std::vector<uint8_t> r(12, 0);
        std::copy_n(_config.serialNumber.begin(), std::min<std::size_t>(12, _config.serialNumber.size()),
                    r.begin());
        return {r};
    }
    default:
        return fail(InvalidFunctionID);
    }
}

Hidpp20Device::Result Hidpp20Device::deviceTypeName(unsigned function,
                                                    const std::vector<uint8_t> &request)
{
    const std::string &name = _config.name;
    // Function 0 sends the length in one byte, so a longer name is treated as ending at 255 in
    // both functions.
    const std::size_t length = std::min<std::size_t>(name.size(), 255);
    switch (function) {
    case 0:
        return {{uint8_t(length)}};
    case 1: {
        const std::size_t position = request[4];
        // A position equal to the length is accepted and yields an empty piece; one beyond it is
        // an error and would also make the subtraction below wrap.
        if (position > length)
            return fail(InvalidArgument);
        // Pieces are as long as a long report holds (or what the device has).
        const std::size_t remaining = length - position;
        // For a 20-character name read from position 16, four characters remain and the piece is
        // at most those four. The outer minimum keeps the end iterator inside the name.
        const std::size_t piece =
            std::min(remaining, capacityFor(request, std::min<std::size_t>(remaining, 16)));
        return {std::vector<uint8_t>(name.begin() + position, name.begin() + position + piece)};
    }
    case 2:
        return {{_config.type}};
    default:
        return fail(InvalidFunctionID);
    }
}

// Sends the same three bytes as the notification changeBattery() builds for this feature, so a
// change in layout concerns both places.
Hidpp20Device::Result Hidpp20Device::batteryVoltage(unsigned function)
{
    if (function != 0)
        return fail(InvalidFunctionID);
    std::vector<uint8_t> r;
    putBigEndian(r, _config.voltage);
    r.push_back(_config.voltageFlags);
    return {r};
}

Hidpp20Device::Result Hidpp20Device::batteryLevelStatus(unsigned function)
{
    if (function != 0)
        return fail(InvalidFunctionID);
    return {{_config.stateOfCharge, _config.nextLevel, _config.batteryStatus}};
}

Hidpp20Device::Result Hidpp20Device::unifiedBattery(unsigned function)
{
    // Function 0 answers what the battery can report, function 1 its present state.
    switch (function) {
    case 0:
        return {{_config.supportedLevels, _config.batteryCapabilities}};
    case 1:
        return {{_config.stateOfCharge, _config.levels, _config.batteryStatus}};
    default:
        return fail(InvalidFunctionID);
    }
}

Hidpp20Device::Result Hidpp20Device::adcMeasurement(unsigned function)
{
    if (function != 0)
        return fail(InvalidFunctionID);
    // A configured error replaces the measurement on each request until changeBattery() clears it.
    if (_config.adcError)
        return fail(_config.adcError);
    std::vector<uint8_t> r;
    putBigEndian(r, _config.voltage);
    r.push_back(_config.adcFlags);
    return {r};
}

Hidpp20Device::Result Hidpp20Device::hiddenFeatures(unsigned function,
                                                    const std::vector<uint8_t> &params)
{
    switch (function) {
    case 0:
        return {{_config.hiddenFeatures}};
    case 1:
        if (params[0] > 1)
            return fail(InvalidArgument);
        // The answer is read back from the state rather than echoed. A stuck device that is off
        // and asked for 1 therefore answers 0, which shows the caller that nothing changed.
        if (!_config.hiddenFeaturesStuck)
            _config.hiddenFeatures = params[0];
        return {{_config.hiddenFeatures}};
    default:
        return fail(InvalidFunctionID);
    }
}

// For key 1 with selector 0 the value must not be empty, or at(0) throws; function 3 passes one
// byte and function 4 checks beforehand. Other properties replace what was stored under the same
// pair.
void Hidpp20Device::setProperty(uint8_t key, uint8_t selector, std::vector<uint8_t> value)
{
    // The extended model id is one value, seen by 0x0003 as well.
    if (key == 1 && selector == 0)
        _config.extendedModelID = value.at(0);
    else
        _config.properties[{key, selector}] = std::move(value);
}

Hidpp20Device::Result Hidpp20Device::deviceProperty(unsigned function,
                                                    const std::vector<uint8_t> &params)
{
    if (function == 0)
        return {{_config.nameCount}};
    // Checked before the hidden-features gate, so an unknown function gets InvalidFunctionID even
    // while the gate is closed. Function 0 is answered ahead of both.
    if (function > 5)
        return fail(InvalidFunctionID);
    if (_config.propertiesNeedHiddenFeatures && _config.hiddenFeatures == 0)
        return fail(Unsupported);

    const std::size_t capacity = _config.nameCount;
    // The name is edited in a buffer that starts as the committed name padded with zeros. A size
    // mismatch means there is no edit in progress: at first use, or after a commit cleared the
    // buffer. Keeping it between calls lets several pieces build up one name.
    if (_pending_name.size() != capacity) {
        _pending_name.assign(capacity, 0);
        std::copy_n(_config.configurableName.begin(),
                    std::min(capacity, _config.configurableName.size()), _pending_name.begin());
    }

    switch (function) {
    case 1: { // SetDeviceName: position, then up to 15 bytes
        const std::size_t position = params[0];
        if (position >= capacity)
            return fail(InvalidArgument);
        // With a capacity of 32 and position 30, just 2 of 15 bytes are taken and the rest is
        // dropped without an error. A short request carries 2 name bytes after its position.
        const std::size_t n = std::min<std::size_t>(std::min<std::size_t>(15, params.size() - 1),
                                                    capacity - position);
        std::copy_n(params.begin() + 1, n, _pending_name.begin() + position);
        return {{params[0]}};
    }
    case 2: { // CommitDeviceName: the length
        const std::size_t length = params[0];
        if (length > capacity)
            return fail(InvalidArgument);
        // Bytes not rewritten keep their old characters: with "Headset" committed, writing "M" at
        // position 0 and committing length 7 gives "Meadset". Clearing the buffer afterwards makes
        // the next call start from the new name.
        _config.configurableName.assign(_pending_name.begin(), _pending_name.begin() + length);
        _pending_name.clear();
        return {{params[0]}};
    }
    case 3:
        // Shorthand for setting key 1, selector 0; deviceFWVersion() reports the new value as
        // well.
        setProperty(1, 0, {params[0]});
        return {{params[0]}};
    case 4: { // SetProperty: key, selector, value
        const uint8_t key = params[0];
        const uint8_t selector = params[1];
        if (key >= PropertyLengths.size())
            return fail(InvalidArgument);
        const std::size_t length = PropertyLengths[key];
        // A long report leaves 14 bytes after key and selector. For key 1, one byte long, the
        // other 13 must be zero; for key 3, 64 bytes long, there is no excess and the resize below
        // pads the value with zeros. The minimum keeps the scan's start inside the vector in that
        // case.
        std::vector<uint8_t> value(params.begin() + 2, params.end());
        // The value's end is not on the wire: bytes beyond the property's
        // length must be the report's zero fill.
        if (std::any_of(value.begin() + std::min(length, value.size()), value.end(),
                        [](uint8_t b) { return b != 0; }))
            return fail(InvalidArgument);
        value.resize(length, 0);
        if (key == 1 && selector == 0 && value.empty())
            return fail(InvalidArgument);
        setProperty(key, selector, std::move(value));
        return {{key, selector}};
    }
    default: { // 5, GetProperty: key, selector
        const uint8_t key = params[0];
        const uint8_t selector = params[1];
        if (key >= PropertyLengths.size())
            return fail(InvalidArgument);
        std::vector<uint8_t> r = {key, selector};
        std::vector<uint8_t> value(PropertyLengths[key], 0);
        if (key == 1 && selector == 0) {
            value[0] = _config.extendedModelID;
        } else {
            // A property that was not set reads as zeros of its full length, not as an error.
            auto it = _config.properties.find({key, selector});
            if (it != _config.properties.end())
                std::copy_n(it->second.begin(), std::min(value.size(), it->second.size()),
                            value.begin());
        }
        r.insert(r.end(), value.begin(), value.end());
        return {r};
    }
    }
}

// Records the packet, then takes the answer from the script by the packet's place in the record.
// The functions share one count, so the script follows the order of arrival, not the function
// number.
Hidpp20Device::Result Hidpp20Device::dfu(const Feature &feature, const std::vector<uint8_t> &request)
{
    DfuPacket packet;
    packet.function = request[3] >> 4;
    // A short request fills 3 of the 16 bytes; the others stay zero.
    std::copy_n(request.begin() + 4, std::min<std::size_t>(16, request.size() - 4),
                packet.data.begin());
    const std::size_t number = _dfu_packets.size();
    _dfu_packets.push_back(packet);

    // With a script of two steps, packets 0 and 1 use them, and packet 2 onwards gets dfuStatus
    // without notifications.
    DfuStep step;
    step.status = _config.dfuStatus;
    if (number < _config.dfuScript.size())
        step = _config.dfuScript[number];

    // The packet status is the fifth parameter byte, in the answer and in the notifications alike.
    Result result({0, 0, 0, 0, step.status});
    for (std::size_t i = 0; i < step.notify.size(); ++i) {
        Output n;
        n.report = notification(request[1], feature.index, 0x00, {0, 0, 0, 0, step.notify[i]});
        // The delays grow from a common start: a step of 100 ms with three statuses gives 100, 200
        // and 300 ms.
        n.delay = step.delay * int(i + 1);
        n.answer = false;
        result.notifications.push_back(std::move(n));
    }
    return result;
}

} // namespace sim

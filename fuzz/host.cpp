// The host operations of HIDPPWrapper over a device whose answers the fuzzer
// chooses: EnumrateDevices, GetBatteryInfo, GetDeviceProperty,
// UpdateDeviceProperty, UpdateDeviceConfig, and (operation 7)
// GetFeatureTable, CallFeature and EnumerateDevicesDetailed, against a
// directly attached device or a receiver with paired slots.
//
// Two kinds of device:
// - scripted: every written report is answered with reports made from the
//   next input bytes (or with nothing, which a read sees at once);
// - mutated: a device model (a HID++ 2.0 device, or a receiver with paired
//   devices) answers, and the input drops, cuts, changes, repeats or adds to
//   each of its reports. When the input runs out the model answers as it is.
//
// Input: an operation byte (bits 0-2 the operation, bit 3 mutated model,
// bit 4 receiver model, bits 5-6 the collection set, bit 7 all logging on),
// an index byte, a model byte, the operation's arguments, then the answers.
//
// The operations may let UnsupportedFeature, InvalidProtocolVersion and the
// duplicate-key ArgumentException through by design; any other exception,
// a device left open, a crash or a sanitizer report is a finding.

#include "support/FuzzDevice.h"
#include "support/FuzzEnvironment.h"
#include "support/FuzzInput.h"

#include "hidpp/Device.h"
#include "hidpp20/UnsupportedFeature.h"
#include "native/ArgumentException.h"
#include "native/HIDPPWrapper.h"
#include "sim/Hidpp20Device.h"
#include "sim/Receiver.h"

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

using Bytes = std::vector<uint8_t>;

// One answer report from the input. Header byte h: bits 0-1 the type (short,
// long, very long, or raw bytes of any length), bit 2 bytes 1-3 copied from
// the request, bit 3 an error message about the request (bit 4: the HID++
// 1.0 form), bit 5 a device index of the input's choice.
Bytes answerFrom(fuzz::Input &in, const Bytes &request)
{
    const uint8_t h = in.byte();
    static const uint8_t ids[] = {0x10, 0x11, 0x12};
    static const std::size_t lengths[] = {7, 20, 64};
    if ((h & 3) == 3) {
        Bytes raw = in.bytes(in.byte() % 65);
        return raw;
    }
    Bytes r(lengths[h & 3], 0);
    r[0] = ids[h & 3];
    auto req = [&](std::size_t i) { return i < request.size() ? request[i] : uint8_t(0); };
    std::size_t at = 1;
    if (h & 4) {
        r[1] = req(1);
        r[2] = req(2);
        r[3] = req(3);
        at = 4;
    }
    if (h & 8) {
        const bool v10 = h & 0x10;
        r[1] = req(1);
        r[2] = v10 ? 0x8F : 0xFF;
        r[3] = req(2);
        r[4] = req(3);
        r[5] = in.byte();
        at = 6;
    }
    if (h & 0x20)
        r[1] = in.byte();
    Bytes payload = in.bytes(in.byte() % (r.size() - at + 1));
    std::copy(payload.begin(), payload.end(), r.begin() + at);
    return r;
}

class ScriptedModel : public HID::VirtualDeviceModel
{
public:
    explicit ScriptedModel(fuzz::Input &in) : _in(in) {}
    void onReport(HID::VirtualDevice &device, std::size_t, const Bytes &request) override
    {
        for (unsigned n = _in.byte() % 4; n > 0; --n)
            device.queueInput(answerFrom(_in, request));
    }

private:
    fuzz::Input &_in;
};

class MutatedModel : public HID::VirtualDeviceModel
{
public:
    MutatedModel(fuzz::Input &in, std::shared_ptr<sim::HidppModel> model)
        : _in(in), _model(std::move(model))
    {
    }

    void onReport(HID::VirtualDevice &device, std::size_t, const Bytes &request) override
    {
        Capture capture;
        _model->receive(request, capture);
        for (Bytes &r : capture.reports) {
            const uint8_t m = _in.byte();
            switch (m & 7) {
            case 4:
                continue; // lost
            case 5:
                if (!r.empty())
                    r[_in.byte() % r.size()] ^= _in.byte();
                break;
            case 6:
                r.resize(_in.byte() % 65);
                break;
            case 7: {
                Bytes over = _in.counted(60);
                for (std::size_t i = 0; i < over.size() && 4 + i < r.size(); ++i)
                    r[4 + i] = over[i];
                break;
            }
            default:
                break; // as the model sent it
            }
            if (m & 0x10)
                device.queueInput(r);
            device.queueInput(std::move(r));
            if (m & 0x08)
                device.queueInput(answerFrom(_in, request));
        }
    }

private:
    struct Capture : sim::HidppModel::Sink
    {
        void send(Bytes report, std::chrono::milliseconds) override
        {
            reports.push_back(std::move(report));
        }
        std::vector<Bytes> reports;
    };

    fuzz::Input &_in;
    std::shared_ptr<sim::HidppModel> _model;
};

std::string padded(const std::string &s, std::size_t n)
{
    std::string out = s;
    out.resize(n, '\0');
    return out;
}

// A device with every feature the host operations use.
sim::Hidpp20Device::Config fullDevice(const std::string &name, uint8_t variant)
{
    using D = sim::Hidpp20Device;
    D::Config c;
    c.features = {{D::DeviceFWVersion, 1}, {D::DeviceTypeName, 2}, {D::BatteryVoltage, 3},
                  {D::HiddenFeatures, 4},  {D::DeviceProperty, 5}, {D::DFU, 6},
                  {D::UnifiedBattery, 7}, {D::FeatureSet, 8}};
    if (variant & 1)
        c.features.erase(c.features.begin() + 2); // no battery voltage: unified battery
    if (variant & 2)
        c.protocolMajor = 1; // below HID++ 2.0
    c.unitID = {0x11, 0x22, 0x33, 0x44};
    c.transports = variant & 4 ? 0x0F : 0x0A;
    c.modelIDs = {0xC542, 0x4101, 0x5205};
    c.extendedModelID = 7;
    D::Firmware app;
    app.prefix = "NRM";
    app.number = 0x12;
    app.revision = 3;
    app.build = 42;
    app.transportID = 0x4101;
    D::Firmware boot = app;
    boot.type = 1;
    boot.prefix = "ABL";
    boot.active = 0;
    c.firmware = {app, boot};
    if (variant & 8)
        c.firmware.push_back(app); // a second entity of the same type
    c.name = name;
    c.type = 3;
    c.hiddenFeaturesStuck = variant & 0x10;
    c.properties[{1, 0}] = {9};
    c.properties[{5, 0}] = Bytes(14, 'A');
    auto beta = padded("Beta", 14);
    c.properties[{6, 0}] = Bytes(beta.begin(), beta.end());
    if (variant & 0x20)
        c.dfuScript = {{3, {1}, {}}, {3, {3, 1}, {}}};
    return c;
}

std::shared_ptr<sim::HidppModel> simModel(fuzz::Input &in, bool receiver)
{
    const uint8_t variant = in.byte();
    if (!receiver)
        return std::make_shared<sim::Hidpp20Device>(fullDevice("Fuzz Mouse", variant));
    sim::Receiver::Config c;
    c.maxDevices = in.byte() % 6 + 1;
    const uint8_t slots = in.byte();
    // Bits 0 to 5 the pairing slots, bit 7 the device at index 7.
    for (unsigned i = 0; i < c.slots.size(); ++i) {
        if (!(slots & (1u << (i < 6 ? i : 7))))
            continue;
        sim::Receiver::Pairing p;
        p.wirelessProductID = 0x4101;
        p.name = "paired";
        // Bit 6 leaves the lowest paired slot without a model behind it.
        if (!(slots & 0x40) || i != 0)
            p.device = std::make_shared<sim::Hidpp20Device>(fullDevice("Paired", uint8_t(variant ^ (i & 1))));
        c.slots[i] = p;
    }
    return std::make_shared<sim::Receiver>(c);
}

TavloNative::HostString hostText(fuzz::Input &in)
{
    const uint8_t n = in.byte();
    if (n == 0)
        return TavloNative::HostString();
    std::u16string units;
    for (unsigned i = 0; i < n % 20u; ++i)
        units.push_back(in.byte() & 0x80 ? char16_t(0x80 | in.byte() << 4) : char16_t(in.byte() % 0x7F));
    return TavloNative::HostString(units);
}

struct CallbackStop
{
};

// TAVLO_FUZZ_SHOW=1 prints what each operation answered (for reading a
// finding or checking a seed).
void show(const char *operation, long result)
{
    static const bool on = std::getenv("TAVLO_FUZZ_SHOW") != nullptr;
    if (on)
        std::fprintf(stderr, "%s: %ld\n", operation, result);
}

void checkDeviceList(const std::shared_ptr<TavloNative::DeviceInfoList> &list, bool battery,
                     const std::string &path)
{
    if (!list)
        fuzz::finding("enumeration gave no list");
    for (const auto &info : *list) {
        if (!info || info->Path.ToUtf8() != path)
            fuzz::finding("listed device with another path");
        if (!info->UnitId || info->UnitId->size() != 4 || !info->ModelId || info->ModelId->size() != 6)
            fuzz::finding("listed device without its ids");
        if (battery != bool(info->BatteryInfo))
            fuzz::finding("battery information where none was asked or missing");
    }
}

// The feature table, a raw request (feature id, function and parameters
// from the input) or the detailed enumeration.
void runFeatureOperation(fuzz::Input &in, const TavloNative::HostString &path, uint8_t idx)
{
    using namespace TavloNative;
    const uint8_t which = in.byte();
    if (which & 1) {
        auto table = std::make_shared<FeatureInfoList>();
        show("GetFeatureTable", HIDPPWrapper::GetFeatureTable(path, idx, table));
        int last = -1;
        for (const auto &entry : *table) {
            if (int(entry->Index) <= last)
                fuzz::finding("feature table not by ascending index");
            last = entry->Index;
        }
    }
    else if (which & 2) {
        const auto feature = static_cast<uint16_t>(in.byte() << 8 | in.byte());
        ByteArray params = std::make_shared<Bytes>(in.counted(20));
        auto info = std::make_shared<FeatureCallInfo>();
        const bool answered = HIDPPWrapper::CallFeature(path, idx, feature, uint8_t(which >> 4), params, info);
        show("CallFeature", answered);
        if (answered) {
            const std::size_t n = info->Parameters ? info->Parameters->size() : 0;
            if (n != 3 && n != 16 && n != 60)
                fuzz::finding("raw answer not a report's parameter bytes");
        }
        else if (info->Parameters) {
            fuzz::finding("raw request answered false with an answer");
        }
    }
    else {
        auto result = HIDPPWrapper::EnumerateDevicesDetailed(which & 4);
        if (result->Details->Count() != result->Devices->Count())
            fuzz::finding("a detail per device expected");
        for (std::size_t i = 0; i < result->Details->Count(); ++i)
            if ((*result->Details)[i]->Device != (*result->Devices)[i])
                fuzz::finding("detail of another device");
        show("EnumerateDevicesDetailed, devices listed", long(result->Devices->Count()));
    }
}

void runOperation(unsigned op, fuzz::Input &in, const TavloNative::HostString &path,
                  uint8_t idx, const std::string &pathText)
{
    using namespace TavloNative;
    switch (op) {
    case 7:
        runFeatureOperation(in, path, idx);
        break;
    case 0:
    case 1:
    {
        auto list = HIDPPWrapper::EnumrateDevices(op != 0);
        checkDeviceList(list, op != 0, pathText);
        show("EnumrateDevices, devices listed", long(list->Count()));
        break;
    }
    case 2: {
        auto info = std::make_shared<BatteryInfo>();
        show("GetBatteryInfo", HIDPPWrapper::GetBatteryInfo(path, idx, info));
        break;
    }
    case 3: {
        auto info = std::make_shared<DevicePropertyInfo>();
        show("GetDeviceProperty", HIDPPWrapper::GetDeviceProperty(path, idx, info));
        if (info->ModelName1.Length() > 14 || info->ModelName2.Length() > 14)
            fuzz::finding("model name longer than its property");
        break;
    }
    case 4: {
        auto info = std::make_shared<DevicePropertyInfo>();
        info->DeviceName = hostText(in);
        info->ModelName1 = hostText(in);
        info->ModelName2 = hostText(in);
        info->ExtendedModelId = in.byte();
        show("UpdateDeviceProperty", HIDPPWrapper::UpdateDeviceProperty(path, idx, info));
        break;
    }
    case 5:
    case 6: {
        const uint8_t mode = in.byte();
        ByteArray image = std::make_shared<Bytes>(in.counted(80));
        const unsigned stopAt = mode % 8;
        unsigned calls = 0;
        double last = -1;
        HIDPPWrapper::ConfigUpdateProgressChangedHandler progress;
        if (op == 5) {
            progress = [&](double p) {
                if (p != std::round(p) || p < 0 || p >= 100.5 || p < last)
                    fuzz::finding("progress not a rising whole percentage");
                last = p;
                if (++calls == stopAt && (mode & 8))
                    throw CallbackStop();
            };
        }
        try {
            show("UpdateDeviceConfig", HIDPPWrapper::UpdateDeviceConfig(path, idx, image, progress));
        }
        catch (const CallbackStop &) {
            if (calls != stopAt)
                fuzz::finding("callback exception from the wrong call");
        }
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::setUpEnvironment();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    fuzz::Input in(data, size);
    const uint8_t control = in.byte();
    const uint8_t indexByte = in.byte();
    fuzz::setLogging(control & 0x80);
    const unsigned op = control & 7;
    const bool mutated = control & 8;
    const bool receiver = control & 0x10;
    uint8_t idx = indexByte;
    if (!(indexByte & 0x80))
        idx = indexByte % 7 == 0 ? 0xFF : uint8_t(indexByte % 7);

    std::shared_ptr<HID::VirtualDeviceModel> model;
    if (mutated)
        model = std::make_shared<MutatedModel>(in, simModel(in, receiver));
    else
        model = std::make_shared<ScriptedModel>(in);
    fuzz::Device device("fuzz-host", fuzz::hidppCollections(control >> 5), model);
    // Bit 7 of the index byte with index 0x80 names a device that is not there.
    const std::string pathText = indexByte == 0x80 ? "sim:absent" : device.path();
    const TavloNative::HostString path = TavloNative::HostString::FromUtf8(pathText);

    try {
        runOperation(op, in, path, idx, device.path());
    }
    catch (const HIDPP20::UnsupportedFeature &) {
        show("UnsupportedFeature", 0);
    }
    catch (const HIDPP::Device::InvalidProtocolVersion &) {
        show("InvalidProtocolVersion", 0);
    }
    catch (const TavloNative::ArgumentException &) {
        show("ArgumentException", 0);
    }
    catch (const std::exception &e) {
        std::fprintf(stderr, "unexpected exception from the host operation: %s\n", e.what());
        std::abort();
    }
    return 0;
}

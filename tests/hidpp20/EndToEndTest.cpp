// Every feature client against the HID++ 2.0 device model, through the whole
// stack: SimpleDispatcher on a virtual device, probe, lookup, calls.

#include "support/BusDevice.h"
#include "support/SampleDevices.h"

#include "hidpp/SimpleDispatcher.h"
#include "hidpp20/Device.h"
#include "hidpp20/Error.h"
#include "hidpp20/IBatteryVoltage.h"
#include "hidpp20/IDFU.h"
#include "hidpp20/IDeviceFWVersion.h"
#include "hidpp20/IDeviceProperty.h"
#include "hidpp20/IDeviceTypeName.h"
#include "hidpp20/IHiddenFeatures.h"
#include "hidpp20/IRoot.h"
#include "hidpp20/IUnifiedBattery.h"
#include "hidpp20/UnsupportedFeature.h"
#include "sim/Hidpp20Device.h"

#include <gmock/gmock.h>

#include <cctype>
#include <stdexcept>

using ::testing::ElementsAre;
using HIDPP::DeviceIndex;
using Model = sim::Hidpp20Device;
using namespace HIDPP20;

using samples::clientHeadset;

class DeviceEndToEnd : public ::testing::Test
{
protected:
    explicit DeviceEndToEnd(Model::Config config = clientHeadset(),
                            uint8_t types = Model::Short | Model::Long,
                            std::vector<HID::ReportCollection> collections = {
                                sim::Collections::hidppShort(), sim::Collections::hidppLong()})
        : model(std::make_shared<Model>(config, types)), sim(busDeviceInfo(std::string(), std::move(collections)), model),
          dispatcher(sim.path().c_str()), device(&dispatcher, DeviceIndex::Direct)
    {
    }

    // A second device without any feature but the root.
    HIDPP20::Device &bareDevice()
    {
        Model::Config none = clientHeadset();
        none.features.clear();
        _bare_sim = std::make_unique<BusDevice>(std::make_shared<Model>(none));
        _bare_dispatcher = std::make_unique<HIDPP::SimpleDispatcher>(_bare_sim->path().c_str());
        _bare_device = std::make_unique<HIDPP20::Device>(_bare_dispatcher.get(), DeviceIndex::Direct);
        return *_bare_device;
    }

    // The order of these members matters. They are initialised from top to bottom, and each needs
    // the one before: the bus device hosts the model, the dispatcher opens its path, and the
    // device holds a pointer to the dispatcher. They are destroyed in reverse, so no user outlives
    // what it uses.
    std::shared_ptr<Model> model;
    BusDevice sim;
    HIDPP::SimpleDispatcher dispatcher;
    HIDPP20::Device device;

private:
    std::unique_ptr<BusDevice> _bare_sim;
    std::unique_ptr<HIDPP::SimpleDispatcher> _bare_dispatcher;
    std::unique_ptr<HIDPP20::Device> _bare_device;
};

TEST_F(DeviceEndToEnd, ProbeAndLookup)
{
    EXPECT_EQ(device.protocolVersion(), std::make_tuple(4u, 2u));
    // This number does not come from headset(), whose model IDs are 0x5205 and 0xC542.
    EXPECT_EQ(device.productID(), 0x5201);

    IRoot root(&device);
    // Both flags start as the opposite of what is expected, so an output left unwritten fails the
    // test. The second lookup expects the reverse of the first for the same effect.
    bool obsolete = true, hidden = false;
    EXPECT_EQ(root.getFeature(0x1E00, &obsolete, &hidden), 5);
    EXPECT_FALSE(obsolete);
    EXPECT_TRUE(hidden);
    EXPECT_EQ(root.getFeature(0x2201, &obsolete, &hidden), 9);
    EXPECT_TRUE(obsolete);
    EXPECT_FALSE(hidden);
    // For the root an absent feature is a result, not an error: index 0. The clients turn that
    // zero into UnsupportedFeature. The flag outputs may be left out.
    EXPECT_EQ(root.getFeature(0x4521), 0);

    // The lookup of an absent feature fails the client's construction.
    try {
        IDFU dfu(&bareDevice());
        FAIL() << "accepted";
    }
    catch (const UnsupportedFeature &e) {
        EXPECT_STREQ(e.what(), "Feature [0x00d0] DFU unsupported.");
        EXPECT_EQ(e.featureId(), 0x00D0);
    }
}

TEST_F(DeviceEndToEnd, NameAndTypeFromPieces)
{
    IDeviceTypeName names(&device);
    EXPECT_EQ(names.getDeviceNameCount(), 33);
    EXPECT_EQ(names.getDeviceName(), "Aurora H9 Wireless Gaming Headset");
    EXPECT_EQ(names.getDeviceType(), IDeviceTypeName::DeviceType::Headset);
}

TEST_F(DeviceEndToEnd, IdentityAndFirmware)
{
    IDeviceFWVersion fw(&device);
    const auto info = fw.getDeviceInfo();
    EXPECT_EQ(info.entityCount, 2);
    EXPECT_THAT(info.unitId, ElementsAre(0xA1, 0xB2, 0xC3, 0xD4));
    EXPECT_EQ(info.transports, IDeviceFWVersion::BTLE | IDeviceFWVersion::USB);
    EXPECT_THAT(info.modelIds, ElementsAre(0x52, 0x05, 0xC5, 0x42, 0x00, 0x00));
    EXPECT_EQ(info.extendedModelId, 2);
    EXPECT_EQ(info.capabilities, 1);

    const auto app = fw.getFirmwareInfo(0);
    EXPECT_EQ(app.type, IDeviceFWVersion::FirmwareType::Firmware);
    EXPECT_EQ(std::string(app.prefix.begin(), app.prefix.end()), "AUR");
    EXPECT_EQ(app.number, 0x04);
    EXPECT_EQ(app.revision, 0x12);
    EXPECT_EQ(app.build, 0x0103);
    EXPECT_EQ(app.active, 1);
    EXPECT_EQ(app.transportId, 0x0AB7);
    EXPECT_THAT(app.extra, ElementsAre(1, 2, 3, 4, 5));
    EXPECT_EQ(fw.getFirmwareInfo(1).type, IDeviceFWVersion::FirmwareType::Bootloader);

    // Entities are numbered from 0, so with two of them index 2 is the first one the device
    // refuses.
    try {
        fw.getFirmwareInfo(2);
        FAIL() << "accepted";
    }
    catch (const HIDPP20::Error &e) {
        EXPECT_EQ(e.errorCode(), HIDPP20::Error::InvalidArgument);
    }

    const auto serial = fw.getSerialNumber();
    EXPECT_EQ(std::string(serial.begin(), serial.end()), "2347AP0H9X01");
}

TEST_F(DeviceEndToEnd, Batteries)
{
    IBatteryVoltage voltage(&device);
    const auto v = voltage.getBatteryVoltage();
    EXPECT_EQ(v.voltage, 4020);
    // The configured flags 0x81 hold all three of the following values: the battery status, the
    // charge status and the charge type.
    EXPECT_EQ(v.status, BatteryStatus::Full);
    EXPECT_EQ(v.chargeStatus, IBatteryVoltage::Complete);
    EXPECT_EQ(v.chargeType, IBatteryVoltage::Standard);

    IUnifiedBattery unified(&device);
    const auto s = unified.getBatteryStatus();
    EXPECT_EQ(s.stateOfCharge, 80);
    EXPECT_EQ(s.levels, 0x08);
    EXPECT_EQ(s.status, BatteryStatus::Charging);
    // Function 0 is the capabilities query, not a voltage.
    EXPECT_EQ(unified.getCapabilities().supportedLevels, 0x0F);
    // headset() sets neither these flags nor the supported levels, so both values come from the
    // model itself.
    EXPECT_EQ(unified.getCapabilities().flags, 0x03);
}

// The same getProperty call is refused while the hidden features are off and succeeds once they
// are on. Only the access is locked, not the lookup, so both clients can be built first.
TEST_F(DeviceEndToEnd, PropertiesNeedTheHiddenFeatures)
{
    IHiddenFeatures hidden(&device);
    IDeviceProperty property(&device);
    std::vector<uint8_t> value;
    EXPECT_EQ(hidden.getEnableStatus(), 0);
    try {
        property.getProperty(5, 0, value);
        FAIL() << "accepted";
    }
    catch (const HIDPP20::Error &e) {
        EXPECT_EQ(e.errorCode(), HIDPP20::Error::Unsupported);
    }

    EXPECT_EQ(hidden.setEnableStatus(1), 1);
    EXPECT_EQ(hidden.getEnableStatus(), 1);
    property.getProperty(5, 0, value);
    // The answer has 14 bytes although the property was configured with 6, so only the leading
    // ones are compared.
    ASSERT_EQ(value.size(), 14u);
    EXPECT_EQ(std::string(value.begin(), value.begin() + 6), "H9-AUR");

    const std::vector<uint8_t> model1 = {'N', 'E', 'W'};
    property.setProperty(6, 0, model1.begin(), model1.end());
    property.getProperty(6, 0, value);
    // Four bytes are compared to see that a zero follows NEW. The vector still held H9-AUR, whose
    // fourth byte is A, so a stale tail would show. The explicit length keeps the zero in the
    // expected string, which would otherwise end before it.
    EXPECT_EQ(std::string(value.begin(), value.begin() + 4), std::string("NEW\0", 4));
    property.setExtendedModelId(9);
    EXPECT_EQ(model->state().extendedModelID, 9);

    // A value the device's property table does not allow is an invalid argument.
    const std::vector<uint8_t> two = {1, 2};
    EXPECT_THROW(property.setProperty(1, 0, two.begin(), two.end()), HIDPP20::Error);

    // The setter returns the status the device answers with, so 0 is success here. A value that is
    // neither 0 nor 1 is refused with an error.
    EXPECT_EQ(hidden.setEnableStatus(0), 0);
    EXPECT_THROW(hidden.setEnableStatus(2), HIDPP20::Error);
}

TEST_F(DeviceEndToEnd, DeviceNameIsWrittenAndCommitted)
{
    // A temporary client is enough, because the enabled status belongs to the device and not to
    // the client object.
    IHiddenFeatures(&device).setEnableStatus(1);
    IDeviceProperty property(&device);
    EXPECT_EQ(property.getDeviceNameCount(), 32);

    // This name has exactly the 32 characters of the count. With pieces at 0, 15 and 30, the last
    // one carries two characters.
    property.setDeviceName("Studio Headset of the Big Office");
    EXPECT_EQ(model->state().configurableName, "Studio Headset of the Big Office");
    // A shorter name has to replace the longer one entirely, with nothing of the old tail left.
    property.setDeviceName("Desk");
    EXPECT_EQ(model->state().configurableName, "Desk");
}

TEST_F(DeviceEndToEnd, TooLongNameLeavesTheDeviceUntouched)
{
    IHiddenFeatures(&device).setEnableStatus(1);
    Model::Config config = model->state();
    IDeviceProperty property(&device);
    // Read after the property client is built, because its lookup is a request too and would upset
    // the count below.
    const unsigned before = model->requestCount();

    // Count 32 gives pieces at 0, 15 and 30: 45 bytes at most.
    EXPECT_THROW(property.setDeviceName(std::string(46, 'n')), std::runtime_error);

    EXPECT_EQ(model->requestCount(), before + 1); // the count read only
    EXPECT_EQ(model->state().configurableName, config.configurableName);
}

TEST_F(DeviceEndToEnd, ReportTypeFollowsTheParameters)
{
    // 17 bytes fit no report of this device; nothing reaches it.
    const unsigned before = model->requestCount();
    // A long report holds 16 parameter bytes and this fixture declares no larger one. The failure
    // is a logic_error raised on the calling side, unlike the device errors below.
    EXPECT_THROW(device.callFeature(2, 0, std::vector<uint8_t>(17), 1000), std::logic_error);
    EXPECT_EQ(model->requestCount(), before);

    // Errors of the device for unknown indexes and functions.
    try {
        device.callFeature(0x30, 0, {}, 1000);
        FAIL() << "accepted";
    }
    catch (const HIDPP20::Error &e) {
        EXPECT_EQ(e.errorCode(), HIDPP20::Error::InvalidFeatureIndex);
    }
    try {
        // Index 2 is the device name feature, so here only the function is unknown.
        device.callFeature(2, 9, {}, 1000);
        FAIL() << "accepted";
    }
    catch (const HIDPP20::Error &e) {
        EXPECT_STREQ(e.what(), "Invalid function ID");
    }
}

class DFUEndToEnd : public DeviceEndToEnd
{
protected:
    static Model::Config scripted()
    {
        Model::Config config = clientHeadset();
        config.dfuScript = {
            {1, {}, {}},                // accepted at once
            {3, {2}, {}},               // wait, then accepted
            {3, {4, 1}, {}},            // wait, an error, then accepted
            {3, {3, 3, 3, 1}, {}},      // three waits are all there is
            {3, {}, {}},                // wait, and nothing comes
            {0x84, {}, {}},             // refused
        };
        return config;
    }
    DFUEndToEnd() : DeviceEndToEnd(scripted()) {}
};

TEST_F(DFUEndToEnd, PacketStatusesAndNotifications)
{
    IDFU dfu(&device);
    std::vector<uint8_t> packet(16);
    struct Expect
    {
        IDFU::ResultStatus result;
        uint8_t status;
    };
    // The reported status is the last one that counted. The third packet sees 3, 4 and 1 and ends
    // in success; the fourth spends its three waits and fails with 3, never reaching its final 1.
    // The refusal 0x84 is reported as 4.
    const Expect expected[] = {{IDFU::Success, 1}, {IDFU::Success, 2}, {IDFU::Success, 1},
                               {IDFU::Failure, 3}, {IDFU::Failure, 3}, {IDFU::Failure, 4}};
    // The functions used are 4, 1, 2, 3, 0 and 1: the first packet has a number of its own, and
    // the later ones cycle through 0 to 3.
    unsigned function = 4;
    for (std::size_t i = 0; i < sizeof expected / sizeof expected[0]; ++i) {
        SCOPED_TRACE(i);
        // Marks each packet with its number, so that the model's record can be matched to the
        // order of sending.
        packet[0] = static_cast<uint8_t>(i);
        uint8_t status = 0;
        // The fifth packet gets no notification and waits out this timeout, so a larger value
        // slows the test.
        EXPECT_EQ(dfu.write(function, packet.begin(), packet.end(), 100, status),
                  expected[i].result);
        EXPECT_EQ(status, expected[i].status);
        // Without this, the unread 1 of the fourth packet could end the wait of the fifth, which
        // has to fail.
        sim.device().clearInput(); // what a spent wait left behind
        function = (function + 1) % 4;
    }

    const auto packets = model->dfuPackets();
    // The refused packet is recorded as well, hence six.
    ASSERT_EQ(packets.size(), 6u);
    EXPECT_EQ(packets[0].function, 4);
    EXPECT_EQ(packets[1].function, 1);
    EXPECT_EQ(packets[5].data[0], 5);
}

// One way for a device to present its reports. The model answers in the given types while the
// dispatcher sees only the collections, so the two have to match.
struct Declared
{
    const char *what;
    uint8_t types; // what the model answers in
    std::vector<HID::ReportCollection> collections;
};

class DeclaredReports : public ::testing::TestWithParam<Declared>
{
};

TEST_P(DeclaredReports, EveryClientWorks)
{
    const Declared &d = GetParam();
    auto model = std::make_shared<Model>(clientHeadset(), d.types);
    BusDevice sim(busDeviceInfo(std::string(), d.collections), model);
    HIDPP::SimpleDispatcher dispatcher(sim.path().c_str());
    HIDPP20::Device device(&dispatcher, DeviceIndex::Direct);

    EXPECT_EQ(device.protocolVersion(), std::make_tuple(4u, 2u));
    EXPECT_EQ(IDeviceTypeName(&device).getDeviceName(), "Aurora H9 Wireless Gaming Headset");
    EXPECT_EQ(IDeviceFWVersion(&device).getFirmwareInfo(0).build, 0x0103);
    EXPECT_EQ(IUnifiedBattery(&device).getBatteryStatus().stateOfCharge, 80);
}

INSTANTIATE_TEST_SUITE_P(
    Protocol, DeclaredReports,
    ::testing::Values(
        Declared{"short and long", Model::Short | Model::Long,
                 {sim::Collections::hidppShort(), sim::Collections::hidppLong()}},
        Declared{"long only", Model::Long, {sim::Collections::hidppLong()}},
        Declared{"all three", Model::Short | Model::Long | Model::VeryLong,
                 {sim::Collections::hidppShort(), sim::Collections::hidppLong(),
                  sim::Collections::hidppVeryLong()}},
        Declared{"page 0xFF43", Model::Short | Model::Long,
                 {sim::Collections::ff43Short(3), sim::Collections::ff43Long(3)}}),
    [](const ::testing::TestParamInfo<Declared> &info) {
        // GoogleTest accepts only letters, digits and underscores in these names, and they have to
        // be unique. The label "page 0xFF43" becomes page0xFF43.
        std::string name;
        // The cast matters where char is signed: isalnum is undefined for negative values other
        // than EOF.
        for (const char *c = info.param.what; *c; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c)))
                name += *c;
        return name;
    });

// Fixture for faults injected by request number. It shares its name with sim::Knobs and inherits a
// member called sim, so the type has to be written with its namespace; lookup before the two
// colons ignores the member.
class Knobs : public DeviceEndToEnd
{
protected:
    // The number the model gives the next report it receives.
    unsigned next() const { return model->requestCount() + 1; }
    // Applies one fault to one request. The number has to be taken after the client is built,
    // because the lookup in its constructor uses up a number as well.
    void set(sim::RequestSet sim::Knobs::*knob, unsigned request)
    {
        // Starting from default knobs means that each call replaces the previous fault instead of
        // adding to it.
        sim::Knobs knobs;
        (knobs.*knob).requests.insert(request);
        model->setKnobs(knobs);
    }
};

TEST_F(Knobs, InterleavedReportsAreSkipped)
{
    // Set before the clients are built, so their lookups have to skip the extra reports too.
    sim::Knobs knobs;
    knobs.interleave = 3;
    model->setKnobs(knobs);
    IDeviceTypeName names(&device);
    EXPECT_EQ(names.getDeviceName(), "Aurora H9 Wireless Gaming Headset");
    EXPECT_EQ(IDeviceFWVersion(&device).getDeviceInfo().entityCount, 2);
}

TEST_F(Knobs, LostOrMalformedAnswersTimeOut)
{
    for (auto knob : {&sim::Knobs::drop, &sim::Knobs::wrongLength, &sim::Knobs::wrongReportID}) {
        HIDPP20::Device operation(&dispatcher, DeviceIndex::Direct);
        IDeviceTypeName names(&operation);
        set(knob, next());
        EXPECT_THROW(names.getDeviceType(), HIDPP::Dispatcher::TimeoutError);
        // The operation asks the device nothing more; the next one is answered.
        const unsigned requests = model->requestCount();
        EXPECT_THROW(names.getDeviceType(), HIDPP20::Device::SilentDevice);
        EXPECT_EQ(model->requestCount(), requests);
        HIDPP20::Device nextOperation(&dispatcher, DeviceIndex::Direct);
        EXPECT_EQ(IDeviceTypeName(&nextOperation).getDeviceType(), IDeviceTypeName::DeviceType::Headset);
    }
}

TEST_F(Knobs, ShortAnswersAreRejectedWhereFieldsAreMissing)
{
    IDeviceFWVersion fw(&device);
    set(&sim::Knobs::shortAnswer, next());
    // A short report has room for three parameter bytes, fewer than the device information needs.
    // The client has to throw instead of decoding fields that did not arrive.
    try {
        fw.getDeviceInfo();
        FAIL() << "accepted";
    }
    catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "Invalid GetDeviceInfo response");
    }
    set(&sim::Knobs::shortAnswer, next());
    EXPECT_THROW(fw.getFirmwareInfo(0), std::runtime_error);
    // Three bytes are all the battery needs.
    IBatteryVoltage battery(&device);
    set(&sim::Knobs::shortAnswer, next());
    EXPECT_EQ(battery.getBatteryVoltage().voltage, 4020);
}

// A lookup times out; its answer comes later, while the next operation on
// the dispatcher waits for a lookup of another feature with the same feature
// index and function. The late answer must not be taken for it.
TEST(LateAnswers, NeverCountForALaterRequest)
{
    auto model = std::make_shared<Model>(clientHeadset());
    BusDevice sim(model, /*immediateTimeouts=*/false);
    sim::Knobs knobs;
    knobs.late.requests = {2, 4}; // both lookups; requests 1 and 3 are the probes
    knobs.lateBy = std::chrono::milliseconds(300);
    model->setKnobs(knobs);
    HIDPP::SimpleDispatcher dispatcher(sim.path().c_str());
    {
        HIDPP20::Device operation(&dispatcher, DeviceIndex::Direct);
        EXPECT_THROW(operation.callFeature(0, IRoot::GetFeature, {0x00, 0x03}, 100),
                     HIDPP::Dispatcher::TimeoutError);
        EXPECT_NE(dispatcher.softwareIDFor(DeviceIndex::Direct), HIDPP20::Device::softwareID);
    }
    HIDPP20::Device operation(&dispatcher, DeviceIndex::Direct);
    const std::vector<uint8_t> answer = operation.callFeature(0, IRoot::GetFeature, {0x00, 0x05}, 2000);
    EXPECT_EQ(answer.at(0), 2) << "the index of 0x0005, not the late one of 0x0003";
    // The late answer was seen: the device is asked with software id 7 again.
    EXPECT_EQ(dispatcher.softwareIDFor(DeviceIndex::Direct), HIDPP20::Device::softwareID);
}

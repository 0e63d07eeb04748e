// HIDPPWrapper::EnumrateDevices end to end over device models.
#include "SimDevices.h"

#include "hidpp/Device.h"
#include "hidpp20/UnsupportedFeature.h"
#include "native/HIDPPWrapper.h"

using namespace TavloNative;
using D = sim::Hidpp20Device;

namespace {

class Enumeration : public SimBus
{
};

std::vector<std::pair<std::string, int>> listed(const std::shared_ptr<DeviceInfoList> &list)
{
    std::vector<std::pair<std::string, int>> out;
    for (const auto &d : *list)
        out.emplace_back(d->Path.ToUtf8(), d->Index);
    return out;
}

TEST_F(Enumeration, NoDeviceGivesAnEmptyList)
{
    auto list = HIDPPWrapper::EnumrateDevices(false);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->Count(), 0u);
}

TEST_F(Enumeration, DirectDeviceRecord)
{
    std::string path = add("mouse", model(mouse("Fjell Test")));
    auto list = HIDPPWrapper::EnumerateDevices(false);
    ASSERT_EQ(list->Count(), 1u);
    const DeviceInfo &d = *(*list)[0];
    EXPECT_EQ(d.Path.ToUtf8(), path);
    EXPECT_EQ(d.Index, 0xFF);
    EXPECT_EQ(d.Name.ToUtf8(), "Fjell Test");
    EXPECT_EQ(d.DeviceType, DeviceTypeFlags::Mouse);
    EXPECT_EQ(*d.UnitId, (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(*d.ModelId, (std::vector<uint8_t>{0xC5, 0x42, 0, 0, 0, 0}));
    EXPECT_EQ(d.ExtModelId, 7);
    EXPECT_EQ(d.ConnectionType, ConnectionTypeFlags::USB);
    ASSERT_TRUE(d.FirmwareInfos);
    ASSERT_EQ(d.FirmwareInfos->Count(), 2u);
    std::shared_ptr<FirmwareInfo> app;
    ASSERT_TRUE(d.FirmwareInfos->TryGetValue(FirmwareTypeFlags::Firmware, app));
    EXPECT_EQ(app->Prefix.ToUtf8(), "NRM");
    EXPECT_EQ(app->Major, 0x12);
    EXPECT_EQ(app->Minor, 3);
    EXPECT_EQ(app->Build, 42);
    EXPECT_FALSE(d.BatteryInfo);
}

TEST_F(Enumeration, ReceiverSlotsInOrderAndOnlyUpToItsCapacity)
{
    // Two slots, a device in slot 2 only; a device beyond the capacity is
    // never asked.
    auto beyond = model(mouse("beyond"));
    auto r = receiver(2, {{2, model(mouse("second"))}, {3, beyond}});
    std::string path = add("receiver", r);
    auto list = HIDPPWrapper::EnumrateDevices(false);
    EXPECT_EQ(listed(list), (std::vector<std::pair<std::string, int>>{{path, 2}}));
    EXPECT_EQ((*list)[0]->Name.ToUtf8(), "second");
    EXPECT_EQ(beyond->requestCount(), 0u);
}

TEST_F(Enumeration, SlotCountTimeOutProbesSixSlots)
{
    auto r = receiver(6, {{1, model(mouse("first"))}, {6, model(mouse("sixth"))}});
    sim::Knobs knobs;
    knobs.drop.requests = {2}; // the probe is request 1, the slot count request 2
    r->setKnobs(knobs);
    std::string path = add("receiver", r);
    auto list = HIDPPWrapper::EnumrateDevices(false);
    EXPECT_EQ(listed(list), (std::vector<std::pair<std::string, int>>{{path, 1}, {path, 6}}));

    // A receiver of 2 slots is asked about more of them when its answer
    // to the slot count is lost.
    HID::VirtualBus::instance().clear();
    auto answered = receiver(2, {{1, model(mouse())}});
    auto lost = receiver(2, {{1, model(mouse())}});
    lost->setKnobs(knobs);
    add("answered", answered);
    add("lost", lost);
    EXPECT_EQ(HIDPPWrapper::EnumrateDevices(false)->Count(), 2u);
    EXPECT_GT(lost->requestCount(), answered->requestCount());
}

TEST_F(Enumeration, PathsInBusOrderPlainKeyboardSkipped)
{
    std::string a = add("a-mouse", model(mouse()));
    addKeyboard("keyboard");
    std::string r = add("receiver", receiver(6, {{1, model(mouse())}, {4, model(mouse())}}));
    std::string b = add("b-mouse", model(mouse()));
    auto list = HIDPPWrapper::EnumrateDevices(false);
    EXPECT_EQ(listed(list),
              (std::vector<std::pair<std::string, int>>{{a, 0xFF}, {r, 1}, {r, 4}, {b, 0xFF}}));
}

TEST_F(Enumeration, SilentDeviceSkipped)
{
    auto silent = model(mouse());
    silent->setOnline(false);
    add("silent", silent);
    std::string b = add("b-mouse", model(mouse()));
    EXPECT_EQ(listed(HIDPPWrapper::EnumrateDevices(false)), (std::vector<std::pair<std::string, int>>{{b, 0xFF}}));
}

TEST_F(Enumeration, BatteryOnRequest)
{
    auto c = mouse();
    c.voltage = 3950;
    add("mouse", model(c));
    auto off = HIDPPWrapper::EnumrateDevices(false);
    ASSERT_EQ(off->Count(), 1u);
    EXPECT_FALSE((*off)[0]->BatteryInfo);
    auto on = HIDPPWrapper::EnumrateDevices(true);
    ASSERT_EQ(on->Count(), 1u);
    ASSERT_TRUE((*on)[0]->BatteryInfo);
    EXPECT_EQ((*on)[0]->BatteryInfo->Level, 76);
    EXPECT_EQ((*on)[0]->BatteryInfo->Voltage, 3950);
    EXPECT_EQ((*on)[0]->BatteryInfo->ChargeStatus, ChargeStatusFlags::Discharging);
}

TEST_F(Enumeration, WithoutBatteryFeatureStillListed)
{
    auto c = mouse();
    c.features = {{D::DeviceFWVersion, 1}, {D::DeviceTypeName, 2}};
    add("mouse", model(c));
    auto list = HIDPPWrapper::EnumrateDevices(true);
    ASSERT_EQ(list->Count(), 1u);
    const BatteryInfo &b = *(*list)[0]->BatteryInfo;
    EXPECT_EQ(b.ChargeStatus, ChargeStatusFlags::Unknown);
    EXPECT_EQ(b.ChargeSpeedStatus, ChargeSpeedStatusFlags::Unknown);
    EXPECT_EQ(b.Level, 0);
    EXPECT_EQ(b.Voltage, 0);
}

TEST_F(Enumeration, MissingRequiredFeatureEndsIt)
{
    add("first", model(mouse()));
    auto c = mouse();
    c.features = {{D::DeviceFWVersion, 1}}; // no device type and name
    add("broken", model(c));
    try {
        HIDPPWrapper::EnumrateDevices(false);
        FAIL() << "no exception";
    }
    catch (const HIDPP20::UnsupportedFeature &e) {
        EXPECT_EQ(e.featureId(), 0x0005);
    }
}

TEST_F(Enumeration, PairedDeviceBelowHidpp20EndsIt)
{
    auto c = mouse();
    c.protocolMajor = 1;
    add("receiver", receiver(1, {{1, model(c)}}));
    EXPECT_THROW(HIDPPWrapper::EnumrateDevices(false), HIDPP::Device::InvalidProtocolVersion);
}

TEST_F(Enumeration, DuplicateFirmwareTypeKeepsTheFirst)
{
    auto c = mouse();
    D::Firmware second = c.firmware[0];
    second.prefix = "DUP";
    second.active = 1;
    second.transportID = 0x1234;
    c.firmware.push_back(second);
    std::string dup = add("dup", model(c));
    std::string next = add("next", model(mouse()));
    auto list = HIDPPWrapper::EnumrateDevices(false);
    ASSERT_EQ(listed(list), (std::vector<std::pair<std::string, int>>{{dup, 0xFF}, {next, 0xFF}}));
    const DeviceInfo &d = *(*list)[0];
    ASSERT_EQ(d.FirmwareInfos->Count(), 2u);
    std::shared_ptr<FirmwareInfo> app;
    ASSERT_TRUE(d.FirmwareInfos->TryGetValue(FirmwareTypeFlags::Firmware, app));
    EXPECT_EQ(app->Prefix.ToUtf8(), "NRM");
    // The dropped duplicate does not pick the connection either.
    EXPECT_EQ(d.ConnectionType, ConnectionTypeFlags::USB);
}

TEST_F(Enumeration, TrafficOfOneSlotInOrder)
{
    auto device = std::make_shared<RecordingDevice>(mouse());
    add("receiver", receiver(1, {{1, device}}));
    ASSERT_EQ(HIDPPWrapper::EnumrateDevices(true)->Count(), 1u);
    // The probe; name and type; identity and both firmware entities; the
    // battery feature asked for by the collector, then by its client.
    EXPECT_EQ(device->steps(), (std::vector<std::string>{"probe", "lookup 0005", "2.0", "2.1", "2.2", "lookup 0003",
                                                       "1.0", "1.1", "1.1", "lookup 1001", "lookup 1001", "3.0"}));
}

struct TransportCase
{
    uint8_t transports;
    std::array<uint16_t, 3> modelIDs;
    uint16_t activeTransport;
    std::vector<std::pair<ConnectionTypeFlags, uint16_t>> ids;
    ConnectionTypeFlags connection;
};

class Transports : public SimBus, public ::testing::WithParamInterface<TransportCase>
{
};

TEST_P(Transports, IdsAndConnection)
{
    const TransportCase &t = GetParam();
    auto c = mouse();
    c.transports = t.transports;
    c.modelIDs = t.modelIDs;
    c.firmware[0].transportID = t.activeTransport;
    add("mouse", model(c));
    auto list = HIDPPWrapper::EnumrateDevices(false);
    ASSERT_EQ(list->Count(), 1u);
    const DeviceInfo &d = *(*list)[0];
    if (t.ids.empty()) {
        EXPECT_FALSE(d.TransportIds);
    }
    else {
        ASSERT_TRUE(d.TransportIds);
        std::vector<std::pair<ConnectionTypeFlags, uint16_t>> ids(d.TransportIds->begin(), d.TransportIds->end());
        EXPECT_EQ(ids, t.ids);
    }
    EXPECT_EQ(d.ConnectionType, t.connection);
}

using C = ConnectionTypeFlags;
INSTANTIATE_TEST_SUITE_P(
    Table, Transports,
    ::testing::Values(
        TransportCase{0x0A, {0x5205, 0xC542, 0}, 0xC542, {{C::BTLE, 0x5205}, {C::USB, 0xC542}}, C::USB},
        TransportCase{0x0A, {0x5205, 0xC542, 0}, 0x5205, {{C::BTLE, 0x5205}, {C::USB, 0xC542}}, C::BTLE},
        // A fourth transport has no room in the model id.
        TransportCase{0x0F, {0x0102, 0x0304, 0x0506}, 0x0506, {{C::BT, 0x0102}, {C::BTLE, 0x0304}, {C::WP, 0x0506}}, C::WP},
        // Two transports with the same id: the later one wins.
        TransportCase{0x05, {0x4444, 0x4444, 0}, 0x4444, {{C::BT, 0x4444}, {C::WP, 0x4444}}, C::WP},
        TransportCase{0x08, {0xC542, 0, 0}, 0x9999, {{C::USB, 0xC542}}, C::Unknown},
        TransportCase{0x00, {0xC542, 0, 0}, 0xC542, {}, C::Unknown}));

TEST_F(Enumeration, PrefixExtraAndUnrecordedEntityTypes)
{
    auto c = mouse();
    c.firmware[0].prefix = std::string("B\0A", 3);
    c.firmware[0].extra = {0x01, 0x02, 0x03, 0x04, 0x05};
    D::Firmware hardware;
    hardware.type = 2; // not recorded; its transport id is ignored
    hardware.prefix = "HW ";
    hardware.active = 1;
    hardware.transportID = 0x1111;
    D::Firmware softdevice;
    softdevice.type = 5;
    softdevice.prefix = "ABC";
    softdevice.active = 0;
    c.firmware = {c.firmware[0], hardware, softdevice};
    add("mouse", model(c));
    auto list = HIDPPWrapper::EnumrateDevices(false);
    ASSERT_EQ(list->Count(), 1u);
    const DeviceInfo &d = *(*list)[0];
    std::vector<FirmwareTypeFlags> types;
    for (const auto &e : *d.FirmwareInfos)
        types.push_back(e.first);
    EXPECT_EQ(types, (std::vector<FirmwareTypeFlags>{FirmwareTypeFlags::Firmware, FirmwareTypeFlags::Softdevice}));
    std::shared_ptr<FirmwareInfo> fw;
    ASSERT_TRUE(d.FirmwareInfos->TryGetValue(FirmwareTypeFlags::Firmware, fw));
    EXPECT_EQ(fw->Prefix.ToUtf8(), "B");
    EXPECT_EQ(fw->Extra, 0x01020304u);
    ASSERT_TRUE(d.FirmwareInfos->TryGetValue(FirmwareTypeFlags::Softdevice, fw));
    EXPECT_EQ(fw->Prefix.ToUtf8(), "ABC");
    EXPECT_EQ(d.ConnectionType, ConnectionTypeFlags::USB);
}

TEST_F(Enumeration, OnlyUnrecordedEntitiesLeaveNoFirmwareMap)
{
    auto c = mouse();
    for (auto &fw : c.firmware)
        fw.type = 4;
    add("mouse", model(c));
    auto list = HIDPPWrapper::EnumrateDevices(false);
    ASSERT_EQ(list->Count(), 1u);
    EXPECT_FALSE((*list)[0]->FirmwareInfos);
    EXPECT_EQ((*list)[0]->ConnectionType, ConnectionTypeFlags::Unknown);
}

} // namespace

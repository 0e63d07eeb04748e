// HIDPPWrapper::EnumrateDevices end to end over device models.
#include "SimDevices.h"

#include "support/LogCapture.h"

#include "hidpp/Device.h"
#include "hidpp20/UnsupportedFeature.h"
#include "misc/Log.h"
#include "native/HIDPPWrapper.h"
#include "sim/Hidpp10Device.h"

#include <gmock/gmock.h>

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
    // to the slot count is lost (and it cannot tell which are connected).
    HID::VirtualBus::instance().clear();
    auto answered = receiver(2, {{1, model(mouse())}});
    auto lost = receiver(2, {{1, model(mouse())}});
    answered->setConnectionNotifications(false);
    lost->setConnectionNotifications(false);
    lost->setKnobs(knobs);
    add("answered", answered);
    add("lost", lost);
    EXPECT_EQ(HIDPPWrapper::EnumrateDevices(false)->Count(), 2u);
    EXPECT_GT(lost->requestCount(), answered->requestCount());
}

// A receiver of one pairing slot may carry a device at index 7, which is in
// no pairing register: the receiver's connection notifications name it, and
// it is listed and reachable in either layout. A receiver that reports no
// connections is asked about its slots only, as a device there then has no
// name to be found by.
TEST_F(Enumeration, DeviceAtIndexSevenOfAOneSlotReceiver)
{
    for (auto layout : {sim::Receiver::Layout::Slot, sim::Receiver::Layout::Index}) {
        SCOPED_TRACE(layout == sim::Receiver::Layout::Slot ? "0x2n" : "0x5n");
        HID::VirtualBus::instance().clear();
        auto companion = model(mouse("companion"));
        auto r = receiver(1, {{1, model(mouse("first"))}, {7, companion}}, layout);
        // Waits last as long as on a real receiver: the slots are asked side
        // by side, and the register's refusals for index 7 may be held while
        // the other slot's answers come.
        std::string path = add("receiver", r, false);
        auto list = HIDPPWrapper::EnumrateDevices(false);
        ASSERT_EQ(listed(list), (std::vector<std::pair<std::string, int>>{{path, 1}, {path, 7}}));
        EXPECT_EQ((*list)[1]->Name.ToUtf8(), "companion");
        EXPECT_EQ((*list)[1]->ConnectionType, ConnectionTypeFlags::USB);

        // The receiver's details name it among its slots.
        const auto detailed = HIDPPWrapper::EnumerateDevicesDetailed(false);
        ASSERT_EQ(detailed->Receivers->Count(), 1u);
        std::vector<std::pair<int, int>> slots;
        for (const auto &slot : *(*detailed->Receivers)[0]->Slots)
            slots.emplace_back(slot->Index, slot->WirelessProductId);
        EXPECT_EQ(slots, (std::vector<std::pair<int, int>>{{1, 0x4101}, {7, 0x4101}}));

        auto battery = std::make_shared<BatteryInfo>();
        EXPECT_TRUE(HIDPPWrapper::GetBatteryInfo(HostString::FromUtf8(path), 7, battery));
        EXPECT_EQ(battery->Voltage, 3950);

        HID::VirtualBus::instance().clear();
        auto unasked = model(mouse("unasked"));
        auto quiet = receiver(1, {{1, model(mouse("first"))}, {7, unasked}}, layout);
        quiet->setConnectionNotifications(false);
        const std::string quietPath = add("quiet", quiet);
        EXPECT_EQ(listed(HIDPPWrapper::EnumrateDevices(false)),
                  (std::vector<std::pair<std::string, int>>{{quietPath, 1}}));
        EXPECT_EQ(unasked->requestCount(), 0u);
    }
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

// A candidate the list cannot hold (below HID++ 2.0, or without the name or
// the firmware feature) is left out with a warning naming it; the devices
// after it, behind the same receiver and on other paths, are listed.
TEST_F(Enumeration, CandidatesThatCannotBeListedAreSkippedWithAWarning)
{
    std::string first = add("first", model(mouse()));
    auto noName = mouse();
    noName.features = {{D::DeviceFWVersion, 1}}; // no device type and name
    add("no-name", model(noName));
    auto noFirmware = mouse();
    noFirmware.features = {{D::DeviceTypeName, 2}};
    add("no-firmware", model(noFirmware));
    auto old = mouse();
    old.protocolMajor = 1; // answers the probe as a HID++ 2.0 device of version 1.2

    add("old", model(old));
    std::string last = add("last", model(mouse()));

    LogCapture log;
    Log::WarningLevel.setEnabled(true);
    auto list = HIDPPWrapper::EnumrateDevices(false);
    EXPECT_EQ(listed(list), (std::vector<std::pair<std::string, int>>{{first, 0xFF}, {last, 0xFF}}));
    EXPECT_THAT(log.lines(),
                ::testing::ElementsAre(
                    "[warning] Skipping device sim:no-name index 0xff: Feature [0x0005] DeviceTypeName unsupported.",
                    "[warning] Skipping device sim:no-firmware index 0xff: Feature [0x0003] DeviceFWVersion unsupported.",
                    "[warning] Skipping device sim:old index 0xff: Invalid protocol version: 1.2"));
}

// One receiver with an older HID++ 1.0 device, a device without 0x0005 and
// two HID++ 2.0 devices: the two are listed, in slot order.
TEST_F(Enumeration, MixedReceiverListsItsHidpp20Devices)
{
    auto noName = mouse("no name");
    noName.features = {{D::DeviceFWVersion, 1}};
    auto r = receiver(6, {{1, std::make_shared<sim::Hidpp10Device>()},
                          {2, model(mouse("second"))},
                          {3, model(noName)},
                          {5, model(mouse("fifth"))}});
    std::string path = add("receiver", r);
    LogCapture log;
    Log::WarningLevel.setEnabled(true);
    auto list = HIDPPWrapper::EnumrateDevices(true);
    EXPECT_EQ(listed(list), (std::vector<std::pair<std::string, int>>{{path, 2}, {path, 5}}));
    EXPECT_EQ((*list)[0]->Name.ToUtf8(), "second");
    EXPECT_EQ((*list)[1]->BatteryInfo->Level, 76);
    EXPECT_THAT(log.lines(),
                ::testing::ElementsAre(
                    "[warning] Skipping device sim:receiver index 0x01: Invalid protocol version: 1.0",
                    "[warning] Skipping device sim:receiver index 0x03: Feature [0x0005] DeviceTypeName unsupported."));

    // Addressed directly, the older device keeps its answer.
    EXPECT_THROW(HIDPPWrapper::GetBatteryInfo(HostString::FromUtf8(path), 1, std::make_shared<BatteryInfo>()),
                 HIDPP::Device::InvalidProtocolVersion);
}

// A receiver of the newer layout (0x5N and 0x6N) lists its paired devices
// with the product ids and names from those registers.
TEST_F(Enumeration, NewerReceiverLayoutListsItsDevices)
{
    auto r = receiver(6, {{1, model(mouse("first"))}, {4, model(mouse("fourth"))}},
                      sim::Receiver::Layout::Index);
    std::string path = add("receiver", r);
    auto list = HIDPPWrapper::EnumrateDevices(false);
    EXPECT_EQ(listed(list), (std::vector<std::pair<std::string, int>>{{path, 1}, {path, 4}}));
    EXPECT_EQ((*list)[1]->Name.ToUtf8(), "fourth");
}

// Devices report an entity type twice, once per transport; the one that is
// not kept may be the active one, and it picks the connection.
TEST_F(Enumeration, DroppedDuplicateEntityStillPicksTheConnection)
{
    auto c = mouse();
    c.transports = 0x0A; // BTLE 0x5205, USB 0xC542
    c.modelIDs = {0x5205, 0xC542, 0};
    c.firmware[0].active = 0;
    D::Firmware overBluetooth = c.firmware[0];
    overBluetooth.prefix = "BLE";
    overBluetooth.active = 1;
    overBluetooth.transportID = 0x5205;
    c.firmware.push_back(overBluetooth);
    add("dup", model(c));
    auto list = HIDPPWrapper::EnumrateDevices(false);
    ASSERT_EQ(list->Count(), 1u);
    const DeviceInfo &d = *(*list)[0];
    std::shared_ptr<FirmwareInfo> app;
    ASSERT_TRUE(d.FirmwareInfos->TryGetValue(FirmwareTypeFlags::Firmware, app));
    EXPECT_EQ(app->Prefix.ToUtf8(), "NRM");
    EXPECT_EQ(d.ConnectionType, ConnectionTypeFlags::BTLE);
}

// Where the device's answers name no transport (no transport bits, or ids
// all 0), the connection is the link it was reached by.
TEST_F(Enumeration, ConnectionFallsBackOnTheLink)
{
    auto idsAllZero = [](std::string name) {
        auto c = mouse(name);
        c.modelIDs = {0, 0, 0};
        for (auto &fw : c.firmware)
            fw.transportID = 0;
        return c;
    };
    auto noTransports = [](std::string name) {
        auto c = mouse(name);
        c.transports = 0;
        return c;
    };
    std::string usb = add("usb-headset", model(idsAllZero("usb")));
    std::string bt = add("bt-mouse", model(noTransports("bt")), true, HID::Bus::Bluetooth);
    std::string unknown = add("unknown", model(noTransports("unknown")), true, HID::Bus::Unknown);
    std::string r = add("receiver", receiver(6, {{2, model(noTransports("paired"))}}));
    auto list = HIDPPWrapper::EnumrateDevices(false);
    ASSERT_EQ(listed(list), (std::vector<std::pair<std::string, int>>{{usb, 0xFF}, {bt, 0xFF}, {unknown, 0xFF}, {r, 2}}));
    EXPECT_EQ((*list)[0]->ConnectionType, ConnectionTypeFlags::USB);
    EXPECT_EQ((*list)[1]->ConnectionType, ConnectionTypeFlags::BTLE);
    EXPECT_EQ((*list)[2]->ConnectionType, ConnectionTypeFlags::Unknown);
    EXPECT_EQ((*list)[3]->ConnectionType, ConnectionTypeFlags::WP);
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
    // Its transport id is none of the device's: the first one's counts.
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
        // An id none of the transports has: the device names a transport,
        // so the link does not stand in.
        TransportCase{0x08, {0xC542, 0, 0}, 0x9999, {{C::USB, 0xC542}}, C::Unknown},
        // No transport bits: the link (a virtual device is on USB).
        TransportCase{0x00, {0xC542, 0, 0}, 0xC542, {}, C::USB}));

// The dictionary holds the first entity of the types 0, 1 and 5; the list
// every entity, in index order; every active entity counts for the
// connection, whatever its type.
TEST_F(Enumeration, FirmwareDictionaryAndEveryEntity)
{
    auto c = mouse();
    c.firmware[0].prefix = std::string("B\0A", 3);
    c.firmware[0].extra = {0x01, 0x02, 0x03, 0x04, 0x05};
    c.firmware[0].active = 0;
    D::Firmware hardware;
    hardware.type = 2;
    hardware.prefix = "HW ";
    hardware.active = 1;
    hardware.transportID = 0xC542; // names the USB transport
    D::Firmware softdevice;
    softdevice.type = 5;
    softdevice.prefix = "ABC";
    softdevice.active = 0;
    D::Firmware unnamed = softdevice;
    unnamed.type = 12;
    D::Firmware secondApp = c.firmware[0];
    secondApp.prefix = "DUP";
    secondApp.active = 2;
    secondApp.transportID = 0x1234;
    c.firmware = {c.firmware[0], hardware, softdevice, c.firmware[1], unnamed, secondApp};
    add("mouse", model(c));
    auto none = mouse("none");
    none.firmware.clear();
    add("none", model(none));
    auto list = HIDPPWrapper::EnumrateDevices(false);
    ASSERT_EQ(list->Count(), 2u);
    const DeviceInfo &d = *(*list)[0];

    std::vector<std::pair<FirmwareTypeFlags, std::string>> kept;
    for (const auto &e : *d.FirmwareInfos)
        kept.emplace_back(e.first, e.second->Prefix.ToUtf8());
    using F = FirmwareTypeFlags;
    EXPECT_EQ(kept, (std::vector<std::pair<F, std::string>>{{F::Firmware, "B"}, {F::Softdevice, "ABC"},
                                                            {F::Bootloader, "ABL"}}));
    std::shared_ptr<FirmwareInfo> fw;
    ASSERT_TRUE(d.FirmwareInfos->TryGetValue(F::Firmware, fw));
    EXPECT_EQ(fw->Extra, 0x01020304u);

    ASSERT_TRUE(d.FirmwareEntities);
    struct Entity
    {
        F type;
        std::string prefix;
        uint8_t active;
        uint16_t transportId;
        bool operator==(const Entity &o) const
        {
            return type == o.type && prefix == o.prefix && active == o.active && transportId == o.transportId;
        }
    };
    std::vector<Entity> entities;
    for (const auto &e : *d.FirmwareEntities)
        entities.push_back({e->Type, e->Prefix.ToUtf8(), e->Active, e->TransportId});
    EXPECT_EQ(entities, (std::vector<Entity>{{F::Firmware, "B", 0, 0xC542},
                                             {F::Hardware, "HW ", 1, 0xC542},
                                             {F::Softdevice, "ABC", 0, 0},
                                             {F::Bootloader, "ABL", c.firmware[3].active, c.firmware[3].transportID},
                                             {F(12), "ABC", 0, 0},
                                             {F::Firmware, "DUP", 2, 0x1234}}));
    const FirmwareEntity &first = *(*d.FirmwareEntities)[0];
    EXPECT_EQ(first.Major, 0x12);
    EXPECT_EQ(first.Minor, 3);
    EXPECT_EQ(first.Build, 42);
    EXPECT_EQ(first.Extra, 0x01020304u);
    // The hardware entity is the active one on USB.
    EXPECT_EQ(d.ConnectionType, ConnectionTypeFlags::USB);

    // No entity: an empty list and no dictionary.
    ASSERT_TRUE((*list)[1]->FirmwareEntities);
    EXPECT_EQ((*list)[1]->FirmwareEntities->Count(), 0u);
    EXPECT_FALSE((*list)[1]->FirmwareInfos);
}

// Entities of other types only: no dictionary, and the connection from them.
TEST_F(Enumeration, EntitiesOfOtherTypesOnlyLeaveNoDictionary)
{
    auto c = mouse();
    for (auto &fw : c.firmware)
        fw.type = 4;
    c.firmware[1].type = 12; // a type without a name
    add("mouse", model(c));
    auto list = HIDPPWrapper::EnumrateDevices(false);
    ASSERT_EQ(list->Count(), 1u);
    EXPECT_FALSE((*list)[0]->FirmwareInfos);
    ASSERT_TRUE((*list)[0]->FirmwareEntities);
    EXPECT_EQ((*list)[0]->FirmwareEntities->Count(), 2u);
    EXPECT_EQ((*list)[0]->ConnectionType, ConnectionTypeFlags::USB);
}

} // namespace

namespace {

// The enumeration's workers at work; the ThreadSanitizer leg runs these.
using EnumerationThreads = Enumeration;

// Behind a receiver that tells which devices are connected, a switched-off
// device is not probed at all; behind one that ignores the query it is, and
// is left out when it stays silent. The list is the same.
TEST_F(EnumerationThreads, SwitchedOffDevicesAreNotProbedWhenTheReceiverTells)
{
    for (bool tells : {true, false}) {
        SCOPED_TRACE(tells ? "the receiver tells" : "the receiver ignores the query");
        HID::VirtualBus::instance().clear();
        auto off = model(mouse("off"));
        off->setOnline(false);
        auto on = model(mouse("on"));
        auto r = receiver(6, {{1, off}, {3, on}});
        r->setConnectionNotifications(tells);
        std::string path = add("receiver", r);
        auto list = HIDPPWrapper::EnumrateDevices(false);
        EXPECT_EQ(listed(list), (std::vector<std::pair<std::string, int>>{{path, 3}}));
        EXPECT_EQ(off->requestCount() == 0, tells);
        // The receiver's notification flags are as they were.
        EXPECT_EQ(r->notificationFlags(), 0u);
    }
}

// Every physical device is probed on a worker of its own; the slowest first
// one still comes first, in the list and in the log.
TEST_F(EnumerationThreads, ListAndWarningsKeepTheMonitorsOrderWhileDevicesAreProbedAtOnce)
{
    sim::Knobs slow;
    slow.latency = std::chrono::milliseconds(5);
    std::vector<std::string> paths;
    for (int i = 0; i < 10; ++i) {
        auto config = mouse("mouse " + std::to_string(i));
        if (i % 3 == 1)
            config.features = {{D::DeviceFWVersion, 1}}; // no name: left out with a warning
        auto m = model(config);
        if (i < 2)
            m->setKnobs(slow);
        paths.push_back(add("device-" + std::to_string(i), m, false));
    }
    LogCapture log;
    Log::WarningLevel.setEnabled(true);
    auto list = HIDPPWrapper::EnumrateDevices(false);
    std::vector<std::pair<std::string, int>> expected;
    std::vector<std::string> warnings;
    for (int i = 0; i < 10; ++i) {
        if (i % 3 == 1)
            warnings.push_back("[warning] Skipping device " + paths[i] +
                               " index 0xff: Feature [0x0005] DeviceTypeName unsupported.");
        else
            expected.emplace_back(paths[i], 0xFF);
    }
    EXPECT_EQ(listed(list), expected);
    EXPECT_EQ(log.lines(), warnings);
}

} // namespace

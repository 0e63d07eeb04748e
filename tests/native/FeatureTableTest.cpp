// HIDPPWrapper::GetFeatureTable, CallFeature and EnumerateDevicesDetailed
// end to end over device models.
#include "SimDevices.h"

#include "support/LogCapture.h"

#include "hidpp20/UnsupportedFeature.h"
#include "misc/Log.h"
#include "native/ArgumentException.h"
#include "native/HIDPPWrapper.h"
#include "native/NullReferenceException.h"
#include "sim/Hidpp10Device.h"

#include <gmock/gmock.h>

#include <atomic>
#include <thread>

using namespace TavloNative;
using D = sim::Hidpp20Device;

namespace {

// Each test puts simulated devices on a virtual bus with add, passes the path it gets back to a
// host call, and checks the filled records against the model's set-up. Refusals and time-outs are
// read from LastFailure straight after the call, on the same thread, because the next operation
// starts it afresh. Where the bytes sent matter, a RecordingDevice takes the place of the plain
// model and its last request is examined. The tests go from reading the feature table to raw calls
// on one feature, then to the detailed enumeration with its receivers and skipped devices, and end
// with calls from several threads.
class FeatureTable : public SimBus
{
protected:
    // The sample mouse with the feature set at index 9, after a gap at 7
    // and 8, and one obsolete, hidden feature of version 3 at 10.
    static D::Config withFeatureSet()
    {
        D::Config c = mouse();
        c.features.push_back({D::FeatureSet, 9});
        D::Feature extra;
        extra.id = 0x2201;
        extra.index = 10;
        // Obsolete and hidden together make the type 0xC0 expected for index 10, so the test sees
        // both flags combined in one byte and not just one of them.
        extra.obsolete = true;
        extra.hidden = true;
        extra.version = 3;
        c.features.push_back(extra);
        return c;
    }
};

// Turns the records into tuples of plain numbers, in table order, so that one expectation covers
// content, order and length. Comparing the lists directly would compare pointers.
std::vector<std::tuple<int, int, int, int>> entries(const FeatureInfoList &table)
{
    std::vector<std::tuple<int, int, int, int>> out;
    for (const auto &e : table)
        out.emplace_back(e->Index, e->Id, e->Type, e->Version);
    return out;
}

TEST_F(FeatureTable, EveryIndexWithItsIdFlagsAndVersionAndGapsLeftOut)
{
    const auto path = HostString::FromUtf8(add("mouse", model(withFeatureSet())));
    auto table = std::make_shared<FeatureInfoList>();
    // A record left over from before the call would make ten rows instead of the nine expected
    // below.
    table->Add(std::make_shared<FeatureInfo>()); // emptied first
    ASSERT_TRUE(HIDPPWrapper::GetFeatureTable(path, 0xFF, table));
    // Index 0 is the root feature, whose id really is 0x0000, so that row must stay. Indexes 7 and
    // 8 have no feature and must be missing altogether, not listed with id 0.
    EXPECT_EQ(entries(*table), (std::vector<std::tuple<int, int, int, int>>{
                                   {0, 0x0000, 0, 0},
                                   {1, D::DeviceFWVersion, 0, 0},
                                   {2, D::DeviceTypeName, 0, 0},
                                   {3, D::BatteryVoltage, 0, 0},
                                   {4, D::HiddenFeatures, 0, 0},
                                   {5, D::DeviceProperty, 0, 0},
                                   {6, D::DFU, 0, 0},
                                   {9, D::FeatureSet, 0, 0},
                                   {10, 0x2201, 0xC0, 3},
                               }));
    EXPECT_EQ(LastFailure::get().kind, FailureReason::Kind::None);
}

TEST_F(FeatureTable, WithoutTheFeatureSetAnEmptyTableAndItsReason)
{
    const auto path = HostString::FromUtf8(add("mouse", model(mouse())));
    auto table = std::make_shared<FeatureInfoList>();
    // The call succeeds although there is nothing to list: the device answered, it just has no
    // feature set. A caller can tell this from a device that failed only by the return value, and
    // learns the cause of the empty table from LastFailure.
    EXPECT_TRUE(HIDPPWrapper::GetFeatureTable(path, 0xFF, table));
    EXPECT_EQ(table->Count(), 0u);
    const FailureReason reason = LastFailure::get();
    EXPECT_EQ(reason.kind, FailureReason::Kind::Refused);
    EXPECT_THAT(reason.text, ::testing::HasSubstr("no feature-set feature (0x0001)"));
}

TEST_F(FeatureTable, ADeviceThatDoesNotAnswerIsATimeoutAndANullTableIsRefused)
{
    D::Config c = withFeatureSet();
    // Only function 1 of this one feature goes unanswered, so the probe still succeeds and the
    // time-out belongs to the table read. The table must then stay empty and not hold a part of
    // the rows.
    c.refusals[D::FeatureSet].ignored = {1}; // GetFeatureID never answered
    const auto path = HostString::FromUtf8(add("mouse", model(c)));
    auto table = std::make_shared<FeatureInfoList>();
    EXPECT_FALSE(HIDPPWrapper::GetFeatureTable(path, 0xFF, table));
    EXPECT_EQ(table->Count(), 0u);
    EXPECT_EQ(LastFailure::get().kind, FailureReason::Kind::Timeout);
    // A null table is a mistake of the caller, so it is thrown, while trouble with the device is
    // reported by a false answer.
    EXPECT_THROW(HIDPPWrapper::GetFeatureTable(path, 0xFF, nullptr), NullReferenceException);
}

class RawCall : public FeatureTable
{
};

// Wraps literal bytes as the shared array the host call takes. Calls without parameters pass
// nullptr instead.
ByteArray bytes(std::vector<uint8_t> v)
{
    return std::make_shared<std::vector<uint8_t>>(std::move(v));
}

// The battery voltage answer of the sample mouse: 3950 mV (0x0F6E), flags 0,
// in a report of the request's length (the rest of it zero); sent with the
// library's software id and the parameters given.
TEST_F(RawCall, AnswersEveryParameterByteOfTheReply)
{
    auto device = std::make_shared<RecordingDevice>(mouse());
    const auto path = HostString::FromUtf8(add("mouse", device));
    auto info = std::make_shared<FeatureCallInfo>();
    ASSERT_TRUE(HIDPPWrapper::CallFeature(path, 0xFF, D::BatteryVoltage, 0, bytes({0xAB, 0xCD}), info));
    EXPECT_EQ(info->FeatureIndex, samples::Battery);
    EXPECT_EQ(info->ErrorCode, 0);
    ASSERT_TRUE(info->Parameters);
    // Two parameter bytes fit a short report of 7 bytes, 4 of header and 3 of parameters, so the
    // answer has exactly three: 0x0F and 0x6E for 15 * 256 + 110 = 3950, then the flags.
    EXPECT_EQ(*info->Parameters, (std::vector<uint8_t>{0x0F, 0x6E, 0}));
    // The lookup of the feature's index comes before the call, so the call itself is the last
    // request recorded. Byte 2 holds the feature index, byte 3 the function and software id, and
    // the parameters start at byte 4.
    auto request = device->requests().back();
    EXPECT_EQ(request[2], samples::Battery);
    EXPECT_EQ(request[3], 0x07); // function 0, software id 7
    EXPECT_EQ(request[4], 0xAB);
    EXPECT_EQ(request[5], 0xCD);

    // A fourth parameter no longer fits the three places of a short report, so the request grows
    // to 20 bytes and the answer to 20 - 4 = 16 parameter bytes. The fourth parameter then sits at
    // 4 + 3 = 7.
    ASSERT_TRUE(HIDPPWrapper::CallFeature(path, 0xFF, D::BatteryVoltage, 0, bytes({1, 2, 3, 4}), info));
    std::vector<uint8_t> expected(16, 0);
    expected[0] = 0x0F;
    expected[1] = 0x6E;
    EXPECT_EQ(*info->Parameters, expected);
    request = device->requests().back();
    EXPECT_EQ(request.size(), 20u); // a long report
    EXPECT_EQ(request[7], 4);

    // The root feature is called at index 0, without a lookup.
    ASSERT_TRUE(HIDPPWrapper::CallFeature(path, 0xFF, 0x0000, 0, bytes({0x10, 0x01}), info));
    EXPECT_EQ(info->FeatureIndex, 0);
    // The parameters 0x10 and 0x01 are the id 0x1001, high byte first. The root feature answers
    // with the index of that feature, the same one the first call found by its lookup.
    EXPECT_EQ((*info->Parameters)[0], samples::Battery);
}

TEST_F(RawCall, DeviceErrorTimeoutAndMissingFeature)
{
    D::Config c = mouse();
    // The keys are function numbers: function 2 is answered with error 5 and function 3 not at
    // all, which gives a device error and a time-out on the same feature.
    c.refusals[D::BatteryVoltage].errors = {{2, 0x05}};
    c.refusals[D::BatteryVoltage].ignored = {3};
    const auto path = HostString::FromUtf8(add("mouse", model(c)));
    auto info = std::make_shared<FeatureCallInfo>();

    EXPECT_FALSE(HIDPPWrapper::CallFeature(path, 0xFF, D::BatteryVoltage, 2, nullptr, info));
    EXPECT_EQ(info->ErrorCode, 5);
    EXPECT_FALSE(info->Parameters);
    EXPECT_EQ(LastFailure::get().kind, FailureReason::Kind::DeviceError);

    EXPECT_FALSE(HIDPPWrapper::CallFeature(path, 0xFF, D::BatteryVoltage, 3, nullptr, info));
    // The record is reused from the call before, which left 5 in it. A time-out brings no code
    // from the device, so the old one must be cleared.
    EXPECT_EQ(info->ErrorCode, 0);
    EXPECT_EQ(LastFailure::get().kind, FailureReason::Kind::Timeout);

    // The exception is caught by hand because its id and text are checked too; ADD_FAILURE covers
    // the case where nothing is thrown.
    try {
        HIDPPWrapper::CallFeature(path, 0xFF, 0x4242, 0, nullptr, info);
        ADD_FAILURE() << "no exception";
    }
    catch (const HIDPP20::UnsupportedFeature &e) {
        EXPECT_EQ(e.featureId(), 0x4242);
        EXPECT_STREQ(e.what(), "Feature [0x4242] unsupported.");
    }
    EXPECT_THROW(HIDPPWrapper::CallFeature(path, 0xFF, D::UnifiedBattery, 0, nullptr, info),
                 HIDPP20::UnsupportedFeature);

    // None of them left the device held.
    EXPECT_TRUE(HIDPPWrapper::CallFeature(path, 0xFF, D::BatteryVoltage, 0, nullptr, info));
}

TEST_F(RawCall, ArgumentsOutsideTheirRangesAreRefusedBeforeTheDeviceIsAsked)
{
    auto device = std::make_shared<RecordingDevice>(mouse());
    const auto path = HostString::FromUtf8(add("mouse", device));
    auto info = std::make_shared<FeatureCallInfo>();
    struct Case
    {
        uint8_t function;
        std::size_t count;
        const char *message;
    };
    // The first two limits hold for any device and are checked before one is opened. The third
    // depends on the reports the device has, so it can only be checked once the device is open: 17
    // passes the limit of 60 and fails the one of 16.
    for (const Case &c : {Case{16, 0, "The function number must be 0 to 15, not 16"},
                          Case{0, 61, "A request carries at most 60 parameter bytes, not 61"},
                          // The model has short and long reports only.
                          Case{0, 17, "The device takes at most 16 parameter bytes in a request, not 17"}}) {
        try {
            HIDPPWrapper::CallFeature(path, 0xFF, D::BatteryVoltage, c.function,
                                      bytes(std::vector<uint8_t>(c.count)), info);
            ADD_FAILURE() << c.message;
        }
        catch (const ArgumentException &e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // The device was opened for the last case only, and asked nothing.
    EXPECT_THAT(device->steps(), ::testing::ElementsAre("probe"));
    // The highest function and the most bytes the device takes reach it.
    EXPECT_FALSE(HIDPPWrapper::CallFeature(path, 0xFF, D::BatteryVoltage, 15, bytes(std::vector<uint8_t>(16)), info));
    // The error code comes from the device, which has no function 15. It shows that the false
    // answer is the device's own and that the wrapper let the largest allowed values through.
    EXPECT_EQ(info->ErrorCode, D::InvalidFunctionID);
    // Function 15 in the high half and software id 7 in the low half give 0xF7.
    EXPECT_EQ(device->requests().back()[3], 0xF7);
}

class DetailedEnumeration : public SimBus
{
};

// A receiver with a device online at 1, one switched off at 3 and an older
// device at 2: the details of the device listed, every paired slot with its
// link, and the older device among the skipped, not in the log.
TEST_F(DetailedEnumeration, ReceiversSlotsDetailsAndSkips)
{
    auto off = model(mouse("off"));
    off->setOnline(false);
    sim::Receiver::Config rc;
    rc.maxDevices = 4;
    // Fills one slot by hand, so that each has its own wireless id, kind and name to tell apart in
    // the results. Device indexes start at 1 and the slots at 0, hence index - 1. The slots must
    // be filled before the receiver is built from the configuration.
    auto pair = [&](unsigned index, std::shared_ptr<sim::HidppModel> device, uint16_t wpid, uint8_t kind,
                    const char *name) {
        sim::Receiver::Pairing p;
        p.wirelessProductID = wpid;
        p.deviceType = kind;
        p.name = name;
        p.device = std::move(device);
        rc.slots.at(index - 1) = p;
    };
    pair(1, model(mouse("on")), 0x4101, 2, "On Mouse");
    pair(2, std::make_shared<sim::Hidpp10Device>(), 0x4102, 1, "Old Keys");
    pair(3, off, 0x4103, 2, "Off Mouse");
    const std::string receiverPath = add("receiver", std::make_shared<sim::Receiver>(rc));
    const std::string direct = add("direct", model(mouse("direct")));

    LogCapture log;
    // With warnings switched off, an empty log would prove nothing about the skipped device.
    Log::WarningLevel.setEnabled(true);
    auto result = HIDPPWrapper::EnumerateDevicesDetailed(true);
    EXPECT_TRUE(log.lines().empty());

    ASSERT_EQ(result->Devices->Count(), 2u);
    ASSERT_EQ(result->Details->Count(), 2u);
    const DeviceDetail &paired = *(*result->Details)[0];
    // Compares pointers: the detail refers to the very entry in the device list, not to an equal
    // copy.
    EXPECT_EQ(paired.Device, (*result->Devices)[0]);
    EXPECT_EQ(paired.Device->Index, 1);
    EXPECT_TRUE(paired.Device->BatteryInfo);
    EXPECT_EQ(paired.VendorId, TestVendorID);
    EXPECT_EQ(paired.ProductId, TestProductID);
    EXPECT_EQ(paired.WirelessProductId, 0x4101);
    EXPECT_EQ(paired.ProtocolMajor, 4);
    EXPECT_EQ(paired.ProtocolMinor, 2);
    const DeviceDetail &attached = *(*result->Details)[1];
    EXPECT_EQ(attached.Device->Path.ToUtf8(), direct);
    // A device attached directly has no pairing to take a wireless id from, so it stays 0.
    EXPECT_EQ(attached.WirelessProductId, 0);

    ASSERT_EQ(result->Receivers->Count(), 1u);
    const ReceiverInfo &receiver = *(*result->Receivers)[0];
    EXPECT_EQ(receiver.Path.ToUtf8(), receiverPath);
    EXPECT_EQ(receiver.ProductId, TestProductID);
    EXPECT_EQ(receiver.Capacity, 4);
    std::vector<std::tuple<int, int, int, std::string, bool>> slots;
    for (const auto &s : *receiver.Slots)
        slots.emplace_back(s->Index, s->WirelessProductId, s->Kind, s->Name.ToUtf8(), s->Online);
    // The slots show the link and not whether the device can be used: index 2 is online though it
    // is skipped for its protocol, and index 3 is offline and appears neither among the devices
    // nor among the skipped.
    EXPECT_EQ(slots, (std::vector<std::tuple<int, int, int, std::string, bool>>{
                         {1, 0x4101, 2, "On Mouse", true},
                         {2, 0x4102, 1, "Old Keys", true},
                         {3, 0x4103, 2, "Off Mouse", false},
                     }));

    ASSERT_EQ(result->Skipped->Count(), 1u);
    const SkippedDevice &skipped = *(*result->Skipped)[0];
    EXPECT_EQ(skipped.Path.ToUtf8(), receiverPath);
    EXPECT_EQ(skipped.Index, 2);
    EXPECT_EQ(skipped.Reason.ToUtf8(), "Invalid protocol version: 1.0");

    // One path alone, and the plain enumeration still logs its skips.
    auto one = HIDPPWrapper::EnumerateDevicesDetailed(false, HostString::FromUtf8(direct));
    ASSERT_EQ(one->Devices->Count(), 1u);
    EXPECT_FALSE((*one->Devices)[0]->BatteryInfo);
    EXPECT_EQ(one->Receivers->Count(), 0u);
    // The same capture has been running since before both detailed calls, so a single line at the
    // end shows that only this plain enumeration logged the skip.
    HIDPPWrapper::EnumerateDevices(false);
    EXPECT_THAT(log.lines(), ::testing::ElementsAre(
                                 "[warning] Skipping device " + receiverPath + " index 0x02: Invalid protocol version: 1.0"));
}

// A receiver that ignores the link query: its paired slots come from the
// pairing registers, online when the device answered the probe.
TEST_F(DetailedEnumeration, AReceiverThatCannotTellItsLinks)
{
    auto off = model(mouse("off"));
    off->setOnline(false);
    auto r = receiver(3, {{1, off}, {2, model(mouse("on"))}});
    r->setConnectionNotifications(false);
    add("receiver", r);
    auto result = HIDPPWrapper::EnumerateDevicesDetailed(false);
    // The switched-off device at index 1 does not answer its probe, so it is not listed.
    ASSERT_EQ(result->Devices->Count(), 1u);
    EXPECT_EQ((*result->Devices)[0]->Index, 2);
    ASSERT_EQ(result->Receivers->Count(), 1u);
    const ReceiverInfo &receiver = *(*result->Receivers)[0];
    EXPECT_FALSE(receiver.LinksKnown);
    std::vector<std::tuple<int, int, std::string, bool>> slots;
    for (const auto &s : *receiver.Slots)
        slots.emplace_back(s->Index, s->WirelessProductId, s->Name.ToUtf8(), s->Online);
    // Both slots carry the same id and name from the helper, so only the probe's outcome tells
    // them apart: no answer makes index 1 offline, an answer makes index 2 online.
    EXPECT_EQ(slots, (std::vector<std::tuple<int, int, std::string, bool>>{{1, 0x4101, "paired", false},
                                                                           {2, 0x4101, "paired", true}}));
}

} // namespace

namespace {

class FeatureCallThreads : public SimBus
{
};

// Raw requests and table reads from several threads at once, on one device
// and on two: each gets its own answer.
TEST_F(FeatureCallThreads, CallsFromSeveralThreadsEachGetTheirAnswer)
{
    D::Config c = mouse();
    // Index 7 follows directly on the mouse's last feature at 6, so there is no gap and the table
    // has 8 rows, the root and indexes 1 to 7.
    c.features.push_back({D::FeatureSet, 7});
    const auto first = HostString::FromUtf8(add("first", model(c)));
    const auto second = HostString::FromUtf8(add("second", model(c)));
    // Four threads count here, so the counter must be atomic. The expectation is left to the main
    // thread after the joins.
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Threads 1 and 3 share the first device, 0 and 2 the second, so calls compete for one
            // device while others run on another.
            const HostString &path = t % 2 ? first : second;
            for (int i = 0; i < 10; ++i) {
                auto info = std::make_shared<FeatureCallInfo>();
                auto table = std::make_shared<FeatureInfoList>();
                // A round counts only if both calls succeed with their own answers: 0x6E is the
                // low byte of the voltage, 8 the number of rows. A reply delivered to the wrong
                // caller would lower the sum below 4 * 10 = 40.
                if (HIDPPWrapper::CallFeature(path, 0xFF, D::BatteryVoltage, 0, nullptr, info) &&
                    (*info->Parameters)[1] == 0x6E && HIDPPWrapper::GetFeatureTable(path, 0xFF, table) &&
                    table->Count() == 8)
                    ++answered;
            }
        });
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(answered, 40);
}

} // namespace

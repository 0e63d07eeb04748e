// What the host layer records about a failure: its kind, the device and the
// step it met, the fields a refused property write left written, the
// devices an enumeration skips, and the failure of each entry's battery read.
#include "SimDevices.h"

#include "support/LeavingDevice.h"
#include "support/LogCapture.h"

#include "hidpp/Device.h"
#include "hidpp/Dispatcher.h"
#include "hidpp10/Error.h"
#include "hidpp20/Error.h"
#include "hidpp20/UnsupportedFeature.h"
#include "misc/Log.h"
#include "native/ArgumentException.h"
#include "native/DeviceBusy.h"
#include "native/FailureReason.h"
#include "native/HIDPPWrapper.h"
#include "native/NullReferenceException.h"
#include "sim/Hidpp10Device.h"

#include <gmock/gmock.h>

#include <cerrno>
#include <functional>
#include <new>
#include <stdexcept>
#include <system_error>

using namespace TavloNative;
using D = sim::Hidpp20Device;
using Kind = FailureReason::Kind;
using Step = FailureReason::Step;

namespace {

class Failures : public SimBus
{
protected:
    static sim::Knobs dropping(std::set<unsigned> requests)
    {
        sim::Knobs knobs;
        knobs.drop.requests = std::move(requests);
        return knobs;
    }

    static sim::Knobs silent()
    {
        sim::Knobs knobs;
        knobs.drop.all = true;
        return knobs;
    }
};

struct ExceptionCase
{
    const char *name;
    std::function<void()> raise;
    Kind kind;
    std::string text;
};

// One table: each exception the host boundaries meet, the kind it stands
// for, and its text. DeviceBusy is a runtime_error and still Busy.
TEST(FailureOf, EachExceptionHasItsKind)
{
    const ExceptionCase cases[] = {
        {"busy", [] { throw DeviceBusy("held by this thread"); }, Kind::Busy, "held by this thread"},
        {"platform", [] { throw std::system_error(ENODEV, std::generic_category(), "gone"); }, Kind::Platform,
         "gone: No such device"},
        {"runtime", [] { throw std::runtime_error("odd answer"); }, Kind::Malformed, "odd answer"},
        {"timeout", [] { throw HIDPP::Dispatcher::TimeoutError(2000); }, Kind::Timeout, "no answer within 2000 ms"},
        {"timeout without time", [] { throw HIDPP::Dispatcher::TimeoutError(); }, Kind::Timeout,
         "no answer in time"},
        {"hidpp20 error", [] { throw HIDPP20::Error(HIDPP20::Error::InvalidArgument); }, Kind::DeviceError,
         "the device answered with an error: Invalid argument"},
        {"no reports", [] { throw HIDPP::Dispatcher::NoHIDPPReportException(); }, Kind::NoHidppReports,
         "No HID++ report"},
        {"unsupported", [] { throw HIDPP20::UnsupportedFeature(0x1E00, "HiddenFeatures"); }, Kind::UnsupportedFeature, ""},
        {"null", [] { throw NullReferenceException(); }, Kind::NullReference, ""},
        {"argument", [] { throw ArgumentException("bad"); }, Kind::Argument, "bad"},
        {"memory", [] { throw std::bad_alloc(); }, Kind::OutOfMemory, "Out of memory"},
        {"other", [] { throw std::logic_error("odd"); }, Kind::Other, "odd"},
    };
    for (const ExceptionCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::exception_ptr e;
        try {
            c.raise();
        }
        catch (...) {
            e = std::current_exception();
        }
        const FailureReason reason = failureOf(e, Kind::Malformed);
        EXPECT_EQ(reason.kind, c.kind);
        if (!c.text.empty()) {
            EXPECT_EQ(reason.text, c.text);
        }
        EXPECT_EQ(reason.featureId, c.kind == Kind::UnsupportedFeature ? 0x1E00 : 0);
    }
}

struct OperationCase
{
    const char *name;
    std::function<std::shared_ptr<sim::HidppModel>()> device;
    uint8_t index; // 0xFF: the device itself; else its slot behind a receiver
    Kind kind;
    Step step;
    std::string text;
};

// A false answer names the device, the step that failed and what it met.
TEST_F(Failures, AFalseAnswerNamesTheDeviceAndTheStep)
{
    const OperationCase cases[] = {
        {"silent device", [] {
             auto m = model(mouse());
             m->setKnobs(silent());
             return m;
         },
         0xFF, Kind::Timeout, Step::ProtocolProbe, "no answer to the protocol probe within 500 ms"},
        {"silent paired device", [] {
             auto m = model(mouse());
             m->setKnobs(silent());
             return m;
         },
         2, Kind::Timeout, Step::ProtocolProbe, "no answer to the protocol probe within 2000 ms"},
        // 1 probe, 2 look-up of the voltage feature, 3 its request.
        {"battery request unanswered", [] {
             auto m = model(mouse());
             m->setKnobs(dropping({3}));
             return m;
         },
         0xFF, Kind::Timeout, Step::BatteryStatus, "no answer to the battery-status request within"},
        {"device that leaves", [] { return std::make_shared<LeavingDevice>(mouse(), samples::Battery); }, 0xFF, Kind::Platform,
         Step::BatteryStatus, "the device left"},
        {"no battery feature", [] {
             auto c = mouse();
             c.features = {{D::DeviceFWVersion, 1}, {D::DeviceTypeName, 2}};
             return model(c);
         },
         0xFF, Kind::Refused, Step::FeatureLookup, "the device has no battery feature"},
    };
    for (const OperationCase &c : cases) {
        SCOPED_TRACE(c.name);
        HID::VirtualBus::instance().clear();
        std::string path = c.index == 0xFF ? add("device", c.device()) : add("receiver", receiver(6, {{c.index, c.device()}}));
        EXPECT_FALSE(HIDPPWrapper::GetBatteryInfo(HostString::FromUtf8(path), c.index, std::make_shared<BatteryInfo>()));
        const FailureReason reason = LastFailure::get();
        EXPECT_EQ(reason.kind, c.kind);
        EXPECT_EQ(reason.step, c.step);
        EXPECT_EQ(reason.path, path);
        EXPECT_EQ(reason.index, c.index);
        EXPECT_THAT(reason.text, ::testing::HasSubstr(c.text));
    }
}

// The thread's next operation starts clean, and an exception that ends one
// is recorded as well, with its device.
TEST_F(Failures, AnExceptionIsRecordedAndTheNextOperationStartsClean)
{
    std::string path = add("receiver", receiver(6, {{1, std::make_shared<sim::Hidpp10Device>()}}));
    EXPECT_THROW(HIDPPWrapper::GetBatteryInfo(HostString::FromUtf8(path), 1, std::make_shared<BatteryInfo>()),
                 HIDPP::Device::InvalidProtocolVersion);
    FailureReason reason = LastFailure::get();
    EXPECT_EQ(reason.kind, Kind::InvalidProtocolVersion);
    EXPECT_EQ(reason.path, path);
    EXPECT_EQ(reason.index, 1);
    EXPECT_EQ(reason.step, Step::ProtocolProbe);

    std::string mousePath = add("mouse", model(mouse()));
    EXPECT_TRUE(HIDPPWrapper::GetBatteryInfo(HostString::FromUtf8(mousePath), 0xFF, std::make_shared<BatteryInfo>()));
    EXPECT_FALSE(LastFailure::get());
}

// A refused write of the record names the field refused and those written
// before it, which stay written: refused by the library (too long) or by
// the device (no answer).
TEST_F(Failures, ARefusedPropertyWriteNamesWhatWasWritten)
{
    auto record = [](std::u16string modelName1) {
        auto info = std::make_shared<DevicePropertyInfo>();
        info->DeviceName = HostString(u"Written");
        info->ExtendedModelId = 4;
        info->ModelName1 = HostString(std::move(modelName1));
        return info;
    };
    // The last request to the property feature is the write of model name 1.
    auto reference = std::make_shared<RecordingDevice>(mouse());
    std::string referencePath = add("reference", reference);
    ASSERT_TRUE(HIDPPWrapper::UpdateDeviceProperty(HostString::FromUtf8(referencePath), 0xFF, record(u"Model")));
    unsigned lastPropertyRequest = 0;
    const auto requests = reference->requests();
    for (unsigned i = 0; i < requests.size(); ++i)
        if (requests[i][2] == samples::Property)
            lastPropertyRequest = i + 1;

    struct Case
    {
        const char *name;
        std::set<unsigned> dropped;
        std::u16string modelName1;
        Kind kind;
        std::string text;
    };
    const Case cases[] = {
        {"too long", {}, u"ABCDEFGHIJKLMNO", Kind::Refused,
         "model name 1 was not written: model name 1 is 15 bytes long, more than the 14 it holds; written before "
         "it: the device name and the extended model id"},
        {"no answer", {lastPropertyRequest}, u"Model", Kind::Timeout,
         "model name 1 was not written: no answer to the property write within"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto device = model(mouse());
        device->setKnobs(dropping(c.dropped));
        std::string path = add(c.name, device);
        EXPECT_FALSE(HIDPPWrapper::UpdateDeviceProperty(HostString::FromUtf8(path), 0xFF, record(c.modelName1)));
        const FailureReason reason = LastFailure::get();
        EXPECT_EQ(reason.kind, c.kind);
        EXPECT_THAT(reason.text, ::testing::StartsWith(c.text));
        EXPECT_THAT(reason.text,
                    ::testing::EndsWith("; written before it: the device name and the extended model id"));
        EXPECT_EQ(reason.step, Step::PropertyWrite);
        EXPECT_EQ(device->state().configurableName, "Written");
        EXPECT_EQ(device->state().extendedModelID, 4);
    }
}

// The first field refused: nothing was written before it.
TEST_F(Failures, ARefusedFirstWriteSaysNothingWasWritten)
{
    std::string path = add("mouse", model(mouse()));
    auto info = std::make_shared<DevicePropertyInfo>();
    info->ModelName2 = HostString(u"ABCDEFGHIJKLMNO");
    EXPECT_FALSE(HIDPPWrapper::UpdateDeviceProperty(HostString::FromUtf8(path), 0xFF, info));
    EXPECT_EQ(LastFailure::get().text, "model name 2 was not written: model name 2 is 15 bytes long, more than the "
                                       "14 it holds; nothing was written before it");
}

// The enumeration probes on its workers; the ThreadSanitizer leg runs these.
using FailuresThreads = Failures;

// A device that never answers is skipped with a warning naming the path,
// the index and the reason, behind a receiver and on its own. A slot with
// nothing paired, asked when the receiver cannot tell, is no skipped device.
TEST_F(FailuresThreads, ASkippedDeviceIsNeverSilent)
{
    for (bool tells : {true, false}) {
        SCOPED_TRACE(tells ? "the receiver tells which are connected" : "every slot is asked");
        HID::VirtualBus::instance().clear();
        auto unanswering = model(mouse("never answers"));
        unanswering->setKnobs(silent());
        auto r = receiver(6, {{1, model(mouse("first"))}, {2, unanswering}});
        r->setConnectionNotifications(tells);
        add("receiver", r);
        auto alone = model(mouse("alone"));
        alone->setKnobs(silent());
        add("alone", alone);
        LogCapture log;
        Log::WarningLevel.setEnabled(true);
        auto list = HIDPPWrapper::EnumrateDevices(false);
        ASSERT_EQ(list->Count(), 1u);
        EXPECT_EQ((*list)[0]->Index, 1);
        EXPECT_THAT(log.lines(),
                    ::testing::ElementsAre(
                        "[warning] Skipping device sim:receiver index 0x02: no answer to the protocol probe within 2000 ms",
                        "[warning] Skipping device sim:alone index 0xff: no answer to the protocol probe within 500 ms"));
    }
}

// A device that leaves during its battery read is listed with the reset
// record, and its BatteryFailure names the platform's error; a device
// without a battery feature, and one whose read worked, carry none.
TEST_F(FailuresThreads, EachEntryCarriesTheFailureOfItsBatteryRead)
{
    std::string leaving = add("leaving", std::make_shared<LeavingDevice>(mouse("leaving"), samples::Battery));
    auto noBattery = mouse("no battery");
    noBattery.features = {{D::DeviceFWVersion, 1}, {D::DeviceTypeName, 2}};
    add("no-battery", model(noBattery));
    add("fine", model(mouse("fine")));

    auto list = HIDPPWrapper::EnumrateDevices(true);
    ASSERT_EQ(list->Count(), 3u);
    const DeviceInfo &left = *(*list)[0];
    ASSERT_TRUE(left.BatteryInfo);
    EXPECT_EQ(left.BatteryInfo->ChargeStatus, ChargeStatusFlags::Unknown);
    EXPECT_EQ(left.BatteryInfo->ChargeSpeedStatus, ChargeSpeedStatusFlags::Unknown);
    EXPECT_EQ(left.BatteryInfo->Level, 0);
    EXPECT_EQ(left.BatteryInfo->Voltage, 0);
    EXPECT_EQ(left.BatteryFailure.kind, Kind::Platform);
    EXPECT_THAT(left.BatteryFailure.text, ::testing::HasSubstr("the device left"));
    EXPECT_EQ(left.BatteryFailure.step, Step::BatteryStatus);
    EXPECT_EQ(left.BatteryFailure.path, leaving);
    EXPECT_EQ(left.BatteryFailure.index, 0xFF);

    EXPECT_FALSE((*list)[1]->BatteryFailure);
    EXPECT_FALSE((*list)[2]->BatteryFailure);
    EXPECT_EQ((*list)[2]->BatteryInfo->Level, 76);
}

} // namespace

namespace {

// A device that stops answering during an operation: the requests not sent
// after its time-out do not hide that time-out, which names the step.
TEST_F(Failures, TheTimeOutThatSilencedTheDeviceIsTheReason)
{
    auto device = model(mouse());
    sim::Knobs knobs;
    // 1 probe, 2-5 the hidden features on: then nothing more.
    for (unsigned request = 6; request < 40; ++request)
        knobs.drop.requests.insert(request);
    device->setKnobs(knobs);
    std::string path = add("stops", device);
    EXPECT_FALSE(HIDPPWrapper::GetDeviceProperty(HostString::FromUtf8(path), 0xFF, std::make_shared<DevicePropertyInfo>()));
    const FailureReason reason = LastFailure::get();
    EXPECT_EQ(reason.kind, Kind::Timeout);
    EXPECT_EQ(reason.step, Step::PropertyRead);
    EXPECT_THAT(reason.text, ::testing::StartsWith("no answer to the property read within "));
}

} // namespace

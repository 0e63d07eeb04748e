// Faults at the transport under every host operation: a write that fails, a
// device removed in the middle of a request, a device that floods unrelated
// reports, a collection that vanishes between enumeration and open. Each
// operation answers false (or leaves the device out of the list) where the
// device failed it, keeps what it had already done, and leaves nothing open.

#include "FaultBus.h"
#include "native/DeviceSession.h"

#include "support/HostOperations.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <ostream>
#include <thread>

using namespace TavloNative;
using Fault = FaultyModel::Fault;
using Trigger = FaultyModel::Trigger;

namespace {

using hostops::AllOps, hostops::Op;

// What every operation answers on the healthy mouse.
int healthy(Op) { return 1; }

struct FaultCase
{
    const char *what;
    Op op;
    Trigger trigger;
    int expected;
    bool receiver = false;
    // When the device is removed instead (-1: the same answer).
    int expectedRemoved = -1;
};

std::ostream &operator<<(std::ostream &out, const FaultCase &c)
{
    return out << name(c.op) << ": " << c.what;
}

constexpr int Probe = 0, ProbeFunction = 1;

using faults::Battery, faults::DFU, faults::Firmware, faults::Hidden, faults::Property,
    faults::TypeName;

const FaultCase Cases[] = {
    {"at the protocol probe", Op::Battery, {Probe, ProbeFunction}, 0},
    {"at the battery request", Op::Battery, {Battery}, 0},
    {"at the protocol probe", Op::GetProperties, {Probe, ProbeFunction}, 0},
    // Hidden features off: read, switch on, read back; the same to switch off.
    {"while switching the hidden features on", Op::GetProperties, {Hidden, -1, 2}, 0},
    {"at the second property, the first read", Op::GetProperties, {Property, -1, 2}, 1},
    {"while switching the hidden features off", Op::GetProperties, {Hidden, -1, 5}, 1},
    {"at the protocol probe", Op::UpdateProperties, {Probe, ProbeFunction}, 0},
    {"at the first property write", Op::UpdateProperties, {Property, -1, 1}, 0},
    {"while switching the hidden features off", Op::UpdateProperties, {Hidden, -1, 5}, 1},
    {"at the protocol probe", Op::UpdateConfig, {Probe, ProbeFunction}, 0},
    {"at the second chunk", Op::UpdateConfig, {DFU, -1, 2}, 0},
    {"at the protocol probe", Op::Enumerate, {Probe, ProbeFunction}, 0},
    {"at the name request", Op::Enumerate, {TypeName}, 0},
    {"at the first firmware entity", Op::Enumerate, {Firmware, -1, 2}, 0},
    // The battery collector answers false for a platform failure; the device
    // is still listed.
    {"at the battery request", Op::EnumerateWithBattery, {Battery}, 1},
    // A fault of one slot's probe costs that slot only; a removed receiver
    // may cost the slots probed beside it too.
    {"at the second slot's probe", Op::Enumerate, {Probe, ProbeFunction, 1, 2}, 1, true, 0},
    // A failed write costs one slot; a removed receiver costs the rest too.
    {"at the first slot's name request", Op::Enumerate, {TypeName, -1, 1, 1}, 1, true, 0},
};

class TransportFaults : public FaultBus,
                        public ::testing::WithParamInterface<std::tuple<Fault, FaultCase>>
{
};

TEST_P(TransportFaults, AnswerAsTheOperationSaysAndLeaveNothingOpen)
{
    const auto &[fault, c] = GetParam();
    std::shared_ptr<sim::HidppModel> inner;
    if (c.receiver)
        inner = receiver();
    else
        inner = std::make_shared<sim::Hidpp20Device>(mouse());
    auto model = std::make_shared<FaultyModel>(inner);
    model->inject(fault, c.trigger);
    auto device = add("mouse", model);

    const bool removed = fault == Fault::RemovedMidRequest;
    const int answer = run(c.op, hostPath(device));
    if (removed && c.receiver) {
        // A receiver's devices are probed side by side: the slots that were
        // done when it went stay listed, and no more than those.
        EXPECT_LE(answer, c.expected);
        EXPECT_GE(answer, c.expectedRemoved);
    }
    else {
        EXPECT_EQ(answer, removed && c.expectedRemoved >= 0 ? c.expectedRemoved : c.expected);
    }
    EXPECT_TRUE(model->fired()) << "the fault was never reached";
    if (removed) {
        EXPECT_FALSE(HID::VirtualBus::instance().find(device->path()));
    }
    expectNothingOpen(device);

    // A device of the same name can come back and works again.
    auto again = add("mouse", std::make_shared<sim::Hidpp20Device>(mouse()));
    EXPECT_EQ(run(c.op, hostPath(again)), 1);
    expectNothingOpen(again);
}

INSTANTIATE_TEST_SUITE_P(, TransportFaults,
                         ::testing::Combine(::testing::Values(Fault::WriteFails, Fault::RemovedMidRequest),
                                            ::testing::ValuesIn(Cases)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param) == Fault::WriteFails
                                                    ? "WriteFails"
                                                    : "Removed") +
                                    "_" + std::to_string(info.index % std::size(Cases));
                         });

// The flood's malformed reports are logged as errors; kept out of the output.
class HostFaults : public FaultBus
{
    LogCapture _log;
};

TEST_F(HostFaults, AFloodOfUnrelatedReportsChangesNoAnswer)
{
    for (Op op : AllOps) {
        SCOPED_TRACE(name(op));
        auto mouseModel = std::make_shared<sim::Hidpp20Device>(mouse());
        auto model = std::make_shared<FaultyModel>(mouseModel);
        model->setFlood(64);
        auto device = add("mouse", model);
        EXPECT_EQ(run(op, hostPath(device)), healthy(op));
        expectNothingOpen(device);
    }

    // The values come through as well.
    auto model = std::make_shared<FaultyModel>(std::make_shared<sim::Hidpp20Device>(mouse()));
    model->setFlood(100);
    auto device = add("mouse", model);
    auto battery = std::make_shared<BatteryInfo>();
    ASSERT_TRUE(HIDPPWrapper::GetBatteryInfo(hostPath(device), 0xFF, battery));
    EXPECT_EQ(battery->Voltage, 3950);
    auto props = std::make_shared<DevicePropertyInfo>();
    ASSERT_TRUE(HIDPPWrapper::GetDeviceProperty(hostPath(device), 0xFF, props));
    EXPECT_EQ(props->ExtendedModelId, 9);
    EXPECT_EQ(props->ModelName1.ToUtf8(), "Alpha");
    EXPECT_EQ(props->ModelName2.ToUtf8(), "Beta");
    auto list = HIDPPWrapper::EnumrateDevices(false);
    ASSERT_EQ(list->Count(), 1u);
    EXPECT_EQ((*list)[0]->Name.ToUtf8(), "Fault Mouse");
    expectNothingOpen(device);
}

TEST_F(HostFaults, ADeviceThatOnlyFloodsFailsEveryOperationAtOnce)
{
    for (Op op : AllOps) {
        SCOPED_TRACE(name(op));
        auto model = std::make_shared<FaultyModel>(nullptr);
        model->setFlood(200);
        auto device = add("noise", model);
        EXPECT_EQ(run(op, hostPath(device)), 0);
        expectNothingOpen(device);
    }
}

TEST_F(HostFaults, HIDPPCollectionsThatVanishAfterEnumerationFailEveryOperation)
{
    auto device = add("mouse", std::make_shared<sim::Hidpp20Device>(mouse()));
    ASSERT_EQ(run(Op::Enumerate, hostPath(device)), 1);
    const HostString path = hostPath(device);
    // Unplugged and back with HID++ collections that no longer open.
    expectNothingOpen(device);
    auto back = add("mouse", std::make_shared<sim::Hidpp20Device>(mouse()), false);
    for (Op op : AllOps) {
        SCOPED_TRACE(name(op));
        EXPECT_EQ(run(op, path), 0);
    }
    expectNothingOpen(back);
    // Gone altogether: the same answers.
    for (Op op : AllOps) {
        SCOPED_TRACE(name(op));
        EXPECT_EQ(run(op, path), 0);
    }
}

// A device model that does something to the bus when it sees its first request.
class OnFirstRequest : public HID::VirtualDeviceModel
{
public:
    OnFirstRequest(std::shared_ptr<sim::HidppModel> model, std::function<void()> action)
        : _model(std::move(model)), _action(std::move(action))
    {
    }
    void onReport(HID::VirtualDevice &device, std::size_t collection,
                  const std::vector<uint8_t> &report) override
    {
        if (_action) {
            auto action = std::move(_action);
            _action = nullptr;
            action();
        }
        _model->onReport(device, collection, report);
    }

private:
    std::shared_ptr<sim::HidppModel> _model;
    std::function<void()> _action;
};

// It crosses threads, so the ThreadSanitizer leg runs it too.
using HostFaultsThreads = HostFaults;

TEST_F(HostFaultsThreads, ADeviceThatVanishesBetweenListingAndOpeningIsLeftOut)
{
    // The monitor has listed both devices when the first is probed; the
    // second then goes, or comes back with HID++ collections that do not open.
    // Devices are probed side by side: a thread of the test holds the second
    // until the first has been asked, so that it is opened only afterwards.
    for (bool comesBack : {false, true}) {
        SCOPED_TRACE(comesBack ? "back without HID++ collections" : "gone");
        std::mutex mutex;
        std::condition_variable changed;
        bool held = false, firstAsked = false;
        std::shared_ptr<HID::VirtualDevice> second;
        auto first = add("first", std::make_shared<OnFirstRequest>(
                                      std::make_shared<sim::Hidpp20Device>(mouse("First")), [&] {
                                          std::lock_guard<std::mutex> lock(mutex);
                                          firstAsked = true;
                                          changed.notify_all();
                                      }));
        second = add("second", std::make_shared<sim::Hidpp20Device>(mouse("Second")));
        std::thread holder([&] {
            TavloNative::DeviceSession hold("sim:second", HIDPP::DeviceIndex::Direct);
            std::unique_lock<std::mutex> lock(mutex);
            held = true;
            changed.notify_all();
            changed.wait(lock, [&] { return firstAsked; });
            HID::VirtualBus::instance().remove("sim:second");
            if (comesBack)
                second = add("second", std::make_shared<sim::Hidpp20Device>(mouse("Second")), false);
        });
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return held; });
        }
        auto list = HIDPPWrapper::EnumrateDevices(true);
        holder.join();
        ASSERT_EQ(list->Count(), 1u);
        EXPECT_EQ((*list)[0]->Name.ToUtf8(), "First");
        expectNothingOpen(first);
        expectNothingOpen(second);
    }
}

} // namespace

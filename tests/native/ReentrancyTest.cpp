// Host calls made from inside the library's callbacks: each works, or
// answers false at once with the failure kind Busy, and none hangs. The
// ThreadSanitizer leg runs these too.
#include "support/ReentrantCases.h"

#include "hid/virtual/VirtualBus.h"
#include "native/HIDPPWrapper.h"
#include "sim/Scenario.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>

using namespace TavloNative;
using reentrant::Call;
using reentrant::Callback;
using reentrant::Outcome;

namespace {

HostString host(const std::string &path)
{
    return HostString::FromUtf8(path);
}

struct Result
{
    bool answer = false;
    FailureReason::Kind kind = FailureReason::Kind::None;
    std::string text;
};

// The devices a call may name: the one the callback is about, and the
// subscription it may end.
struct Target
{
    std::string path;
    uint8_t index;
    DeviceChangeSubscription *subscription = nullptr;
};

std::shared_ptr<DevicePropertyInfo> newModelName()
{
    auto info = std::make_shared<DevicePropertyInfo>();
    info->ModelName1 = host("Renamed");
    return info;
}

Result perform(Call call, const Target &target)
{
    Result r;
    switch (call) {
    case Call::Enumerate: {
        const auto list = HIDPPWrapper::EnumrateDevices(false);
        for (const auto &device : *list)
            r.answer = r.answer || (device->Path == host(target.path) && device->Index == target.index);
        break;
    }
    case Call::ReadBattery:
        r.answer = HIDPPWrapper::GetBatteryInfo(host(target.path), target.index, std::make_shared<BatteryInfo>());
        break;
    case Call::ReadProperties:
        r.answer =
            HIDPPWrapper::GetDeviceProperty(host(target.path), target.index, std::make_shared<DevicePropertyInfo>());
        break;
    case Call::WriteProperties:
        r.answer = HIDPPWrapper::UpdateDeviceProperty(host(target.path), target.index, newModelName());
        break;
    case Call::WriteConfig:
        r.answer = HIDPPWrapper::UpdateDeviceConfig(host(target.path), target.index,
                                                    std::make_shared<std::vector<uint8_t>>(16, 0x11), nullptr);
        break;
    case Call::WriteOtherDevice:
        r.answer = HIDPPWrapper::UpdateDeviceProperty(host(reentrant::FirstPath), 0xFF, newModelName());
        break;
    case Call::ReadOtherSlot:
        r.answer = HIDPPWrapper::GetBatteryInfo(host(reentrant::ReceiverPath), 2, std::make_shared<BatteryInfo>());
        break;
    case Call::Subscribe: {
        auto subscription = HIDPPWrapper::SubscribeDeviceChanges([](auto...) {});
        r.answer = subscription != nullptr;
        subscription.reset();
        break;
    }
    case Call::Unsubscribe:
        target.subscription->Unsubscribe();
        r.answer = true;
        break;
    case Call::ReadFeatureTable:
        r.answer = HIDPPWrapper::GetFeatureTable(host(target.path), target.index, std::make_shared<FeatureInfoList>());
        break;
    case Call::RawRequest:
        r.answer = HIDPPWrapper::CallFeature(host(target.path), target.index, 0x1001, 0, nullptr,
                                             std::make_shared<FeatureCallInfo>());
        break;
    case Call::EnumerateDetailed: {
        const auto result = HIDPPWrapper::EnumerateDevicesDetailed(false);
        for (const auto &detail : *result->Details)
            r.answer = r.answer || (detail->Device->Path == host(target.path) && detail->Device->Index == target.index);
        break;
    }
    case Call::Pair:
        r.answer = HIDPPWrapper::PairDevice(host(reentrant::ReceiverPath), 1, {});
        break;
    case Call::CancelPairing:
        r.answer = HIDPPWrapper::CancelPairing(host(reentrant::ReceiverPath));
        break;
    }
    const FailureReason failure = LastFailure::get();
    r.kind = failure.kind;
    r.text = failure.text;
    return r;
}

void expectOutcome(const Result &r, Outcome outcome)
{
    if (outcome == Outcome::Works) {
        EXPECT_TRUE(r.answer) << r.text;
    }
    else {
        EXPECT_FALSE(r.answer);
        EXPECT_EQ(r.kind, FailureReason::Kind::Busy) << r.text;
    }
}

class ReentrantCallsThreads : public ::testing::Test
{
protected:
    void SetUp() override { HID::VirtualBus::instance().clear(); }
    void TearDown() override { HID::VirtualBus::instance().clear(); }
};

TEST_F(ReentrantCallsThreads, FromInsideAProgressCallback)
{
    reentrant::forEachCase(Callback::Progress, [&](const reentrant::Case &c) {
        for (int run = 0; run < reentrant::Repetitions; ++run) {
            HID::VirtualBus::instance().clear();
            sim::Scenario::loadText(reentrant::Scenario, "reentrant.json");
            auto subscription = HIDPPWrapper::SubscribeDeviceChanges([](auto...) {});
            const Target held{reentrant::ReceiverPath, 1, subscription.get()};
            std::optional<Result> inner;
            const bool updated = HIDPPWrapper::UpdateDeviceConfig(
                host(held.path), held.index, std::make_shared<std::vector<uint8_t>>(48, 0x5A),
                [&](double) {
                    if (!inner)
                        inner = perform(c.call, held);
                });
            EXPECT_TRUE(updated) << LastFailure::get().text;
            ASSERT_TRUE(inner);
            expectOutcome(*inner, c.outcome);
        }
    });
}

TEST_F(ReentrantCallsThreads, FromInsideAPairingCallback)
{
    reentrant::forEachCase(Callback::Pairing, [&](const reentrant::Case &c) {
        for (int run = 0; run < reentrant::Repetitions; ++run) {
            HID::VirtualBus::instance().clear();
            sim::Scenario::loadText(reentrant::Scenario, "reentrant.json");
            auto subscription = HIDPPWrapper::SubscribeDeviceChanges([](auto...) {});
            const Target held{reentrant::ReceiverPath, 1, subscription.get()};
            std::optional<Result> inner;
            const bool paired =
                HIDPPWrapper::PairDevice(host(reentrant::ReceiverPath), 5, [&](const PairingStep &step) {
                    if (step.Kind == PairingStepKind::Open && !inner)
                        inner = perform(c.call, held);
                    // Nobody waits to be paired: the pairing ends here.
                    return false;
                });
            EXPECT_FALSE(paired);
            EXPECT_EQ(LastFailure::get().kind, FailureReason::Kind::Refused) << LastFailure::get().text;
            ASSERT_TRUE(inner);
            expectOutcome(*inner, c.outcome);
        }
    });
}

// A device that arrives, or whose battery changes: the handler makes its
// call when it is told of it.
void fromInsideAHandler(Callback callback)
{
    const bool battery = callback == Callback::BatteryChange;
    reentrant::forEachCase(callback, [&](const reentrant::Case &c) {
        HID::VirtualBus::instance().clear();
        sim::Scenario::loadText(reentrant::Scenario, "reentrant.json");
        if (battery)
            sim::Scenario::loadText(reentrant::LateDevice, "late.json");
        std::mutex mutex;
        std::condition_variable changed;
        std::optional<Result> inner;
        std::unique_ptr<DeviceChangeSubscription> subscription;
        Target late{reentrant::LatePath, 0xFF};
        const DeviceChangedCallbackType awaited =
            battery ? DeviceChangedCallbackType::BatteryChanged : DeviceChangedCallbackType::DeviceAdded;
        subscription = HIDPPWrapper::SubscribeDeviceChanges(
            [&](DeviceChangedCallbackType type, const HostString &path, uint8_t, const auto &) {
                if (type != awaited || path != host(reentrant::LatePath))
                    return;
                Result r = perform(c.call, late);
                std::lock_guard<std::mutex> lock(mutex);
                inner = r;
                changed.notify_all();
            },
            battery ? DeviceChangeSubscription::BatteryChanges : 0);
        late.subscription = subscription.get();
        if (battery)
            HID::VirtualBus::instance().find(reentrant::LatePath)->queueInput(reentrant::lateBatteryNotification());
        else
            sim::Scenario::loadText(reentrant::LateDevice, "late.json");
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return inner.has_value(); }));
        expectOutcome(*inner, c.outcome);
        lock.unlock();
        subscription.reset();
    });
}

TEST_F(ReentrantCallsThreads, FromInsideADeviceChangeHandler)
{
    fromInsideAHandler(Callback::DeviceChange);
}

TEST_F(ReentrantCallsThreads, FromInsideABatteryChangeHandler)
{
    fromInsideAHandler(Callback::BatteryChange);
}

} // namespace

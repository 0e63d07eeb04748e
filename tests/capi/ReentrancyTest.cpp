// The re-entrant cases through the C interface: each host call made from
// inside a progress callback or a device-change callback works, or answers
// 0 at once, and none hangs.
#include "CapiText.h"
#include "capi/tavlo.h"

#include "support/ReentrantCases.h"

#include "hid/virtual/VirtualBus.h"
#include "sim/Scenario.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using reentrant::Call;
using reentrant::Callback;
using reentrant::Outcome;

namespace {

// The device a call is aimed at. subscription points at the test's own pointer, so that
// unsubscribing from inside a callback can also null the pointer the test frees at its end.
struct Target
{
    std::string path;
    uint8_t index;
    tavlo_subscription **subscription = nullptr;
};

// For subscriptions that only have to exist; what they report is of no interest.
void TAVLO_CALL ignoreChange(void *, int32_t, const tavlo_char16 *, int32_t, uint8_t, const tavlo_device_info *) {}

// The answer of the call (1 or 0); an error of the interface fails the case.
int32_t perform(Call call, const Target &target)
{
    const Text path(target.path);
    // Stays 0 unless a case sets it, so a call that is turned away without writing an answer
    // counts as refused.
    int32_t answer = 0;
    tavlo_error *error = nullptr;
    switch (call) {
    case Call::Enumerate: {
        tavlo_device_list *list = nullptr;
        error = tavlo_enumerate_devices(0, &list);
        for (int32_t i = 0; list && i < tavlo_device_list_count(list); ++i) {
            const tavlo_device_info *d = tavlo_device_list_at(list, i);
            int32_t n = 0;
            const tavlo_char16 *p = tavlo_device_get_path(d, &n);
            // Path and index must both match: the receiver's path is shared by its slots, so the
            // path alone would not show that the target itself was listed.
            if (std::u16string(reinterpret_cast<const char16_t *>(p), std::size_t(n)) == path.units &&
                tavlo_device_get_index(d) == target.index)
                answer = 1;
        }
        tavlo_device_list_free(list);
        break;
    }
    case Call::ReadBattery:
    case Call::ReadOtherSlot: {
        // The other slot is slot 2 of the receiver, whatever device the target names.
        const bool other = call == Call::ReadOtherSlot;
        const Text where(other ? reentrant::ReceiverPath : target.path);
        tavlo_battery_info info{};
        error = tavlo_get_battery_info(where.data(), where.size(), other ? 2 : target.index, &info, &answer);
        break;
    }
    case Call::ReadProperties: {
        tavlo_property_info *info = tavlo_property_info_new();
        error = tavlo_get_device_property(path.data(), path.size(), target.index, info, &answer);
        tavlo_property_info_free(info);
        break;
    }
    case Call::WriteProperties:
    case Call::WriteOtherDevice: {
        // The other device is the one at FirstPath, addressed with index 0xFF; without it the
        // write goes to the target.
        const bool other = call == Call::WriteOtherDevice;
        const Text where(other ? reentrant::FirstPath : target.path);
        const Text name("Renamed");
        tavlo_property_info *info = tavlo_property_info_new();
        // Only the update's own error is judged below; the one from filling in the name is freed
        // unread.
        tavlo_error_free(tavlo_property_info_set_string(info, TAVLO_PROPERTY_MODEL_NAME_1, name.data(), name.size()));
        error = tavlo_update_device_property(where.data(), where.size(), other ? 0xFF : target.index, info, &answer);
        tavlo_property_info_free(info);
        break;
    }
    case Call::WriteConfig: {
        // No progress callback is passed, so this inner update cannot lead back into
        // ProgressCall::progress.
        const std::vector<uint8_t> image(16, 0x11);
        error = tavlo_update_device_config(path.data(), path.size(), target.index, image.data(),
                                           static_cast<int32_t>(image.size()), nullptr, nullptr, &answer);
        break;
    }
    case Call::Subscribe: {
        tavlo_subscription *subscription = nullptr;
        error = tavlo_subscribe_device_changes(&ignoreChange, nullptr, &subscription);
        // This call has no answer parameter, so the answer is whether a subscription came back. It
        // is freed at once, still inside the outer callback.
        answer = subscription != nullptr;
        tavlo_subscription_free(subscription);
        break;
    }
    case Call::Unsubscribe:
        // In the device-change cases this frees the very subscription whose callback is running.
        // Nulling the pointer keeps the test's closing free from freeing it a second time.
        tavlo_subscription_free(*target.subscription);
        *target.subscription = nullptr;
        answer = 1;
        break;
    case Call::ReadFeatureTable: {
        tavlo_feature_table *table = nullptr;
        error = tavlo_get_feature_table(path.data(), path.size(), target.index, &table, &answer);
        tavlo_feature_table_free(table);
        break;
    }
    case Call::RawRequest: {
        tavlo_feature_answer reply{};
        error = tavlo_call_feature(path.data(), path.size(), target.index, 0x1001, 0, nullptr, 0, &reply, &answer);
        break;
    }
    case Call::EnumerateDetailed:
        // The C interface has no detailed enumeration: the plain one.
        return perform(Call::Enumerate, target);
    case Call::Pair: {
        const Text receiver(reentrant::ReceiverPath);
        // Timeout 1 is the shortest accepted, so a pairing that does start inside the callback
        // ends soon. Without a step callback it cannot re-enter PairingCall::step.
        error = tavlo_pair_device(receiver.data(), receiver.size(), 1, nullptr, nullptr, nullptr, &answer);
        break;
    }
    case Call::CancelPairing: {
        const Text receiver(reentrant::ReceiverPath);
        // Cancelling returns its answer directly and has no error record, so error stays null for
        // this case.
        answer = tavlo_cancel_pairing(receiver.data(), receiver.size());
        break;
    }
    }
    // Being refused inside a callback is an answer of 0, not an error, so the error must be null
    // for either outcome.
    EXPECT_EQ(error, nullptr);
    tavlo_error_free(error);
    return answer;
}

// Works must give 1; any other outcome must give 0.
void expectOutcome(int32_t answer, Outcome outcome)
{
    EXPECT_EQ(answer, outcome == Outcome::Works ? 1 : 0);
}

class CapiReentrantCallsThreads : public ::testing::Test
{
protected:
    void SetUp() override { HID::VirtualBus::instance().clear(); }
    void TearDown() override { HID::VirtualBus::instance().clear(); }
};

// Context of the outer update. The first progress report makes the inner call and keeps its
// answer; later reports do nothing. An empty answer afterwards means that no report came.
struct ProgressCall
{
    Call call;
    Target held;
    std::optional<int32_t> answer;

    static int32_t TAVLO_CALL progress(void *context, double)
    {
        auto *self = static_cast<ProgressCall *>(context);
        if (!self->answer)
            self->answer = perform(self->call, self->held);
        // Lets the outer update run on to its end, where it must answer 1.
        return 0;
    }
};

TEST_F(CapiReentrantCallsThreads, FromInsideAProgressCallback)
{
    reentrant::forEachCase(Callback::Progress, [&](const reentrant::Case &c) {
        for (int run = 0; run < reentrant::Repetitions; ++run) {
            // Each repetition starts from a fresh bus and scenario, so what an earlier inner call
            // wrote or renamed does not carry over.
            HID::VirtualBus::instance().clear();
            sim::Scenario::loadText(reentrant::Scenario, "reentrant.json");
            tavlo_subscription *subscription = nullptr;
            tavlo_error_free(tavlo_subscribe_device_changes(&ignoreChange, nullptr, &subscription));
            ProgressCall inner{c.call, {reentrant::ReceiverPath, 1, &subscription}, std::nullopt};
            const Text path(inner.held.path);
            const std::vector<uint8_t> image(48, 0x5A);
            int32_t updated = 0;
            tavlo_error *error =
                tavlo_update_device_config(path.data(), path.size(), 1, image.data(),
                                           static_cast<int32_t>(image.size()), &ProgressCall::progress, &inner,
                                           &updated);
            EXPECT_EQ(error, nullptr);
            tavlo_error_free(error);
            // The outer update must finish whether the inner call worked or was refused.
            EXPECT_EQ(updated, 1);
            ASSERT_TRUE(inner.answer);
            expectOutcome(*inner.answer, c.outcome);
            tavlo_subscription_free(subscription);
        }
    });
}

// Context of the outer pairing. The inner call is made once, at the open step, while the pairing
// is still running.
struct PairingCall
{
    Call call;
    Target held;
    std::optional<int32_t> answer;

    // Nobody waits to be paired: the pairing ends at its first step.
    static int32_t TAVLO_CALL step(void *context, const tavlo_pairing_step *s)
    {
        auto *self = static_cast<PairingCall *>(context);
        if (tavlo_pairing_step_get_kind(s) == TAVLO_PAIRING_OPEN && !self->answer)
            self->answer = perform(self->call, self->held);
        return 1;
    }
};

TEST_F(CapiReentrantCallsThreads, FromInsideAPairingCallback)
{
    reentrant::forEachCase(Callback::Pairing, [&](const reentrant::Case &c) {
        for (int run = 0; run < reentrant::Repetitions; ++run) {
            HID::VirtualBus::instance().clear();
            sim::Scenario::loadText(reentrant::Scenario, "reentrant.json");
            tavlo_subscription *subscription = nullptr;
            tavlo_error_free(tavlo_subscribe_device_changes(&ignoreChange, nullptr, &subscription));
            PairingCall inner{c.call, {reentrant::ReceiverPath, 1, &subscription}, std::nullopt};
            const Text path(reentrant::ReceiverPath);
            // Starts at 1, so the 0 expected below is written by the call. A pairing stopped by
            // its callback gives answer 0 and no error record.
            int32_t paired = 1;
            tavlo_error *error =
                tavlo_pair_device(path.data(), path.size(), 5, &PairingCall::step, &inner, nullptr, &paired);
            EXPECT_EQ(error, nullptr);
            tavlo_error_free(error);
            EXPECT_EQ(paired, 0);
            ASSERT_TRUE(inner.answer);
            expectOutcome(*inner.answer, c.outcome);
            tavlo_subscription_free(subscription);
        }
    });
}

// Context of a device-change subscription. record makes the inner call when the awaited type
// arrives for the late device, then hands the answer to the waiting test under the mutex.
struct ChangeCall
{
    Call call;
    Target late;
    int32_t awaited = TAVLO_DEVICE_ADDED;
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<int32_t> answer;

    static void TAVLO_CALL record(void *context, int32_t type, const tavlo_char16 *path, int32_t pathLength,
                                  uint8_t, const tavlo_device_info *)
    {
        auto *self = static_cast<ChangeCall *>(context);
        const std::u16string arrived(reinterpret_cast<const char16_t *>(path), std::size_t(pathLength));
        // Changes of another type or from another device are passed over, so they cannot set off
        // the inner call.
        if (type != self->awaited || arrived != Text(reentrant::LatePath).units)
            return;
        // Made before the mutex is taken, so the lock is not held while the interface is entered
        // again from its own callback.
        const int32_t answer = perform(self->call, self->late);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->answer = answer;
        self->changed.notify_all();
    }
};

// Runs the cases of one kind of change. For a battery change the late device is loaded before
// subscribing and a notification sets off the callback; for an added device the subscription comes
// first and loading the device is the trigger.
void fromInsideACallback(Callback callback)
{
    const bool battery = callback == Callback::BatteryChange;
    reentrant::forEachCase(callback, [&](const reentrant::Case &c) {
        HID::VirtualBus::instance().clear();
        sim::Scenario::loadText(reentrant::Scenario, "reentrant.json");
        if (battery)
            sim::Scenario::loadText(reentrant::LateDevice, "late.json");
        tavlo_subscription *subscription = nullptr;
        // The pointer is still null when its address is stored. The subscribe call fills it before
        // the change is triggered further down, so the unsubscribe case finds it set. The two
        // empty braces stand for the mutex and the condition variable, in member order.
        ChangeCall inner{c.call,        {reentrant::LatePath, 0xFF, &subscription},
                         battery ? TAVLO_DEVICE_BATTERY : TAVLO_DEVICE_ADDED,
                         {},            {},
                         std::nullopt};
        tavlo_error_free(tavlo_subscribe_device_changes_ex(&ChangeCall::record, &inner,
                                                           battery ? TAVLO_CHANGES_BATTERY : 0, &subscription));
        ASSERT_NE(subscription, nullptr);
        if (battery)
            HID::VirtualBus::instance().find(reentrant::LatePath)->queueInput(reentrant::lateBatteryNotification());
        else
            sim::Scenario::loadText(reentrant::LateDevice, "late.json");
        {
            // The unsubscribe case nulls subscription before it publishes the answer under this
            // mutex, so once the answer is seen here, the null is seen by the free below as well.
            // The block ends first, so the lock is not held during that free.
            std::unique_lock<std::mutex> lock(inner.mutex);
            // The time limit turns a call that hangs into a failed test.
            ASSERT_TRUE(inner.changed.wait_for(lock, std::chrono::seconds(20),
                                               [&] { return inner.answer.has_value(); }));
            expectOutcome(*inner.answer, c.outcome);
        }
        // Freed from inside the callback in the unsubscribe case.
        tavlo_subscription_free(subscription);
    });
}

TEST_F(CapiReentrantCallsThreads, FromInsideADeviceChangeCallback)
{
    fromInsideACallback(Callback::DeviceChange);
}

TEST_F(CapiReentrantCallsThreads, FromInsideABatteryChangeCallback)
{
    fromInsideACallback(Callback::BatteryChange);
}

// A battery change reaches a subscriber that asked for it, with the new
// state in its entry; the old subscription never sees one.
TEST_F(CapiReentrantCallsThreads, BatteryChangesComeOnlyWhenAskedFor)
{
    HID::VirtualBus::instance().clear();
    sim::Scenario::loadText(reentrant::LateDevice, "late.json");
    // One recorder type for both subscribers: asked wants battery changes, old uses the plain
    // subscribe call.
    struct Seen
    {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<int32_t> types;
        tavlo_battery_info battery{};
        static void TAVLO_CALL record(void *context, int32_t type, const tavlo_char16 *, int32_t, uint8_t,
                                      const tavlo_device_info *device)
        {
            auto *self = static_cast<Seen *>(context);
            std::lock_guard<std::mutex> lock(self->mutex);
            self->types.push_back(type);
            if (type == TAVLO_DEVICE_BATTERY)
                tavlo_device_get_battery(device, &self->battery);
            self->changed.notify_all();
        }
    } asked, old;
    tavlo_subscription *withBattery = nullptr, *without = nullptr;
    EXPECT_EQ(tavlo_subscribe_device_changes_ex(&Seen::record, &asked, TAVLO_CHANGES_BATTERY, &withBattery), nullptr);
    EXPECT_EQ(tavlo_subscribe_device_changes(&Seen::record, &old, &without), nullptr);
    tavlo_subscription *refused = nullptr;
    // 0x80 is a flag the interface does not know: it must give an argument error and leave the
    // subscription null.
    tavlo_error *unknown = tavlo_subscribe_device_changes_ex(&Seen::record, &old, 0x80, &refused);
    EXPECT_EQ(tavlo_error_get_kind(unknown), TAVLO_ERROR_ARGUMENT);
    EXPECT_EQ(refused, nullptr);
    tavlo_error_free(unknown);
    HID::VirtualBus::instance().find(reentrant::LatePath)->queueInput(reentrant::lateBatteryNotification());
    {
        std::unique_lock<std::mutex> lock(asked.mutex);
        // Only asked can be waited for, since old is expected to get nothing.
        ASSERT_TRUE(asked.changed.wait_for(lock, std::chrono::seconds(10), [&] { return !asked.types.empty(); }));
    }
    // Both are freed before the recorded types are read without their locks.
    tavlo_subscription_free(withBattery);
    tavlo_subscription_free(without);
    // Exactly one entry: the device was on the bus before the subscription, so its arrival is not
    // reported.
    EXPECT_EQ(asked.types, (std::vector<int32_t>{TAVLO_DEVICE_BATTERY}));
    // The value was taken from the device entry inside the callback, while that entry was at hand.
    EXPECT_EQ(asked.battery.voltage, 3850);
    EXPECT_TRUE(old.types.empty());
}

} // namespace

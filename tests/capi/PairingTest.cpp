// Pairing and unpairing through the C interface, on virtual receivers of
// both layouts: the steps a C host sees, the device listed and reported by a
// subscription, and a failed pairing that leaves the lock closed.
#include "CapiText.h"
#include "capi/tavlo.h"

#include "support/PairingScenario.h"

#include "hid/virtual/VirtualBus.h"
#include "sim/Receiver.h"
#include "sim/Scenario.h"

#include <gmock/gmock.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

using testing::ElementsAre;

namespace {

// The length is read through the pointer, once the accessor beside it in
// the same call has set it.
std::string ascii(const tavlo_char16 *units, const int32_t *length)
{
    // A null string reads as "(absent)" and its length is not looked at, so an absent text and an
    // empty one stay apart in the compared lines.
    return units ? std::string(units, units + *length) : "(absent)";
}

// Each step as one line.
int32_t TAVLO_CALL recordStep(void *context, const tavlo_pairing_step *step)
{
    auto &steps = *static_cast<std::vector<std::string> *>(context);
    int32_t n = 0;
    switch (tavlo_pairing_step_get_kind(step)) {
    case TAVLO_PAIRING_OPEN:
        steps.push_back("open");
        break;
    case TAVLO_PAIRING_DEVICE_FOUND:
        steps.push_back("found " + ascii(tavlo_pairing_step_get_name(step, &n), &n));
        break;
    case TAVLO_PAIRING_PASSKEY:
        // Whatever is not TAVLO_PASSKEY_TYPED is written as clicked; the newer layout's step comes
        // out as "passkey 123456 typed".
        steps.push_back("passkey " + ascii(tavlo_pairing_step_get_passkey(step, &n), &n) +
                        (tavlo_pairing_step_get_entry(step) == TAVLO_PASSKEY_TYPED ? " typed" : " clicked"));
        break;
    case TAVLO_PAIRING_PAIRED:
        steps.push_back("paired " + std::to_string(tavlo_pairing_step_get_index(step)));
        break;
    case TAVLO_PAIRING_FAILED:
        // The reason is kept as its number, ahead of the text: a cancelled pairing gives "failed 7
        // the pairing was cancelled".
        steps.push_back("failed " + std::to_string(tavlo_pairing_step_get_reason(step)) + " " +
                        ascii(tavlo_pairing_step_get_text(step, &n), &n));
        break;
    }
    // 0 lets the pairing go on; cancelOnOpen below returns 1 to stop it.
    return 0;
}

// Gathers the changes of one subscription as lines. record appends under the mutex and wakes
// waitFor; the test reads lines without the lock only after it has freed the subscription.
struct Changes
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> lines;

    static void TAVLO_CALL record(void *context, int32_t type, const tavlo_char16 *path, int32_t pathLength,
                                  uint8_t index, const tavlo_device_info *device)
    {
        auto *self = static_cast<Changes *>(context);
        int32_t n = 0;
        const tavlo_char16 *name = tavlo_device_get_name(device, &n);
        std::lock_guard<std::mutex> lock(self->mutex);
        // Any type other than added gets "-". A mouse paired into slot 2 gives "+sim:pair-older 2
        // Fjell Newcomer", and its removal the same line with "-".
        self->lines.push_back((type == TAVLO_DEVICE_ADDED ? "+" : "-") + ascii(path, &pathLength) + " " +
                              std::to_string(index) + " " + ascii(name, &n));
        self->changed.notify_all();
    }

    // Waits until at least count lines have come since the start, not since the last wait. The
    // predicate is checked under the lock first, so a change that came before the call counts too;
    // false after ten seconds.
    bool waitFor(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return lines.size() >= count; });
    }
};

std::vector<std::string> listed(const std::string &path)
{
    std::vector<std::string> names;
    tavlo_device_list *list = nullptr;
    tavlo_error_free(tavlo_enumerate_devices(0, &list));
    for (int32_t i = 0; i < tavlo_device_list_count(list); ++i) {
        const tavlo_device_info *d = tavlo_device_list_at(list, i);
        int32_t n = 0;
        // Copied into a string before n is used again for the name's length.
        const std::string p = ascii(tavlo_device_get_path(d, &n), &n);
        if (p == path)
            names.push_back(std::to_string(tavlo_device_get_index(d)) + " " +
                            ascii(tavlo_device_get_name(d, &n), &n));
    }
    tavlo_device_list_free(list);
    return names;
}

// The virtual bus is one instance shared by the tests of the process, so it is emptied before and
// after each of them; otherwise one scenario's receivers would show up in the next test.
class CapiPairingThreads : public ::testing::Test
{
protected:
    void SetUp() override { HID::VirtualBus::instance().clear(); }
    void TearDown() override { HID::VirtualBus::instance().clear(); }
};

TEST_F(CapiPairingThreads, PairsListsAndUnpairsOnBothLayouts)
{
    sim::Scenario::loadText(pairing::Scenario, "pairing.json");
    struct Layout
    {
        const char *path;
        std::vector<std::string> steps;
        const char *name;
    };
    for (const Layout &layout :
         {Layout{"sim:pair-older", {"open", "found Fjell Newcomer", "paired 2"}, "Fjell Newcomer"},
          Layout{"sim:pair-newer", {"open", "found Fjell Typist", "passkey 123456 typed", "paired 2"}, "Fjell Typist"}}) {
        SCOPED_TRACE(layout.path);
        const Text path(layout.path);
        Changes changes;
        tavlo_subscription *subscription = nullptr;
        // Subscribed before the pairing starts, so the added device cannot be missed.
        ASSERT_EQ(tavlo_subscribe_device_changes(&Changes::record, &changes, &subscription), nullptr);

        std::vector<std::string> steps;
        uint8_t index = 0;
        int32_t answer = 0;
        ASSERT_EQ(tavlo_pair_device(path.data(), path.size(), 5, &recordStep, &steps, &index, &answer), nullptr);
        // Two separate results: a null error says the call itself went through, and answer 1 says
        // a device was paired.
        EXPECT_EQ(answer, 1);
        EXPECT_EQ(index, 2);
        EXPECT_EQ(steps, layout.steps);
        // The change is reported through the subscription, apart from the pairing call's return,
        // so it has to be waited for.
        ASSERT_TRUE(changes.waitFor(1));
        const std::string entry = "2 " + std::string(layout.name);
        EXPECT_THAT(listed(layout.path), ElementsAre("1 Fjell Stays", entry));

        ASSERT_EQ(tavlo_unpair_device(path.data(), path.size(), 2, &answer), nullptr);
        EXPECT_EQ(answer, 1);
        // The total is 2 here: the added line from the pairing and the removed line from the
        // unpairing.
        ASSERT_TRUE(changes.waitFor(2));
        EXPECT_THAT(listed(layout.path), ElementsAre("1 Fjell Stays"));
        tavlo_subscription_free(subscription);
        EXPECT_THAT(changes.lines, ElementsAre("+" + std::string(layout.path) + " " + entry,
                                               "-" + std::string(layout.path) + " " + entry));
    }
}

// Records the step like recordStep, then stops the pairing at its open step. The failed step that
// follows is still recorded, which gives the two lines expected below.
int32_t TAVLO_CALL cancelOnOpen(void *context, const tavlo_pairing_step *step)
{
    recordStep(context, step);
    return tavlo_pairing_step_get_kind(step) == TAVLO_PAIRING_OPEN;
}

TEST_F(CapiPairingThreads, ATimeoutOrACancelIsReportedAndLeavesTheLockClosed)
{
    sim::Scenario::loadText(pairing::Failing, "failing.json");
    for (const char *name : {"sim:idle-older", "sim:idle-newer"}) {
        SCOPED_TRACE(name);
        const Text path(name);
        // The cast is unchecked: both names must belong to receivers in the scenario.
        auto &receiver = *static_cast<sim::Receiver *>(HID::VirtualBus::instance().find(name)->model());
        std::vector<std::string> steps;
        int32_t answer = 1;
        // answer starts at 1, so the 0 expected next must have been written by the call. The null
        // index pointer is accepted.
        ASSERT_EQ(tavlo_pair_device(path.data(), path.size(), 1, &recordStep, &steps, nullptr, &answer), nullptr);
        EXPECT_EQ(answer, 0);
        EXPECT_THAT(steps, ElementsAre("open", testing::StartsWith("failed 1 ")));
        EXPECT_FALSE(receiver.pairingOpen());

        steps.clear();
        // With a timeout of 30 instead of 1, it is the callback that ends this pairing, hence
        // reason 7 and not 1.
        ASSERT_EQ(tavlo_pair_device(path.data(), path.size(), 30, &cancelOnOpen, &steps, nullptr, &answer), nullptr);
        EXPECT_EQ(answer, 0);
        EXPECT_THAT(steps, ElementsAre("open", "failed 7 the pairing was cancelled"));
        EXPECT_FALSE(receiver.pairingOpen());
        EXPECT_EQ(receiver.notificationFlags(), 0u);
    }
    const Text bad("sim:idle-older");
    int32_t answer = 1;
    // 256 is the first value above the range. The refusal comes back as answer 0 with no error
    // record, and answer is set to 1 beforehand to show it was written.
    ASSERT_EQ(tavlo_pair_device(bad.data(), bad.size(), 256, nullptr, nullptr, nullptr, &answer), nullptr);
    EXPECT_EQ(answer, 0) << "a timeout outside 1 to 255";
    EXPECT_EQ(tavlo_cancel_pairing(bad.data(), bad.size()), 0) << "none runs";
}

} // namespace

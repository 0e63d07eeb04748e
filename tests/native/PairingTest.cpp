// HIDPPWrapper::PairDevice and UnpairDevice on virtual receivers of both
// layouts: the steps as they come, the device arriving and leaving through a
// subscription, and the receiver left as it was found on every way out.
#include "support/ChangeRecorder.h"
#include "support/PairingScenario.h"

#include "hid/virtual/VirtualBus.h"
#include "native/HIDPPWrapper.h"
#include "sim/Receiver.h"
#include "sim/Scenario.h"

#include <gmock/gmock.h>

#include <future>
#include <stdexcept>

using namespace TavloNative;
using testing::ElementsAre;

namespace {

// Each test loads a scenario text that puts simulated receivers on the shared virtual bus, then
// pairs or unpairs through the host calls by path. PairDevice calls the handler for each step
// before it returns, so the handler collects the steps and, by its answer, lets the pairing go on
// or cancels it. Afterwards the test looks at the result, at LastFailure and at the receiver model
// itself, whose lock must be closed whatever the outcome. The model is reached here by an
// unchecked cast, so the path must be that of a receiver on the bus.
sim::Receiver &receiverAt(const std::string &path)
{
    return *static_cast<sim::Receiver *>(HID::VirtualBus::instance().find(path)->model());
}

// Writes a step as one line, using only the fields that belong to its kind, so a whole pairing can
// be compared as a list of strings. A failed step shows its reason and text, which then explain
// the mismatch by themselves.
std::string stepText(const PairingStep &s)
{
    switch (s.Kind) {
    case PairingStepKind::Open:
        return "open";
    case PairingStepKind::DeviceFound:
        // The address is added only when the receiver gave one: the older layout yields "found 2
        // Fjell Newcomer", the newer one appends the address after the name.
        return "found " + std::to_string(s.DeviceKind) + " " + s.Name.ToUtf8() +
               (s.Address.IsNull() ? "" : " " + s.Address.ToUtf8());
    case PairingStepKind::Passkey:
        return "passkey " + s.Passkey.ToUtf8() +
               (s.Entry == PasskeyEntry::Typed ? " typed" : " clicked " + s.Clicks.ToUtf8());
    case PairingStepKind::Paired:
        return "paired " + std::to_string(s.Index);
    case PairingStepKind::Failed:
        return "failed " + std::to_string(int(s.Reason)) + " " + s.Text.ToUtf8();
    }
    return "?";
}

// Enumerates the whole bus and keeps the devices behind one path, since a scenario holds more than
// one receiver. The form "2 Fjell Newcomer" is the one the change lines use after their path.
std::vector<std::string> listed(const std::string &path)
{
    std::vector<std::string> names;
    const auto devices = HIDPPWrapper::EnumerateDevices(false);
    for (const auto &d : *devices)
        if (d->Path.ToUtf8() == path)
            names.push_back(std::to_string(d->Index) + " " + d->Name.ToUtf8());
    return names;
}

// The bus is a single instance shared by the tests, so it is cleared on both sides of each:
// receivers left behind would turn up in the next test's enumeration.
class PairingThreads : public ::testing::Test
{
protected:
    void SetUp() override { HID::VirtualBus::instance().clear(); }
    void TearDown() override { HID::VirtualBus::instance().clear(); }
};

struct Layout
{
    const char *path;
    std::vector<std::string> steps;
    std::string paired;
};

class PairingLayoutsThreads : public PairingThreads, public ::testing::WithParamInterface<Layout>
{
};

TEST_P(PairingLayoutsThreads, PairsAWaitingDeviceListsItAndUnpairsIt)
{
    sim::Scenario::loadText(pairing::Scenario, "pairing.json");
    const std::string path = GetParam().path;
    sim::Receiver &receiver = receiverAt(path);
    // Declared before the subscription so that it is destroyed after it, as the subscription's
    // handler writes into it.
    ChangeRecorder changes;
    auto subscription = HIDPPWrapper::SubscribeDeviceChanges(changes.handler());

    std::vector<std::string> steps;
    std::vector<std::string> listedInside;
    uint8_t index = 0;
    ASSERT_TRUE(HIDPPWrapper::PairDevice(HostString::FromUtf8(path), 5,
                                         [&](const PairingStep &s) {
                                             steps.push_back(stepText(s));
                                             // A handler may list the devices.
                                             if (s.Kind == PairingStepKind::Open)
                                                 listedInside = listed(path);
                                             return true;
                                         },
                                         &index))
        << LastFailure::get().text;
    // Index 1 is taken by the device that stays, so the new one gets 2.
    EXPECT_EQ(index, 2);
    EXPECT_EQ(steps, GetParam().steps);
    EXPECT_THAT(listedInside, ElementsAre("1 Fjell Stays"));
    EXPECT_FALSE(receiver.pairingOpen());
    // The device has moved from those waiting to those paired.
    EXPECT_EQ(receiver.waitingCount(), 0u);
    // The subscription reports the arrival on its own, not as part of the call, so the test waits
    // for it. waitFor takes the total so far, which is why the wait after unpairing asks for 2.
    ASSERT_TRUE(changes.waitFor(1));
    EXPECT_THAT(listed(path), ElementsAre("1 Fjell Stays", GetParam().paired));

    ASSERT_TRUE(HIDPPWrapper::UnpairDevice(HostString::FromUtf8(path), 2)) << LastFailure::get().text;
    ASSERT_TRUE(changes.waitFor(2));
    EXPECT_THAT(listed(path), ElementsAre("1 Fjell Stays"));
    // Ended before the flags are checked, because a live subscription has its own need of the
    // receiver's notifications.
    subscription.reset();
    EXPECT_EQ(receiver.notificationFlags(), 0u) << "the flags go back as they were found";
    EXPECT_THAT(changes.lines(), ElementsAre("+" + path + " " + GetParam().paired, "-" + path + " " + GetParam().paired));
}

// The name of each case is its path without the first nine characters, "sim:pair-", which leaves
// "older" and "newer". Test names may hold only letters, digits and underscores, so a new path
// needs a prefix of the same length and no other hyphen.
INSTANTIATE_TEST_SUITE_P(
    Layouts, PairingLayoutsThreads,
    testing::Values(Layout{"sim:pair-older", {"open", "found 2 Fjell Newcomer", "paired 2"}, "2 Fjell Newcomer"},
                    Layout{"sim:pair-newer",
                           {"open", "found 1 Fjell Typist f0:0d:12:34:56:78", "passkey 123456 typed", "paired 2"},
                           "2 Fjell Typist"}),
    [](const testing::TestParamInfo<Layout> &info) { return std::string(info.param.path + 9); });

// One way for a pairing to end without a device: the reason the handler is told, the kind
// LastFailure keeps, and whether the handler itself cancels at the open step.
struct Failure
{
    const char *path;
    PairingFailure reason;
    FailureReason::Kind kind;
    bool cancel;
};

class PairingFailuresThreads : public PairingThreads, public ::testing::WithParamInterface<Failure>
{
};

TEST_P(PairingFailuresThreads, ReportsWhyAndLeavesTheLockClosed)
{
    sim::Scenario::loadText(pairing::Failing, "failing.json");
    const Failure &f = GetParam();
    std::vector<PairingFailure> reasons;
    const bool paired = HIDPPWrapper::PairDevice(HostString::FromUtf8(f.path), 1, [&](const PairingStep &s) {
        if (s.Kind == PairingStepKind::Failed)
            reasons.push_back(s.Reason);
        // False only for the open step of a cancelling case; the failed step that follows is
        // answered with true.
        return !(f.cancel && s.Kind == PairingStepKind::Open);
    });
    EXPECT_FALSE(paired);
    // Exactly one failed step is expected, also when the handler itself caused the end.
    EXPECT_THAT(reasons, ElementsAre(f.reason));
    EXPECT_EQ(LastFailure::get().kind, f.kind) << LastFailure::get().text;
    EXPECT_FALSE(receiverAt(f.path).pairingOpen());
    EXPECT_EQ(receiverAt(f.path).notificationFlags(), 0u);
}

// A pairing that runs out of time with no device is a Timeout, but a SequenceTimeout reported by
// the receiver is a DeviceError, since the receiver did answer. A cancelled pairing counts as
// Refused.
INSTANTIATE_TEST_SUITE_P(
    Reasons, PairingFailuresThreads,
    testing::Values(Failure{"sim:idle-older", PairingFailure::Timeout, FailureReason::Kind::Timeout, false},
                    Failure{"sim:idle-newer", PairingFailure::Timeout, FailureReason::Kind::Timeout, false},
                    Failure{"sim:idle-older", PairingFailure::Cancelled, FailureReason::Kind::Refused, true},
                    Failure{"sim:idle-newer", PairingFailure::Cancelled, FailureReason::Kind::Refused, true},
                    Failure{"sim:full-older", PairingFailure::TooManyDevices, FailureReason::Kind::DeviceError, false},
                    Failure{"sim:full-newer", PairingFailure::TooManyDevices, FailureReason::Kind::DeviceError,
                            false},
                    Failure{"sim:refusing-older", PairingFailure::SequenceTimeout, FailureReason::Kind::DeviceError,
                            false},
                    Failure{"sim:refusing-newer", PairingFailure::DeviceFailed, FailureReason::Kind::DeviceError,
                            false}));

TEST_F(PairingThreads, ASecondPairingOnTheReceiverFailsAtOnceAsBusy)
{
    sim::Scenario::loadText(pairing::Failing, "failing.json");
    const HostString path = HostString::FromUtf8("sim:idle-newer");
    std::vector<FailureReason::Kind> second;
    EXPECT_FALSE(HIDPPWrapper::PairDevice(path, 1, [&](const PairingStep &s) {
        // The nested calls run once, at the open step. The cancelled pairing calls the handler
        // again with its failed step, which must not repeat them.
        if (s.Kind != PairingStepKind::Open)
            return true;
        // From the handler's own thread, and from another one.
        EXPECT_FALSE(HIDPPWrapper::PairDevice(path, 1, {}));
        // Read before the next call, which would replace it. The nested calls have to fail at
        // once: the outer pairing cannot go on until this handler returns, so waiting for it would
        // never end.
        second.push_back(LastFailure::get().kind);
        EXPECT_FALSE(HIDPPWrapper::UnpairDevice(path, 1));
        second.push_back(LastFailure::get().kind);
        // The launch policy forces a second thread. LastFailure belongs to the thread that made
        // the call, so it is read inside the lambda, and get() waits for the end, so the vector is
        // never written by two threads at once.
        std::async(std::launch::async, [&] {
            EXPECT_FALSE(HIDPPWrapper::PairDevice(path, 1, {}));
            second.push_back(LastFailure::get().kind);
        }).get();
        // And the handler may cancel through the host call as well.
        EXPECT_TRUE(HIDPPWrapper::CancelPairing(path));
        // The handler agrees to go on, so it is the host call above that ends the pairing.
        return true;
    }));
    using Kind = FailureReason::Kind;
    EXPECT_THAT(second, ElementsAre(Kind::Busy, Kind::Busy, Kind::Busy));
    // The outer call records its own outcome last, over the Busy of the nested calls on this
    // thread.
    EXPECT_EQ(LastFailure::get().kind, Kind::Refused) << "cancelled";
    EXPECT_FALSE(HIDPPWrapper::CancelPairing(path)) << "none runs any more";
    EXPECT_FALSE(receiverAt("sim:idle-newer").pairingOpen());
}

TEST_F(PairingThreads, AnExceptionOfTheHandlerReachesTheCallerWithTheLockClosed)
{
    sim::Scenario::loadText(pairing::Scenario, "pairing.json");
    for (const char *path : {"sim:pair-older", "sim:pair-newer"}) {
        EXPECT_THROW(HIDPPWrapper::PairDevice(HostString::FromUtf8(path), 5,
                                              [](const PairingStep &s) -> bool {
                                                  // Thrown while the lock is open, the moment at which
                                                  // leaving without closing it would show.
                                                  if (s.Kind == PairingStepKind::Open)
                                                      throw std::runtime_error("host failure");
                                                  return true;
                                              }),
                     std::runtime_error);
        EXPECT_FALSE(receiverAt(path).pairingOpen()) << path;
        EXPECT_EQ(receiverAt(path).notificationFlags(), 0u) << path;
        EXPECT_EQ(receiverAt(path).waitingCount(), 1u) << path << ": nothing was paired";
    }
}

TEST_F(PairingThreads, AReceiverThatCannotUnpairReplacesTheDeviceOfTheSameKind)
{
    // Another product on the index is a new device: the old one leaves.
    sim::Scenario::loadText(pairing::Replacing, "replacing.json");
    ChangeRecorder changes;
    auto subscription = HIDPPWrapper::SubscribeDeviceChanges(changes.handler());
    std::vector<std::string> steps;
    uint8_t index = 0;
    ASSERT_TRUE(HIDPPWrapper::PairDevice(HostString::FromUtf8("sim:replacing"), 5,
                                         [&](const PairingStep &s) {
                                             steps.push_back(stepText(s));
                                             return true;
                                         },
                                         &index))
        << LastFailure::get().text;
    EXPECT_EQ(index, 1);
    EXPECT_EQ(steps, (std::vector<std::string>{"open", "found 2 Fjell New", "paired 1"}));
    // Two changes come from a single pairing: the old device leaves and the new one arrives on the
    // same index. The handler's steps mention only the new one.
    ASSERT_TRUE(changes.waitFor(2));
    subscription.reset();
    EXPECT_THAT(changes.lines(), ElementsAre("-sim:replacing 1 Fjell Old", "+sim:replacing 1 Fjell New"));
}

TEST_F(PairingThreads, AFailedStepNamesTheNewerReceiversErrorCode)
{
    sim::Scenario::loadText(pairing::Failing, "failing.json");
    // Filled only by a failed step, so it stays empty and fails the last comparison if that step
    // never comes.
    std::string text;
    EXPECT_FALSE(HIDPPWrapper::PairDevice(HostString::FromUtf8("sim:refusing-newer"), 5, [&](const PairingStep &s) {
        if (s.Kind == PairingStepKind::Failed) {
            EXPECT_EQ(s.ReasonCode, 0x02);
            text = s.Text.ToUtf8();
        }
        return true;
    }));
    EXPECT_EQ(text, "the receiver reported error 0x02: failed");
}

TEST_F(PairingThreads, UnpairingWhatCannotBeUnpairedSaysWhy)
{
    sim::Scenario::loadText(R"({"devices": [
        {"kind": "receiver", "name": "fixed", "canUnpair": false, "paired": [{"index": 1}]},
        {"kind": "hidpp20", "name": "wired"}]})",
                            "unpair.json");
    struct Case
    {
        const char *path;
        uint8_t index;
        const char *reason;
    };
    // The cases pass one check after another: 0 and 0xFF are no slot at all, 2 is a slot with
    // nothing in it, and 1 is paired but on a receiver set up with canUnpair false. The wired
    // device is no receiver, so its index does not matter.
    for (const Case &c : {Case{"sim:fixed", 0, "index 0 is outside the paired range"},
                          Case{"sim:fixed", 0xFF, "index 255 is outside the paired range"},
                          Case{"sim:fixed", 2, "no device is paired at index 2"},
                          Case{"sim:fixed", 1, "the receiver cannot unpair index 1"},
                          Case{"sim:wired", 1, "sim:wired is no receiver"}}) {
        EXPECT_FALSE(HIDPPWrapper::UnpairDevice(HostString::FromUtf8(c.path), c.index));
        // The index is printed as an int because a uint8_t would be streamed as a character.
        EXPECT_THAT(LastFailure::get().text, testing::HasSubstr(c.reason)) << c.path << " " << int(c.index);
    }
    // A time of 0 is refused before pairing starts, so the empty handler is enough here.
    EXPECT_FALSE(HIDPPWrapper::PairDevice(HostString::FromUtf8("sim:fixed"), 0, {}));
    EXPECT_THAT(LastFailure::get().text, testing::HasSubstr("not 1 to 255"));
}

} // namespace

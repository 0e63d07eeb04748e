// Faults under the host operations on the Win32 backend: a write that fails,
// a device removed in the middle of a request, a flood of unrelated reports,
// collections that vanish between enumeration and open. A HID++ device model
// answers every write through the emulation; the fixture checks that every
// handle and preparsed blob was released.

#include "Win32Fixture.h"
#include "faults/FaultDevices.h"
#include "faults/FaultyModel.h"
#include "native/HIDPPWrapper.h"
#include "support/Descriptors.h"
#include "support/HostOperations.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <ostream>

using namespace TavloNative;

namespace {

constexpr DWORD DeviceNotConnected = 1167; // ERROR_DEVICE_NOT_CONNECTED
constexpr DWORD FileNotFound = 2;          // ERROR_FILE_NOT_FOUND

using hostops::AllOps, hostops::Op;

class Win32Faults : public Win32Test
{
protected:
    static constexpr const char16_t *Id = u"USB\\VID_1209&PID_5201\\9&FAULT";

    // The mouse behind a receiver-style interface (short and long HID++
    // collections), `flood` unrelated reports before every answer.
    void attach(unsigned flood = 0)
    {
        _node = emu().addNode(Id);
        for (std::size_t i = 0; i < 2; ++i) {
            win32emu::InterfaceSpec spec;
            spec.path = collectionPath(Id, int(i + 1));
            spec.instanceId = std::u16string(u"HID\\VID_1209&PID_5201&COL0") + char16_t(u'1' + i);
            spec.preparsed = HID::PreparsedDataBuilder().build(descriptors::receiverHIDPP()[i]);
            _paths.push_back(spec.path);
            _interfaces.push_back(emu().addInterface(_node, spec));
        }
        auto model = std::make_shared<sim::Hidpp20Device>(faults::mouse());
        emu().onWrite([this, model, flood](const std::u16string &, const std::vector<uint8_t> &request) {
            for (unsigned i = 0; i < flood; ++i)
                deliver(FaultyModel::unrelated(request, i));
            Sink sink(*this);
            model->receive(request, sink);
        });
    }

    // The operation's answer on the device: 0 or 1, or the number of devices listed.
    static int run(Op op) { return hostops::run(op, TavloNative::HostString(Id)); }

    // Every later call of these functions fails as on a device that is gone.
    void unplugFromNow()
    {
        for (const char *function : {"ReadFile", "WriteFile", "GetOverlappedResult", "CreateFileW"})
            for (int nth = 1; nth <= 200; ++nth)
                emu().failCall(function, DeviceNotConnected, nth);
    }

    std::vector<std::u16string> _paths;
    std::vector<DEVINST> _interfaces;

private:
    class Sink : public sim::HidppModel::Sink
    {
    public:
        explicit Sink(Win32Faults &test) : _test(test) {}
        void send(std::vector<uint8_t> report, std::chrono::milliseconds) override { _test.deliver(report); }

    private:
        Win32Faults &_test;
    };

    // Short reports arrive on the first collection, everything else on the second.
    void deliver(const std::vector<uint8_t> &report)
    {
        emu().deliverInput(!report.empty() && report[0] == 0x10 ? _paths[0] : _paths[1], report);
    }

    DEVINST _node = 0;
    LogCapture _log; // collections that fail to open are logged
};

TEST_F(Win32Faults, EveryOperationWorksOverTheEmulation)
{
    attach();
    for (Op op : AllOps) {
        SCOPED_TRACE(name(op));
        EXPECT_EQ(run(op), 1);
    }
}

// The first write fails, or the one before last; the answer at the first is
// always a failure, at the last it is what the operation makes of a failed
// final step.
struct WriteFailure
{
    Op op;
    int atLast; // answer when the last write of the healthy run fails
};

std::ostream &operator<<(std::ostream &out, const WriteFailure &c)
{
    return out << name(c.op);
}

class Win32WriteFaults : public Win32Faults, public ::testing::WithParamInterface<WriteFailure>
{
};

TEST_P(Win32WriteFaults, AFailedWriteIsAFailedOperation)
{
    const WriteFailure c = GetParam();
    attach();
    ASSERT_EQ(run(c.op), 1);
    const int writes = int(emu().calls("WriteFile").size());
    ASSERT_GT(writes, 1);

    emu().failCall("WriteFile", DeviceNotConnected, 1);
    EXPECT_EQ(run(c.op), 0);
    emu().failCall("WriteFile", DeviceNotConnected, writes);
    EXPECT_EQ(run(c.op), c.atLast);
}

INSTANTIATE_TEST_SUITE_P(, Win32WriteFaults,
                         ::testing::Values(
                             // The battery request is the last one.
                             WriteFailure{Op::Battery, 0},
                             // The last write switches the hidden features off
                             // again: its failure changes no answer.
                             WriteFailure{Op::GetProperties, 1}, WriteFailure{Op::UpdateProperties, 1},
                             WriteFailure{Op::UpdateConfig, 0},
                             // The battery request ends the listing; it fails
                             // as a platform failure and the device is listed.
                             WriteFailure{Op::EnumerateWithBattery, 1},
                             // Without it the last firmware entity ends the
                             // listing, and its failure leaves the device out.
                             WriteFailure{Op::Enumerate, 0}),
                         [](const auto &info) {
                             std::string test = name(info.param.op);
                             test.erase(std::remove_if(test.begin(), test.end(),
                                                       [](char c) { return !std::isalnum(uint8_t(c)); }),
                                        test.end());
                             return test;
                         });

TEST_F(Win32Faults, ADeviceUnpluggedInTheMiddleOfARequestFailsTheOperation)
{
    for (Op op : AllOps) {
        SCOPED_TRACE(name(op));
        emu().reset();
        _paths.clear();
        _interfaces.clear();
        attach();
        // Gone once the request has been written, before its answer.
        emu().onWrite([this](const std::u16string &, const std::vector<uint8_t> &) { unplugFromNow(); });
        EXPECT_EQ(run(op), 0);
        EXPECT_EQ(emu().liveHandles(), 0u);
        EXPECT_EQ(emu().livePreparsed(), 0u);
    }
}

TEST_F(Win32Faults, AFloodOfUnrelatedReportsChangesNoAnswer)
{
    attach(40);
    for (Op op : AllOps) {
        SCOPED_TRACE(name(op));
        EXPECT_EQ(run(op), 1);
    }
    auto battery = std::make_shared<BatteryInfo>();
    ASSERT_TRUE(HIDPPWrapper::GetBatteryInfo(HostString(Id), 0xFF, battery));
    EXPECT_EQ(battery->Voltage, 3950);
}

TEST_F(Win32Faults, CollectionsThatVanishAfterEnumerationFailEveryOperation)
{
    attach();
    ASSERT_EQ(run(Op::Enumerate), 1);
    for (DEVINST node : _interfaces)
        emu().vanishNode(node);
    for (Op op : AllOps) {
        SCOPED_TRACE(name(op));
        EXPECT_EQ(run(op), 0);
    }
}

TEST_F(Win32Faults, CollectionsThatNoLongerOpenFailEveryOperation)
{
    attach();
    ASSERT_EQ(run(Op::Enumerate), 1);
    for (Op op : AllOps) {
        SCOPED_TRACE(name(op));
        emu().failCall("CreateFileW", FileNotFound, 1);
        emu().failCall("CreateFileW", FileNotFound, 2);
        EXPECT_EQ(run(op), 0);
    }
}

} // namespace

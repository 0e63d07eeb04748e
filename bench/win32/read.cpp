// One readReport through the Win32 backend over the emulation in
// tests/win32/: overlapped reads started on both collections of a receiver,
// the wait, the collection of the winner and the cancel step of the other.
// Built by tests/win32/CMakeLists.txt.

#include "emulation/Win32Emulation.h"
#include "hid/RawDevice.h"
#include "hid/preparsed/PreparsedDataBuilder.h"
#include "sim/Collections.h"

#include <benchmark/benchmark.h>

namespace {

const std::u16string Short = u"\\\\?\\hid#vid_1209&pid_5201&col01";
const std::u16string Long = u"\\\\?\\hid#vid_1209&pid_5201&col02";

void receiver()
{
    auto &emu = win32emu::Emulation::get();
    emu.reset();
    DEVINST node = emu.addNode(u"USB\\VID_1209&PID_5201\\1");
    win32emu::InterfaceSpec a, b;
    a.path = Short;
    a.instanceId = u"HID\\COL01";
    a.preparsed = HID::PreparsedDataBuilder().build(sim::Collections::hidppShort());
    b.path = Long;
    b.instanceId = u"HID\\COL02";
    b.preparsed = HID::PreparsedDataBuilder().build(sim::Collections::hidppLong());
    emu.addInterface(node, a);
    emu.addInterface(node, b);
}

// The report arrives on the second collection while the reads wait.
void BM_ReadArrivingDuringWait(benchmark::State &state)
{
    receiver();
    auto &emu = win32emu::Emulation::get();
    HID::RawDevice device("USB\\VID_1209&PID_5201\\1");
    const std::vector<uint8_t> report(20, 0x11);
    emu.onWait([&] { emu.deliverInput(Long, report); });
    std::vector<uint8_t> buffer;
    for (auto _ : state) {
        buffer.assign(64, 0);
        benchmark::DoNotOptimize(device.readReport(buffer, 1000));
    }
    emu.onWait(nullptr);
}

// The report is already queued: the first read completes at once.
void BM_ReadAlreadyQueued(benchmark::State &state)
{
    receiver();
    auto &emu = win32emu::Emulation::get();
    HID::RawDevice device("USB\\VID_1209&PID_5201\\1");
    const std::vector<uint8_t> report(7, 0x10);
    std::vector<uint8_t> buffer;
    for (auto _ : state) {
        emu.deliverInput(Short, report);
        buffer.assign(64, 0);
        benchmark::DoNotOptimize(device.readReport(buffer, 1000));
    }
}

} // namespace

BENCHMARK(BM_ReadArrivingDuringWait);
BENCHMARK(BM_ReadAlreadyQueued);

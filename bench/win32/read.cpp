// One readReport through the Win32 backend over the emulation in
// tests/win32/: overlapped reads started on both collections of a receiver,
// the wait, the collection of the winner and the cancel step of the other.
// Built by tests/win32/CMakeLists.txt.

#include "emulation/Win32Emulation.h"
#include "hid/RawDevice.h"
#include "hid/preparsed/PreparsedDataBuilder.h"

#include <benchmark/benchmark.h>

namespace {

HID::ReportCollection hidpp(uint16_t usage, uint8_t id, uint32_t count)
{
    HID::ReportField field;
    field.count = count;
    field.size = 8;
    field.usages = HID::ReportField::UsageList{HID::Usage(0xFF00, usage)};
    HID::ReportCollection c;
    c.usage = HID::Usage(0xFF00, usage);
    c.reports[HID::ReportID(HID::ReportID::Type::Input, id)] = {field};
    c.reports[HID::ReportID(HID::ReportID::Type::Output, id)] = {field};
    return c;
}

const std::u16string Short = u"\\\\?\\hid#vid_046d&pid_c52b&col01";
const std::u16string Long = u"\\\\?\\hid#vid_046d&pid_c52b&col02";

void receiver()
{
    auto &emu = win32emu::Emulation::get();
    emu.reset();
    DEVINST node = emu.addNode(u"USB\\VID_046D&PID_C52B\\1");
    win32emu::InterfaceSpec a, b;
    a.path = Short;
    a.instanceId = u"HID\\COL01";
    a.preparsed = HID::PreparsedDataBuilder().build(hidpp(1, 0x10, 6));
    b.path = Long;
    b.instanceId = u"HID\\COL02";
    b.preparsed = HID::PreparsedDataBuilder().build(hidpp(2, 0x11, 19));
    emu.addInterface(node, a);
    emu.addInterface(node, b);
}

// The report arrives on the second collection while the reads wait.
void BM_ReadArrivingDuringWait(benchmark::State &state)
{
    receiver();
    auto &emu = win32emu::Emulation::get();
    HID::RawDevice device("USB\\VID_046D&PID_C52B\\1");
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
    HID::RawDevice device("USB\\VID_046D&PID_C52B\\1");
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

// What the Windows code shows on a real implementation of the Win32 API (Wine):
// system message texts, an enumeration that finds no HID device, a path that
// names no device, overlapped writes beside a pending read, code-page
// conversions and process creation.
#include "hid/DeviceMonitor.h"
#include "hid/PlatformBackend.h"
#include "hid/RawDevice.h"
#include "launcher/NativeWrapper.h"
#include "misc/windows/ErrorCategory.h"
#include "native/HIDPPWrapper.h"
#include "native/Util.h"
#include "sim/Scenario.h"

// After the host records: <windows.h> defines some of their member names as macros.
#include "hid/preparsed/PreparsedData.h"
#include "hid/windows/DeviceInfoSet.h"
#include "hid/windows/DeviceInterfaceData.h"
#include "hid/windows/PreparsedDataHandle.h"
#include "hid/windows/Win32Device.h"
#include "hid/windows/Win32Hotplug.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <setupapi.h>
extern "C" {
#include <hidsdi.h>
}

#include <chrono>
#include <future>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>

namespace {

TEST(ErrorCategory, GivesTheSystemTextWithoutItsLineBreak)
{
    EXPECT_STREQ(windows::category().name(), "windows");
    std::string text = windows::category().message(ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;

    std::system_error error(ERROR_FILE_NOT_FOUND, windows::category(), "ReadFile");
    EXPECT_EQ(std::string(error.what()), "ReadFile: " + text);
}

TEST(ErrorCategory, CodesWithoutTextGiveAnEmptyMessage)
{
    EXPECT_EQ(windows::category().message(0x7654321), "");
    EXPECT_STREQ(std::system_error(0x7654321, windows::category(), "SetEvent").what(), "SetEvent: ");
}

class Recorder : public HID::DeviceMonitor
{
public:
    int added = 0;

protected:
    void addDevice(const char *) override { ++added; }
    void removeDevice(const char *) override {}
};

// How many HID interfaces the system lists: none when Wine runs without its
// HID bus driver, two virtual devices without a parent node when it runs with.
int hidInterfaces()
{
    GUID guid;
    HidD_GetHidGuid(&guid);
    HDEVINFO set = SetupDiGetClassDevsW(&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    int count = 0;
    SP_DEVICE_INTERFACE_DATA data = {};
    data.cbSize = sizeof(data);
    while (SetupDiEnumDeviceInterfaces(set, nullptr, &guid, DWORD(count), &data))
        ++count;
    SetupDiDestroyDeviceInfoList(set);
    return count;
}

int enumeratedPaths()
{
    int platform = 0;
    HID::platform::enumerate([&](const std::string &) { ++platform; });
    Recorder monitor;
    monitor.enumerate();
    EXPECT_EQ(monitor.added, platform);
    return platform;
}

TEST(Enumeration, WithoutHidInterfacesReportsNothing)
{
    if (hidInterfaces() != 0)
        GTEST_SKIP() << "the system lists HID interfaces";
    EXPECT_EQ(enumeratedPaths(), 0);
}

TEST(Enumeration, SkipsHidNodesWithoutAParent)
{
    if (hidInterfaces() == 0)
        GTEST_SKIP() << "the system lists no HID interface";
    EXPECT_EQ(enumeratedPaths(), 0);
}

// Where the system has no CM_Register_Notification (Wine 8 does not export
// it; Windows 7 lacks it), hot plug comes through a message-only window.
// Either way registering works and stop() ends run().
TEST(Hotplug, RegistersInTheWayTheSystemHasAndStopEndsRun)
{
    HMODULE configManager = GetModuleHandleW(L"cfgmgr32.dll");
    const bool hasNotifications =
        configManager && GetProcAddress(configManager, "CM_Register_Notification") != nullptr;
    std::cout << "[   INFO   ] CM_Register_Notification " << (hasNotifications ? "present" : "absent")
              << std::endl;
    for (auto source : {HID::Win32Hotplug::Source::Any, HID::Win32Hotplug::Source::Window}) {
        HID::Win32Hotplug hotplug(std::chrono::milliseconds(0), source);
        EXPECT_EQ(hotplug.usesWindow(), source == HID::Win32Hotplug::Source::Window || !hasNotifications);
        auto running = std::async(std::launch::async, [&] {
            hotplug.run([](const std::string &) {}, [](const std::string &) {});
        });
        hotplug.stop();
        EXPECT_EQ(running.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    }

    Recorder monitor;
    auto running = std::async(std::launch::async, [&] { monitor.run(); });
    monitor.stop();
    EXPECT_EQ(running.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

// The paths of the HID interfaces the system lists.
std::vector<std::wstring> hidInterfacePaths()
{
    GUID guid;
    HidD_GetHidGuid(&guid);
    HID::DeviceInfoSet set(guid);
    std::vector<std::wstring> paths;
    for (DWORD index = 0;; ++index) {
        auto iface = set.enumInterface(index);
        if (!iface)
            break;
        paths.push_back(iface->devicePath());
    }
    return paths;
}

std::vector<HID::CollectionHandle> openAll(const std::vector<std::wstring> &paths)
{
    std::vector<HID::CollectionHandle> handles;
    for (const std::wstring &path : paths) {
        windows::KernelHandle file = HID::openCollection(path);
        if (file)
            handles.emplace_back(std::move(file), HID::createReadEvent());
    }
    return handles;
}

// Wine's HID class driver builds preparsed data in the layout Windows uses:
// its blobs, with the size its collection information gives, rebuild.
TEST(SystemHid, PreparsedDataRebuilds)
{
    auto paths = hidInterfacePaths();
    if (paths.empty())
        GTEST_SKIP() << "the system lists no HID interface";
    auto handles = openAll(paths);
    ASSERT_FALSE(handles.empty());
    for (const HID::CollectionHandle &handle : handles) {
        HID::PreparsedDataHandle preparsed(handle.file.get(), handle.readEvent.get());
        EXPECT_GT(preparsed.size(), HID::PreparsedData::HeaderSize);
        HID::ReportCollection collection;
        ASSERT_NO_THROW(collection = HID::reconstructCollection(preparsed.data(), preparsed.size()));
        EXPECT_FALSE(collection.reports.empty());
    }
}

// The overlapped reads on real handles: started on every collection, timed
// out or interrupted, cancelled and waited for without complaint.
TEST(SystemHid, ReadsTimeOutAndAreCancelled)
{
    auto paths = hidInterfacePaths();
    if (paths.empty())
        GTEST_SKIP() << "the system lists no HID interface";
    auto handles = openAll(paths);
    ASSERT_FALSE(handles.empty());
    HID::Win32Device device(std::move(handles));
    device.finishOpening(); // what RawDevice does once the descriptor is dumped
    std::ostringstream errors;
    std::streambuf *previous = std::cerr.rdbuf(errors.rdbuf());
    std::vector<uint8_t> buffer(64);
    EXPECT_EQ(device.readReport(buffer.data(), buffer.size(), 0), 0);
    EXPECT_EQ(device.readReport(buffer.data(), buffer.size(), 20), 0);
    device.interruptRead();
    EXPECT_EQ(device.readReport(buffer.data(), buffer.size(), -1), 0);
    std::cerr.rdbuf(previous);
    EXPECT_EQ(buffer.size(), 64u);
    EXPECT_EQ(errors.str(), "");
}

// A write from one thread while a read pends on the same handle. Wine's
// virtual HID devices take no output reports, so an overlapped message pipe
// stands in for the collection; its buffers are empty, so the write pends
// until the peer takes the message. The peer answers the read first, and the
// write must not end before its report is taken. Once with the read on an
// event, as the device reads; once without, so that the read's end signals
// the file handle as Windows may for any operation: a write waited for on
// the handle ends there.
TEST(OverlappedPipe, AWriteWhileAReadPendsOnTheSameHandleEndsOnlyWithItself)
{
    for (bool readHasEvent : {true, false}) {
        SCOPED_TRACE(readHasEvent ? "read on its event" : "read without event");
        const std::wstring name = L"\\\\.\\pipe\\tavlo-write-" + std::to_wstring(GetCurrentProcessId()) +
                                  (readHasEvent ? L"-event" : L"-handle");
        windows::KernelHandle ours(CreateNamedPipeW(
            name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
            PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 0, 0, 0, nullptr));
        ASSERT_TRUE(ours) << GetLastError();
        windows::KernelHandle peer(
            CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(peer) << GetLastError();
        DWORD mode = PIPE_READMODE_MESSAGE;
        ASSERT_TRUE(SetNamedPipeHandleState(peer.get(), &mode, nullptr, nullptr));
        const HANDLE file = ours.get();
        std::vector<HID::CollectionHandle> handles;
        handles.emplace_back(std::move(ours), HID::createReadEvent());
        OVERLAPPED read = {};
        read.hEvent = readHasEvent ? handles.back().readEvent.get() : nullptr;
        HID::Win32Device device(std::move(handles));
        device.finishOpening();

        uint8_t buffer[64] = {};
        DWORD n = 0;
        ASSERT_FALSE(ReadFile(file, buffer, sizeof(buffer), &n, &read));
        ASSERT_EQ(GetLastError(), DWORD(ERROR_IO_PENDING));
        const std::vector<uint8_t> request = {0x10, 0x01, 0x00, 0x1A, 0, 0, 0x5A};
        auto writing = std::async(std::launch::async,
                                  [&] { return device.writeReport(0, request.data(), request.size()); });
        // The request waits in the pipe, unread.
        DWORD waiting = 0;
        while (PeekNamedPipe(peer.get(), nullptr, 0, nullptr, &waiting, nullptr) && waiting == 0)
            Sleep(1);
        ASSERT_EQ(waiting, request.size());

        const std::vector<uint8_t> answer(20, 0x11);
        ASSERT_TRUE(WriteFile(peer.get(), answer.data(), DWORD(answer.size()), &n, nullptr));
        while (!HasOverlappedIoCompleted(&read))
            Sleep(1);
        ASSERT_TRUE(GetOverlappedResult(file, &read, &n, FALSE));
        EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + n), answer);
        // The read has ended, and the write with it only if it took its end
        // from the file handle.
        EXPECT_EQ(writing.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);

        std::vector<uint8_t> received(64);
        ASSERT_TRUE(ReadFile(peer.get(), received.data(), DWORD(received.size()), &n, nullptr));
        received.resize(n);
        EXPECT_EQ(received, request);
        EXPECT_EQ(writing.get(), int(request.size()));
    }
}

TEST(RawDevice, APathNamingNoDeviceFailsInSetupDiOpenDeviceInfo)
{
    try {
        HID::RawDevice device("USB\\VID_FFFF&PID_FFFF\\TAVLO-NO-SUCH-DEVICE");
        FAIL() << "opened";
    }
    catch (const std::system_error &e) {
        EXPECT_EQ(&e.code().category(), &windows::category());
        EXPECT_NE(e.code().value(), 0);
        EXPECT_EQ(std::string(e.what()).rfind("SetupDiOpenDeviceInfo: ", 0), 0u) << e.what();
    }
}

TEST(CodePages, ConvertThroughThePlatform)
{
    using TavloNative::HostString;
    using TavloNative::Util::sstos;
    using TavloNative::Util::stoss;
    EXPECT_EQ(stoss("\xE9t\xE9", 1252), HostString(u"\u00E9t\u00E9"));
    EXPECT_EQ(sstos(HostString(u"\u00E9t\u00E9"), 1252), "\xE9t\xE9");
    EXPECT_EQ(stoss("\xC3\xA9\xE2\x82\xAC", 65001), HostString(u"\u00E9\u20AC"));
    EXPECT_EQ(sstos(HostString(u"\u00E9\u20AC"), 65001), "\xC3\xA9\xE2\x82\xAC");
}

TEST(Launcher, StartsAProcessWhoseExitCodeCanBeRead)
{
    using namespace TavloNative;
    auto info = std::make_shared<ProcessInfo>();
    auto startup = std::make_shared<StartupInfo>();
    uint32_t result = NativeWrapper::Win32CreateProcess(HostString(), HostString(u"cmd.exe /c exit 3"),
                                                        false, 0, HostString(), startup, info);
    ASSERT_EQ(result, 0u);
    ASSERT_TRUE(info->hProcess.HasValue());
    EXPECT_NE(info->dwProcessId, 0u);
    HANDLE process = static_cast<HANDLE>(info->hProcess.ToPointer());
    ASSERT_EQ(WaitForSingleObject(process, 60000), WAIT_OBJECT_0);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeProcess(process, &code));
    EXPECT_EQ(code, 3u);
    info->Dispose();
}

TEST(Launcher, AMissingProgramGivesThePlatformError)
{
    using namespace TavloNative;
    auto info = std::make_shared<ProcessInfo>();
    uint32_t result = NativeWrapper::Win32CreateProcess(
        HostString(u"C:\\no\\such\\program.exe"), HostString(u"program.exe"), false, 0, HostString(),
        std::make_shared<StartupInfo>(), info);
    EXPECT_EQ(result, uint32_t(ERROR_PATH_NOT_FOUND)) << result;
    EXPECT_FALSE(info->hProcess.HasValue());
}

TEST(HostFacing, EnumeratesAndReadsTheVirtualDevicesOfAScenario)
{
    using namespace TavloNative;
    sim::Scenario::loadFile(TAVLO_WINE_SCENARIO);
    auto devices = HIDPPWrapper::EnumrateDevices(true);
    ASSERT_TRUE(devices);
    // Two on each receiver (the older device of the first is left out),
    // two headsets.
    ASSERT_EQ(devices->Count(), 6u);
    EXPECT_EQ((*devices)[0]->Path.ToUtf8(), "sim:desk-receiver");
    EXPECT_EQ((*devices)[0]->Index, 1);
    EXPECT_EQ((*devices)[0]->Name.ToUtf8(), "Fjell Mouse M42");
    EXPECT_EQ((*devices)[3]->Path.ToUtf8(), "sim:nordlys-receiver");
    EXPECT_EQ((*devices)[3]->Index, 4);
    EXPECT_EQ((*devices)[4]->Name.ToUtf8(), "Aurora H9");
    EXPECT_EQ((*devices)[5]->BatteryInfo->Level, 69);

    auto battery = std::make_shared<BatteryInfo>();
    EXPECT_TRUE(HIDPPWrapper::GetBatteryInfo(HostString(u"sim:desk-receiver"), 1, battery));
    EXPECT_FALSE(HIDPPWrapper::GetBatteryInfo(HostString(u"USB\\VID_FFFF&PID_FFFF\\NONE"), 1, battery));
}

// Device text is UTF-8 on the wire and device paths are UTF-8 in the HID
// layer: they reach the host as such whatever the ANSI code page (Wine's is
// 1252 here, where "Café" in UTF-8 would read "CafÃ©").
TEST(HostFacing, DeviceTextIsUtf8WhateverTheAnsiCodePage)
{
    using namespace TavloNative;
    std::cout << "ANSI code page " << GetACP() << std::endl;
    sim::Scenario::loadText(u8R"({ "devices": [ { "kind": "hidpp20", "name": "café-headset",
        "deviceName": "Café H9", "deviceType": "headset",
        "firmware": [ { "type": "firmware", "prefix": "CAF", "number": 1, "revision": 0, "build": 1 } ],
        "deviceProperties": { "name": "Café H9", "values": { "5": "Crème", "6": "Ünï" } },
        "features": [ { "id": "0x0003", "index": 1 }, { "id": "0x0005", "index": 2 },
                      { "id": "0x1e00", "index": 3, "hidden": true },
                      { "id": "0x1806", "index": 4, "hidden": true } ] } ] })",
                            "utf8-scenario");
    const HostString path(u"sim:caf\u00E9-headset");
    const auto devices = HIDPPWrapper::EnumrateDevices(false);
    std::shared_ptr<DeviceInfo> found;
    for (const auto &device : *devices)
        if (device->Path == path)
            found = device;
    ASSERT_TRUE(found) << "no device at sim:café-headset";
    EXPECT_EQ(found->Name, HostString(u"Caf\u00E9 H9"));

    auto properties = std::make_shared<DevicePropertyInfo>();
    ASSERT_TRUE(HIDPPWrapper::GetDeviceProperty(path, 0xFF, properties));
    EXPECT_EQ(properties->ModelName1, HostString(u"Cr\u00E8me"));
    EXPECT_EQ(properties->ModelName2, HostString(u"\u00DCn\u00EF"));

    // Written as UTF-8, read back the same.
    auto update = std::make_shared<DevicePropertyInfo>();
    update->DeviceName = HostString(u"\u00C5ngstr\u00F6m");
    update->ModelName1 = HostString(u"Gr\u00FCn \u20AC");
    ASSERT_TRUE(HIDPPWrapper::UpdateDeviceProperty(path, 0xFF, update));
    ASSERT_TRUE(HIDPPWrapper::GetDeviceProperty(path, 0xFF, properties));
    EXPECT_EQ(properties->ModelName1, HostString(u"Gr\u00FCn \u20AC"));
}

} // namespace

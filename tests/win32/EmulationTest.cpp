// The emulation's own behaviour where the backend relies on it: it must show
// the faults a real system would, not smooth them over.
#include "Win32Fixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

class Emulation : public Win32Test
{
protected:
    void SetUp() override
    {
        Win32Test::SetUp();
        DEVINST node = emu().addNode(u"USB\\A");
        emu().addInterface(node, spec(u"\\\\?\\hid#a", u"HID\\A"));
        file = CreateFileW(u"\\\\?\\hid#a", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        manual = CreateEventW(nullptr, TRUE, TRUE, nullptr);
        automatic = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
    }
    void TearDown() override
    {
        for (HANDLE handle : {automatic, manual, file})
            if (handle && handle != INVALID_HANDLE_VALUE)
                CloseHandle(handle);
        Win32Test::TearDown();
    }

    // Starts a read that pends, on `manual`.
    void startRead()
    {
        overlapped = OVERLAPPED{};
        overlapped.hEvent = manual;
        DWORD count = 0;
        ASSERT_FALSE(ReadFile(file, buffer, sizeof(buffer), &count, &overlapped));
        ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
    }

    HANDLE file = INVALID_HANDLE_VALUE, manual = nullptr, automatic = nullptr;
    OVERLAPPED overlapped = {};
    uint8_t buffer[64] = {};
};

// Tests that cross threads (the ThreadSanitizer leg runs every *Threads suite).
using EmulationThreads = Emulation;

TEST_F(Emulation, ACancelledReadEndsOnlyWhenWaitedFor)
{
    startRead();
    // ReadFile reset the signalled event.
    EXPECT_EQ(WaitForMultipleObjects(1, &manual, FALSE, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(CancelIoEx(file, &overlapped));
    DWORD count = 0;
    EXPECT_FALSE(GetOverlappedResult(file, &overlapped, &count, FALSE));
    EXPECT_EQ(GetLastError(), ERROR_IO_INCOMPLETE);
    EXPECT_FALSE(GetOverlappedResult(file, &overlapped, &count, TRUE));
    EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
    EXPECT_EQ(WaitForMultipleObjects(1, &manual, FALSE, 0), WAIT_OBJECT_0);
    // Nothing left to cancel.
    EXPECT_FALSE(CancelIoEx(file, &overlapped));
    EXPECT_EQ(GetLastError(), ERROR_NOT_FOUND);
}

TEST_F(EmulationThreads, ACancellationFromAnotherThreadEndsAWaitInProgress)
{
    startRead();
    std::thread canceller([&] {
        emu().waitUntilBlocked();
        CancelIoEx(file, &overlapped);
    });
    DWORD count = 0;
    EXPECT_FALSE(GetOverlappedResult(file, &overlapped, &count, TRUE));
    EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
    canceller.join();
}

TEST_F(Emulation, AReadLeftInFlightWhenItsFileClosesIsCounted)
{
    startRead();
    EXPECT_TRUE(CancelIoEx(file, &overlapped)); // requested, never waited for
    CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
    EXPECT_EQ(emu().abandonedReads(), 1);
    emu().reset(); // so that the fixture's check passes
    manual = automatic = nullptr;
}

// Windows signals a file handle at the end of every operation on it: a wait
// on the handle is sound only while nothing else is in flight there, and an
// event serves one operation at a time.
TEST_F(Emulation, AWaitThatAnotherOperationCouldEndIsCountedAndReturnsEarly)
{
    emu().setWritesPend(true);
    const uint8_t report[2] = {0x10, 0};
    auto startWrite = [&](OVERLAPPED &write, HANDLE event) {
        write = OVERLAPPED{};
        write.hEvent = event;
        DWORD count = 0;
        ASSERT_FALSE(WriteFile(file, report, sizeof(report), &count, &write));
        ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
    };
    OVERLAPPED write;
    DWORD count = 0;
    // Alone on the handle: waiting on the handle is sound.
    startWrite(write, nullptr);
    EXPECT_FALSE(GetOverlappedResult(file, &write, &count, FALSE));
    EXPECT_EQ(GetLastError(), ERROR_IO_INCOMPLETE);
    EXPECT_TRUE(GetOverlappedResult(file, &write, &count, TRUE));
    EXPECT_EQ(count, 2u);

    startRead();
    // On its own event the write ends whatever else is in flight.
    startWrite(write, automatic);
    EXPECT_TRUE(GetOverlappedResult(file, &write, &count, TRUE));
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(WaitForMultipleObjects(1, &automatic, FALSE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(emu().ambiguousWaits(), 0);

    // On the handle, the wait returns while the write is in flight.
    startWrite(write, nullptr);
    count = 7;
    EXPECT_TRUE(GetOverlappedResult(file, &write, &count, TRUE));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(emu().ambiguousWaits(), 1);
    // The pending read's event for a second operation.
    startWrite(write, manual);
    EXPECT_EQ(emu().ambiguousWaits(), 2);
    EXPECT_TRUE(GetOverlappedResult(file, &write, &count, TRUE));
    EXPECT_EQ(emu().writes(u"\\\\?\\hid#a").size(), 4u);

    EXPECT_TRUE(CancelIoEx(file, &overlapped));
    EXPECT_FALSE(GetOverlappedResult(file, &overlapped, &count, TRUE));
    emu().reset(); // so that the fixture's check passes
    manual = automatic = nullptr;
    file = INVALID_HANDLE_VALUE;
}

TEST_F(Emulation, ADeviceInformationSetIsNoKernelHandle)
{
    GUID guid = win32emu::hidGuid();
    HDEVINFO set = SetupDiGetClassDevsW(&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    EXPECT_FALSE(CloseHandle(set));
    EXPECT_EQ(emu().badReleases(), 1);
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
    emu().reset(); // so that the fixture's check passes
    file = INVALID_HANDLE_VALUE;
    manual = automatic = nullptr;
}

TEST_F(Emulation, WaitsReportTheLowestSignalledIndexAndConsumeOnlyAutoResetEvents)
{
    ASSERT_TRUE(SetEvent(automatic));
    HANDLE both[2] = {automatic, manual};
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
}

TEST_F(Emulation, WaitsRefuseWhatTheSystemRefuses)
{
    HANDLE twice[2] = {manual, manual};
    EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    std::vector<HANDLE> many(65, manual);
    EXPECT_EQ(WaitForMultipleObjects(65, many.data(), FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForMultipleObjects(0, many.data(), FALSE, 0), WAIT_FAILED);
}

TEST_F(Emulation, OverlappedHandlesNeedAnOverlappedForEveryTransfer)
{
    DWORD count = 0;
    const uint8_t report[2] = {0x10, 0};
    EXPECT_FALSE(ReadFile(file, buffer, sizeof(buffer), &count, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(WriteFile(file, report, sizeof(report), &count, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(emu().writes(u"\\\\?\\hid#a").empty());
}

} // namespace

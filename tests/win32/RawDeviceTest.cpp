/*
 * Runs RawDevice against the emulated Win32 API and checks both its results and the system calls
 * it made. A test registers a device with its HID collections in the emulation, opens it by
 * instance path, then writes, reads, interrupts, copies, moves or destroys it. The emulation is
 * the shared state: it queues input, keeps the writes per collection path and records calls, which
 * add up over a whole test, so later counts include earlier steps. Faults and wait hooks have to
 * be set before the call they are meant to hit. Threaded tests use waitUntilBlocked() to act only
 * once a read is waiting.
 */
#include "Win32Fixture.h"
#include "hid/RawDevice.h"
#include "hid/windows/PreparsedDataReader.h"
#include "misc/Log.h"
#include "misc/windows/ErrorCategory.h"
#include "support/Descriptors.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <system_error>
#include <thread>

namespace {

using HID::RawDevice;
using HID::ReportID;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Bytes = std::vector<uint8_t>;

// The same instance path twice: the emulation takes UTF-16, RawDevice a narrow string. Change both
// together, or the device opened is no longer the one registered.
const std::u16string Receiver = u"USB\\VID_1209&PID_5201&MI_02\\7&2A1F&0&0002";
const std::string ReceiverPath = "USB\\VID_1209&PID_5201&MI_02\\7&2A1F&0&0002";

// Byte 0 is the report ID and decides the collection a write goes to: 0x10 is declared by the
// first receiverHIDPP() collection, 0x11 of longReport() by the second.
const Bytes Short = {0x10, 0xFF, 0x81, 0x00, 0x00, 0x00, 0x00};
// A 20-byte report whose byte 2 carries the tag, so that a test can tell which of several long
// reports arrived.
Bytes longReport(uint8_t tag)
{
    Bytes r(20, 0);
    r[0] = 0x11;
    r[1] = 0xFF;
    r[2] = tag;
    return r;
}

// Keeps the order of the log. rfind with start position 0 can match only at the very beginning of
// a line, so a prefix found further in does not count.
std::vector<std::string> linesStartingWith(const LogCapture &log, const std::string &prefix)
{
    std::vector<std::string> out;
    for (const auto &line : log.lines())
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line);
    return out;
}

class Win32RawDevice : public Win32Test
{
protected:
    // The receiver's two HID++ collections.
    std::vector<std::u16string> addReceiver() { return addDevice(Receiver, descriptors::receiverHIDPP()); }

    // Runs f and requires a std::system_error whose text is the given one followed by the system's
    // message for the code. The category is compared by address, since error categories are
    // identified by object. Any other exception type leaves this helper and fails the test; no
    // exception is recorded as a failure and the test goes on.
    template <typename F> void expectSystemError(F &&f, const std::string &text, DWORD code)
    {
        try {
            f();
            ADD_FAILURE() << "no exception, expected " << text;
        }
        catch (const std::system_error &e) {
            EXPECT_EQ(std::string(e.what()), text + ": " + windows::category().message(int(code)));
            EXPECT_EQ(e.code().value(), int(code));
            EXPECT_EQ(&e.code().category(), &windows::category());
        }
    }
};

// Tests that cross threads (the ThreadSanitizer leg runs every *Threads suite).
using Win32RawDeviceThreads = Win32RawDevice;

TEST_F(Win32RawDevice, OpensEveryCollectionOfTheNamedDeviceAndNothingElse)
{
    LogCapture log;
    Log::init("debug:hid");
    auto paths = addDevice(Receiver, descriptors::receiver());
    // A second device is present with its own ids: if its collection were opened too, there would
    // be five descriptors and five opens below instead of four.
    addDevice(u"USB\\VID_1209&PID_5203\\5&1", {descriptors::mouse(2)}, 0x1209, 0x5203);

    RawDevice device(ReceiverPath);
    EXPECT_EQ(device.vendorID(), 0x1209);
    EXPECT_EQ(device.productID(), 0x5201);
    EXPECT_EQ(device.name(), "Fjell USB Receiver");
    const auto &desc = device.reportDescriptor();
    // Fatal on purpose: the lines below index up to desc[3].
    ASSERT_EQ(desc.size(), 4u);
    EXPECT_EQ(desc[0].usage, HID::Usage(0x0001, 0x0006));
    EXPECT_EQ(desc[1].usage, HID::Usage(0x0001, 0x0002));
    EXPECT_EQ(desc[2], descriptors::hidppShort());
    EXPECT_EQ(desc[3], descriptors::hidppLong());
    EXPECT_THAT(log.lines(),
                ElementsAre("[debug:hid] Opened device \"Fjell USB Receiver\" (1209:5201)"));

    auto opens = emu().calls("CreateFileW");
    ASSERT_EQ(opens.size(), 4u);
    // c0000000 is GENERIC_READ | GENERIC_WRITE, the first 3 is shared read and write, the second 3
    // OPEN_EXISTING, and 40000000 FILE_FLAG_OVERLAPPED, without which reads could not pend on
    // several collections at once.
    EXPECT_EQ(opens[0], "CreateFileW(\\\\?\\hid#USB\\VID_1209&PID_5201&MI_02\\7&2A1F&0&0002&col01#{4d1e55b2}, "
                        "c0000000, 3, null, 3, 40000000, null)");
    // A signalled manual-reset event per collection, then the interruption
    // event and the write event.
    EXPECT_THAT(emu().calls("CreateEventW"),
                ElementsAre("CreateEventW(1, 1)", "CreateEventW(1, 1)", "CreateEventW(1, 1)",
                            "CreateEventW(1, 1)", "CreateEventW(0, 0)", "CreateEventW(1, 0)"));
    // One call for four collections: the name is read from a single collection, not from each.
    EXPECT_THAT(emu().calls("HidD_GetManufacturerString"), ElementsAre("HidD_GetManufacturerString(256)"));
    EXPECT_EQ(emu().calls("HidD_GetPreparsedData").size(), 4u);
    // The descriptors are built during the open, so no preparsed data may be held once the
    // constructor has returned.
    EXPECT_EQ(emu().livePreparsed(), 0u);
}

// The enumerator of the node above the HID interfaces names the bus.
TEST_F(Win32RawDevice, BusFromTheEnumeratorOfThePath)
{
    struct Case
    {
        std::u16string id;
        HID::Bus bus;
    };
    // Two different Bluetooth enumerators map to the same bus, and an enumerator that is neither
    // USB nor Bluetooth gives Unknown instead of an error.
    const Case cases[] = {
        {u"USB\\VID_1209&PID_5203\\5&1", HID::Bus::USB},
        {u"BTHLEDEVICE\\{00001812-0000-1000-8000-00805F9B34FB}_DEV_VID&021209_PID&5204\\8&1", HID::Bus::Bluetooth},
        {u"BTHENUM\\{00001124-0000-1000-8000-00805F9B34FB}_VID&00021209_PID&5205\\9&1", HID::Bus::Bluetooth},
        {u"ACPI\\PNP0C50\\1", HID::Bus::Unknown},
    };
    for (const Case &c : cases) {
        // Devices of earlier cases stay registered, so each open also has to pick the right one
        // among them.
        addDevice(c.id, {descriptors::mouse(2)});
        // Copying unit by unit is a valid conversion only because these paths are plain ASCII.
        const std::string path(c.id.begin(), c.id.end());
        SCOPED_TRACE(path);
        EXPECT_EQ(RawDevice(path).bus(), c.bus);
    }
}

// The ids and strings must come from the first collection that opens, not from the first one
// listed. Each collection gets its own ids to show which was used: indexes 0 and 1 are refused, so
// index 2 supplies 0x1000 + 2, 0x2000 + 2 and "Third".
TEST_F(Win32RawDevice, SkipsCollectionsThatCannotBeOpened)
{
    LogCapture log;
    Log::init("debug");
    DEVINST node = emu().addNode(Receiver);
    const HID::ReportCollection collections[4] = {descriptors::keyboard(1), descriptors::mouse(2),
                                                  descriptors::hidppShort(), descriptors::hidppLong()};
    for (int i = 0; i < 4; ++i) {
        auto s = spec(collectionPath(Receiver, i + 1), u"HID\\COL" + std::u16string(1, char16_t(u'1' + i)),
                      HID::PreparsedDataBuilder().build(collections[i]));
        s.openError = i < 2 ? ERROR_ACCESS_DENIED : 0;
        s.vendorID = uint16_t(0x1000 + i);
        s.productID = uint16_t(0x2000 + i);
        s.product = i == 2 ? u"Third" : u"Other";
        emu().addInterface(node, s);
    }

    RawDevice device(ReceiverPath);
    // Log::init("debug") may let other debug lines through, so only the failures are compared, one
    // per refused collection and in collection order.
    EXPECT_THAT(linesStartingWith(log, "[debug] Failed"),
                ElementsAre("[debug] Failed to open device \\\\?\\hid#USB\\VID_1209&PID_5201&MI_02\\7&2A1F&0&0002"
                            "&col01#{4d1e55b2}: Access is denied.",
                            "[debug] Failed to open device \\\\?\\hid#USB\\VID_1209&PID_5201&MI_02\\7&2A1F&0&0002"
                            "&col02#{4d1e55b2}: Access is denied."));
    EXPECT_EQ(device.reportDescriptor(), descriptors::receiverHIDPP());
    EXPECT_EQ(device.vendorID(), 0x1002);
    EXPECT_EQ(device.productID(), 0x2002);
    EXPECT_EQ(device.name(), "Fjell Third");
}

// The device strings are UTF-16 on Windows; the name is their UTF-8, whatever
// the characters (nothing goes through the ANSI code page).
TEST_F(Win32RawDevice, DeviceStringsBecomeUtf8)
{
    DEVINST node = emu().addNode(Receiver);
    auto s = spec(collectionPath(Receiver, 1), u"HID\\COL1",
                  HID::PreparsedDataBuilder().build(descriptors::hidppShort()));
    s.manufacturer = u"Kr\u00E6ft";
    // Covers the UTF-8 lengths beyond ASCII: U+00E9 takes two bytes, and U+1F5B1, a surrogate pair
    // in UTF-16, takes four. Converting each half of the pair alone would give wrong bytes.
    s.product = u"Caf\u00E9 \u03A9 \U0001F5B1";
    emu().addInterface(node, s);

    RawDevice device(ReceiverPath);
    // The literal is split after \xA6 because a hex escape takes as many hex digits as follow, and
    // the f of "ft" is one.
    EXPECT_EQ(device.name(), "Kr\xC3\xA6" "ft Caf\xC3\xA9 \xCE\xA9 \xF0\x9F\x96\xB1");
}

// A device none of whose collections open is still constructed, without error. It has no
// descriptor, ids or name, a write finds no collection for its report ID and throws, and a read
// can only time out or be interrupted.
TEST_F(Win32RawDevice, ADeviceWithoutOpenableCollectionsIsEmpty)
{
    auto closed = spec(collectionPath(Receiver, 1), u"HID\\COL1");
    closed.openError = ERROR_ACCESS_DENIED;
    emu().addInterface(emu().addNode(Receiver), closed);

    RawDevice device(ReceiverPath);
    EXPECT_THAT(device.reportDescriptor(), IsEmpty());
    EXPECT_EQ(device.vendorID(), 0);
    EXPECT_EQ(device.name(), "");
    EXPECT_THROW(device.writeReport(Short), std::runtime_error);
    Bytes buffer(64);
    EXPECT_EQ(device.readReport(buffer, 0), 0);
    // The single handle is the interruption event, which is waited on even when there are no
    // collections.
    EXPECT_THAT(emu().calls("WaitForMultipleObjects"), ElementsAre("WaitForMultipleObjects(1, any, 0)"));
}

TEST_F(Win32RawDevice, SkipsInterfacesOfOtherParentsAndVanishedNodes)
{
    DEVINST node = emu().addNode(Receiver);
    DEVINST gone = emu().addInterface(node, {collectionPath(Receiver, 1), u"HID\\COL1", 1, 1, u"A", u"B",
                                             HID::PreparsedDataBuilder().build(descriptors::mouse(2))});
    emu().addInterface(node, {collectionPath(Receiver, 2), u"HID\\COL2", 1, 1, u"A", u"B",
                              HID::PreparsedDataBuilder().build(descriptors::hidppShort())});
    // The node vanishes after its interface was registered. The open must pass over it and still
    // reach the second collection.
    emu().vanishNode(gone);
    RawDevice device(ReceiverPath);
    EXPECT_EQ(device.reportDescriptor(), HID::ReportDescriptor{descriptors::hidppShort()});
}

TEST_F(Win32RawDevice, APathNamingNoDeviceFailsInSetupDiOpenDeviceInfo)
{
    addReceiver();
    expectSystemError([] { RawDevice device("USB\\VID_FFFF&PID_0000\\1"); }, "SetupDiOpenDeviceInfo",
                      ERROR_NO_SUCH_DEVINST);
    EXPECT_THAT(emu().calls("SetupDiOpenDeviceInfoW"),
                ElementsAre("SetupDiOpenDeviceInfoW(USB\\VID_FFFF&PID_0000\\1, null, 0)"));
    // The byte 0xFF never occurs in valid UTF-8, so this path cannot be converted to UTF-16 and
    // the error is a range_error, not a system_error.
    EXPECT_THROW(RawDevice("USB\\\xff"), std::range_error);
}

TEST_F(Win32RawDevice, WritesGoToTheCollectionThatDeclaresTheReportId)
{
    auto collections = descriptors::receiverHIDPP();
    // An id declared only as an input report still routes to its collection.
    collections[1].reports[ReportID(ReportID::Type::Input, 0x20)] = {descriptors::dataArray(3, {0xFF00, 2})};
    // Both blobs end with unused entries: read as fields they would clash on id 0.
    auto paths = addDevice(Receiver, collections);

    RawDevice device(ReceiverPath);
    EXPECT_EQ(device.writeReport(Short), 7);
    EXPECT_EQ(device.writeReport(longReport(1)), 20);
    EXPECT_EQ(device.writeReport({0x20, 1, 2, 3}), 4);
    EXPECT_THAT(emu().writes(paths[0]), ElementsAre(Short));
    EXPECT_THAT(emu().writes(paths[1]), ElementsAre(longReport(1), Bytes{0x20, 1, 2, 3}));
    EXPECT_THROW(device.writeReport({0x30, 0}), std::runtime_error);
    // Immediate completion: no wait for the result.
    EXPECT_THAT(emu().calls("GetOverlappedResult"), IsEmpty());
    // Three calls for four attempts: the report with the undeclared ID 0x30 was refused before it
    // reached WriteFile.
    EXPECT_THAT(emu().calls("WriteFile"),
                ElementsAre("WriteFile(7, event)", "WriteFile(20, event)", "WriteFile(4, event)"));
}

// With pending writes WriteFile returns FALSE and ERROR_IO_PENDING, which is no failure: the byte
// count then comes from a blocking GetOverlappedResult. Any other error is thrown under the name
// of the call that failed.
TEST_F(Win32RawDevice, PendingWritesAreWaitedFor)
{
    auto paths = addReceiver();
    emu().setWritesPend(true);
    RawDevice device(ReceiverPath);
    EXPECT_EQ(device.writeReport(Short), 7);
    EXPECT_THAT(emu().calls("GetOverlappedResult"), ElementsAre("GetOverlappedResult(wait)"));

    emu().failCall("WriteFile", ERROR_DEVICE_NOT_CONNECTED);
    expectSystemError([&] { device.writeReport(Short); }, "WriteFile", ERROR_DEVICE_NOT_CONNECTED);
    // The WriteFile fault above was used up by one call, so this write gets as far as the wait for
    // its result.
    emu().failCall("GetOverlappedResult", ERROR_GEN_FAILURE);
    expectSystemError([&] { device.writeReport(Short); }, "GetOverlappedResult", ERROR_GEN_FAILURE);
}

// Another thread's read pends on the collection meanwhile: a wait on the file
// handle could end with that read, so the write is waited for on its event.
TEST_F(Win32RawDeviceThreads, AWriteWhileAReadPendsOnTheSameCollectionEndsOnItsOwnEvent)
{
    auto paths = addReceiver();
    RawDevice device(ReceiverPath);
    Bytes received(64);
    std::thread reader([&] { EXPECT_EQ(device.readReport(received, -1), 20); });
    // By the time the reader blocks in its wait, it has a read pending on both collections.
    // Without this line the writes could run first and the test would not cover the overlap.
    emu().waitUntilBlocked();
    emu().setWritesPend(true);
    EXPECT_EQ(device.writeReport(Short), 7);
    EXPECT_EQ(device.writeReport(longReport(7)), 20);
    EXPECT_THAT(emu().calls("WriteFile"), ElementsAre("WriteFile(7, event)", "WriteFile(20, event)"));
    // The emulation counts a wait on a file handle while something else is in flight there, and an
    // event shared by two operations. Zero means that each write had an event to itself.
    EXPECT_EQ(emu().ambiguousWaits(), 0);
    // The read still pends, and takes the answer.
    emu().deliverInput(paths[1], longReport(8));
    // Has to come before received is compared: until then the other thread may still be writing to
    // it.
    reader.join();
    EXPECT_EQ(received, longReport(8));
    EXPECT_THAT(emu().writes(paths[0]), ElementsAre(Short));
    EXPECT_THAT(emu().writes(paths[1]), ElementsAre(longReport(7)));
}

// Writers on several threads take turns with the one write event.
TEST_F(Win32RawDeviceThreads, WritesFromSeveralThreadsAtOnceEachEndOnce)
{
    auto paths = addReceiver();
    emu().setWritesPend(true);
    RawDevice device(ReceiverPath);
    constexpr int PerThread = 100;
    std::vector<std::thread> writers;
    for (uint8_t tag = 0; tag < 3; ++tag)
        writers.emplace_back([&device, tag] {
            for (int i = 0; i < PerThread; ++i)
                EXPECT_EQ(device.writeReport(longReport(tag)), 20);
        });
    for (auto &writer : writers)
        writer.join();
    EXPECT_EQ(emu().writes(paths[1]).size(), 3u * PerThread);
    // All the writes share one event, so two of them in flight together would be counted here.
    EXPECT_EQ(emu().ambiguousWaits(), 0);
}

TEST_F(Win32RawDevice, TheSameReportIdOnTwoCollectionsRefusesTheDevice)
{
    // The clash ends the open as the second collection is added: the third
    // is never opened, so its failure cannot take the clash's place.
    addDevice(Receiver, {descriptors::hidppShort(), descriptors::hidppCollection(0xFF00, 2, 0x10, 19),
                         descriptors::hidppLong()});
    // Armed for the third collection's blob, which must never be asked for.
    emu().failCall("HidD_GetPreparsedData", ERROR_GEN_FAILURE, 3);
    try {
        RawDevice device(ReceiverPath);
        FAIL();
    }
    catch (const std::runtime_error &e) {
        // std::system_error is a std::runtime_error as well, so the armed fault would also be
        // caught here; only the text tells the two apart.
        EXPECT_STREQ(e.what(), "Same Report ID on different handle.");
    }
    EXPECT_EQ(emu().calls("CreateFileW").size(), 2u);
}

// Reads are started in collection order, and one that completes at once ends the call. No wait
// follows, and only the reads already started have to be cancelled.
TEST_F(Win32RawDevice, AReportAlreadyQueuedIsReturnedWithoutWaiting)
{
    auto paths = addReceiver();
    RawDevice device(ReceiverPath);
    emu().deliverInput(paths[0], Short);
    Bytes buffer(64);
    EXPECT_EQ(device.readReport(buffer, 1000), 7);
    EXPECT_EQ(buffer, Short);
    // The first collection's read completed: the second was never started.
    EXPECT_THAT(emu().calls("ReadFile"), ElementsAre("ReadFile(64)"));
    EXPECT_THAT(emu().calls("WaitForMultipleObjects"), IsEmpty());
    EXPECT_THAT(emu().calls("CancelIoEx"), IsEmpty());

    // Queued on the second: the first read pends and is cancelled afterwards.
    emu().deliverInput(paths[1], longReport(2));
    // readReport shrank the buffer to the 7 bytes received, and the buffer's size is what it
    // offers to ReadFile. It has to grow again, or the 20-byte report would not fit.
    buffer.assign(64, 0);
    EXPECT_EQ(device.readReport(buffer, 1000), 20);
    EXPECT_EQ(buffer, longReport(2));
    // One from the first call and two from the second, as the record covers the whole test.
    EXPECT_EQ(emu().calls("ReadFile").size(), 3u);
    EXPECT_THAT(emu().calls("CancelIoEx"), ElementsAre("CancelIoEx()"));
}

TEST_F(Win32RawDevice, AReportArrivingDuringTheWaitIsCollected)
{
    auto paths = addReceiver();
    RawDevice device(ReceiverPath);
    // The hook runs at the wait, after both reads were started and found nothing, so the report
    // can only be picked up through the wait.
    emu().onWait([&] { emu().deliverInput(paths[1], longReport(3)); });
    Bytes buffer(64);
    EXPECT_EQ(device.readReport(buffer, 500), 20);
    EXPECT_EQ(buffer.size(), 20u);
    EXPECT_EQ(buffer, longReport(3));
    // Three handles: the interruption event, then one event per collection.
    EXPECT_THAT(emu().calls("WaitForMultipleObjects"), ElementsAre("WaitForMultipleObjects(3, any, 500)"));
    // The signalled read is collected without blocking, as it has already ended. The blocking call
    // is for the other read: a cancelled read may still use its buffer and OVERLAPPED until it has
    // ended.
    EXPECT_THAT(emu().calls("GetOverlappedResult"),
                ElementsAre("GetOverlappedResult(nowait)", "GetOverlappedResult(wait)"));
}

TEST_F(Win32RawDevice, AmongReportsAtTheSameMomentTheFirstCollectionWins)
{
    LogCapture log;
    auto paths = addReceiver();
    RawDevice device(ReceiverPath);
    // Delivered in reverse order on purpose: the winner is chosen by its position among the waited
    // handles, not by arrival time.
    emu().onWait([&] {
        emu().deliverInput(paths[1], longReport(4));
        emu().deliverInput(paths[0], Short);
    });
    Bytes buffer(64);
    EXPECT_EQ(device.readReport(buffer, 500), 7);
    EXPECT_EQ(buffer, Short);
    // The second collection's read had completed too: too late to cancel, so
    // its report is kept for the next read, not lost, and nothing failed.
    EXPECT_THAT(log.lines(), IsEmpty());
    // Left in place, the hook could deliver new reports during the reads below and hide the loss
    // of the kept one.
    emu().onWait(nullptr);
    buffer.assign(64, 0);
    EXPECT_EQ(device.readReport(buffer, 0), 20);
    EXPECT_EQ(buffer, longReport(4));
    buffer.assign(64, 0);
    // The kept report is handed out once; nothing is left after it.
    EXPECT_EQ(device.readReport(buffer, 0), 0);
}

TEST_F(Win32RawDevice, ThePreparsedDataOfEveryOpenableCollectionCanBeRead)
{
    auto collections = descriptors::receiver();
    addDevice(Receiver, collections);
    // Returns the raw blobs in collection order, so blobs[2] has to equal byte for byte what was
    // built from the third collection.
    auto blobs = HID::readPreparsedData(ReceiverPath);
    ASSERT_EQ(blobs.size(), 4u);
    EXPECT_EQ(blobs[2], HID::PreparsedDataBuilder().build(collections[2]));
    expectSystemError([] { HID::readPreparsedData("USB\\NONE"); }, "SetupDiOpenDeviceInfo",
                      ERROR_NO_SUCH_DEVINST);
}

TEST_F(Win32RawDevice, TheInterruptionBeatsReportsThatKeepArriving)
{
    LogCapture log;
    auto paths = addReceiver();
    RawDevice device(ReceiverPath);
    emu().onWait([&] {
        emu().deliverInput(paths[0], Short);
        emu().deliverInput(paths[1], longReport(5));
    });
    // No read is running yet. The interruption event is auto-reset and stays signalled until a
    // wait consumes it, so the request is remembered; setting it a second time changes nothing.
    device.interruptRead();
    device.interruptRead(); // counts once
    Bytes buffer(64, 0xAA);
    // All three handles are signalled at this wait. The interruption event stands first and the
    // lowest index is reported, so steady input cannot starve an interruption.
    EXPECT_EQ(device.readReport(buffer, -1), 0);
    // A read that returns 0 leaves the caller's buffer as it was, in size and content, although
    // reports arrived during the call.
    EXPECT_EQ(buffer, Bytes(64, 0xAA));
    // Both reads had completed when they were cancelled; their reports are
    // kept, in collection order, for the reads after it.
    EXPECT_EQ(emu().calls("CancelIoEx").size(), 2u);
    EXPECT_THAT(log.lines(), IsEmpty());

    // The second interruption was consumed with the first: this read gets a report.
    emu().onWait(nullptr);
    EXPECT_EQ(device.readReport(buffer, -1), 7);
    buffer.assign(64, 0);
    EXPECT_EQ(device.readReport(buffer, -1), 20);
    EXPECT_EQ(buffer, longReport(5));
}

TEST_F(Win32RawDeviceThreads, ANegativeTimeoutWaitsWithoutLimit)
{
    auto paths = addReceiver();
    RawDevice device(ReceiverPath);
    Bytes buffer(64);
    // The report is sent only once the main thread blocks; sent earlier it would be queued, and
    // the read would return without any wait.
    std::thread sender([&] {
        emu().waitUntilBlocked();
        emu().deliverInput(paths[0], Short);
    });
    EXPECT_EQ(device.readReport(buffer, -1), 7);
    sender.join();
    EXPECT_THAT(emu().calls("WaitForMultipleObjects"), ElementsAre("WaitForMultipleObjects(3, any, INFINITE)"));

    // interruptRead() is called from another thread while readReport() is blocked on the same
    // device.
    std::thread interrupter([&] {
        emu().waitUntilBlocked();
        device.interruptRead();
    });
    buffer.assign(64, 0);
    EXPECT_EQ(device.readReport(buffer, -1), 0);
    interrupter.join();
}

TEST_F(Win32RawDevice, TimeLimitsGoToTheWait)
{
    addReceiver();
    RawDevice device(ReceiverPath);
    Bytes buffer(64);
    EXPECT_EQ(device.readReport(buffer, 0), 0);
    // The buffer needs no refill here, as a read that times out keeps its size.
    EXPECT_EQ(device.readReport(buffer, 250), 0);
    EXPECT_EQ(buffer.size(), 64u);
    EXPECT_THAT(emu().calls("WaitForMultipleObjects"),
                ElementsAre("WaitForMultipleObjects(3, any, 0)", "WaitForMultipleObjects(3, any, 250)"));
    // Two reads that time out, each with two pending reads to cancel.
    EXPECT_EQ(emu().calls("CancelIoEx").size(), 4u);
}

TEST_F(Win32RawDevice, ReadFailuresStillCancelEveryPendingRead)
{
    addReceiver();
    RawDevice device(ReceiverPath);
    Bytes buffer(64);

    emu().failCall("WaitForMultipleObjects", ERROR_INVALID_HANDLE);
    expectSystemError([&] { device.readReport(buffer, 100); }, "WaitForMultipleObject",
                      ERROR_INVALID_HANDLE);
    // The failed wait does not skip the cleanup: both pending reads are cancelled before the
    // exception leaves.
    EXPECT_EQ(emu().calls("CancelIoEx").size(), 2u);

    // The 2 counts from here, not from the start of the test, so it is the second collection's
    // read that fails. Only the first is pending then, which takes the total of cancellations from
    // 2 to 3.
    emu().failCall("ReadFile", ERROR_DEVICE_NOT_CONNECTED, 2);
    expectSystemError([&] { device.readReport(buffer, 100); }, "ReadFile", ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_EQ(emu().calls("CancelIoEx").size(), 3u);
}

// A wait answer that names no started read.
class UnexpectedWaitResults : public Win32RawDevice, public ::testing::WithParamInterface<DWORD>
{
};

// A result outside the waited range must end in an exception, not be used as an index into the
// collections, and the reads in flight still have to be cancelled.
TEST_P(UnexpectedWaitResults, FailTheReadAndCancelEveryPendingRead)
{
    addReceiver();
    RawDevice device(ReceiverPath);
    emu().forceWaitResult(GetParam());
    Bytes buffer(64);
    try {
        device.readReport(buffer, 100);
        ADD_FAILURE() << "no exception";
    }
    catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "Unexpected return value from WaitForMultipleObject");
    }
    EXPECT_EQ(emu().calls("CancelIoEx").size(), 2u);
    EXPECT_EQ(buffer.size(), 64u);
}

// With three handles the valid indexes are 0 to 2, so WAIT_OBJECT_0 + 3 is the first one past the
// end. Abandonment is reported for mutexes only, and none is waited on here.
INSTANTIATE_TEST_SUITE_P(Values, UnexpectedWaitResults,
                         ::testing::Values(WAIT_OBJECT_0 + 3, DWORD(0x80) /* WAIT_ABANDONED_0 */),
                         [](const auto &info) {
                             return info.param == 0x80 ? "Abandoned" : "PastTheLastRead";
                         });

TEST_F(Win32RawDevice, AWaitNamingAReadStillInFlightLeavesItCancelledAndWaitedFor)
{
    addReceiver();
    RawDevice device(ReceiverPath);
    // The first collection's event, though its read has not ended.
    emu().forceWaitResult(WAIT_OBJECT_0 + 1);
    Bytes buffer(64);
    expectSystemError([&] { device.readReport(buffer, 100); }, "GetOverlappedResult", ERROR_IO_INCOMPLETE);
    // The read named by the wait counts as pending like the other one, so both are cancelled.
    EXPECT_EQ(emu().calls("CancelIoEx").size(), 2u);
    EXPECT_EQ(emu().abandonedReads(), 0);
}

TEST_F(Win32RawDevice, ABufferShorterThanACollectionsInputReportsFailsTheRead)
{
    addReceiver();
    RawDevice device(ReceiverPath);
    Bytes buffer(7); // a short report fits, a long one does not
    expectSystemError([&] { device.readReport(buffer, 100); }, "ReadFile", ERROR_INVALID_USER_BUFFER);
    EXPECT_THAT(emu().calls("ReadFile"), ElementsAre("ReadFile(7)", "ReadFile(7)"));
    // The first collection accepted the 7 bytes and its read pends; the second read failed at its
    // start and leaves nothing to cancel.
    EXPECT_EQ(emu().calls("CancelIoEx").size(), 1u);
    EXPECT_EQ(buffer.size(), 7u);
}

TEST_F(Win32RawDevice, ACollectFailureIsReported)
{
    auto paths = addReceiver();
    RawDevice device(ReceiverPath);
    emu().onWait([&] { emu().deliverInput(paths[0], Short); });
    // Only the next call fails, which is the one collecting the arrived report. The error has to
    // reach the caller and not be lost while the other read is cancelled.
    emu().failCall("GetOverlappedResult", ERROR_DEVICE_NOT_CONNECTED);
    Bytes buffer(64);
    expectSystemError([&] { device.readReport(buffer, 100); }, "GetOverlappedResult",
                      ERROR_DEVICE_NOT_CONNECTED);
}

TEST_F(Win32RawDevice, InterruptFailureIsReported)
{
    addReceiver();
    RawDevice device(ReceiverPath);
    emu().failCall("SetEvent", ERROR_INVALID_HANDLE);
    expectSystemError([&] { device.interruptRead(); }, "SetEvent", ERROR_INVALID_HANDLE);
}

TEST_F(Win32RawDevice, CopiesReopenEveryCollection)
{
    auto paths = addReceiver();
    RawDevice device(ReceiverPath);
    RawDevice copy(device);
    // Each collection gets a new file handle with the access, sharing and overlapped flags of the
    // first open, so reads of the copy and of the original do not mix.
    EXPECT_THAT(emu().calls("ReOpenFile"),
                ElementsAre("ReOpenFile(c0000000, 3, 40000000)", "ReOpenFile(c0000000, 3, 40000000)"));
    EXPECT_EQ(copy.reportDescriptor(), device.reportDescriptor());
    EXPECT_EQ(copy.name(), device.name());
    copy.writeReport(longReport(6));
    EXPECT_THAT(emu().writes(paths[1]), ElementsAre(longReport(6)));

    // Each has its own interruption.
    copy.interruptRead();
    // One delivery reaches both open handles of the collection, each with its own queue, which is
    // why both reads below get the report.
    emu().deliverInput(paths[0], Short);
    Bytes buffer(64);
    EXPECT_EQ(device.readReport(buffer, 0), 7);
    buffer.assign(64, 0);
    EXPECT_EQ(copy.readReport(buffer, 0), 7); // already queued: no wait at all

    // The first collection is already reopened when the second fails, so the unfinished copy has a
    // handle to release.
    emu().failCall("ReOpenFile", ERROR_ACCESS_DENIED, 2);
    expectSystemError([&] { RawDevice again(device); }, "ReOpenFile", ERROR_ACCESS_DENIED);
}

// The handle count stays the same across the move, so nothing is duplicated or closed. The
// moved-from device is destroyed after the new one and must not close the same handles a second
// time.
TEST_F(Win32RawDevice, MovesTakeTheHandles)
{
    auto paths = addReceiver();
    RawDevice device(ReceiverPath);
    std::size_t handles = emu().liveHandles();
    RawDevice moved(std::move(device));
    EXPECT_EQ(emu().liveHandles(), handles);
    moved.writeReport(Short);
    EXPECT_THAT(emu().writes(paths[0]), ElementsAre(Short));
}

TEST_F(Win32RawDevice, ClosesTheDeviceEventsThenEachCollection)
{
    addReceiver();
    {
        // The inner scope destroys the device here, so that the closing calls are on record before
        // they are compared.
        RawDevice device(ReceiverPath);
    }
    // The open itself closes nothing; then the interruption and write events,
    // then event and file per collection.
    EXPECT_THAT(emu().calls("CloseHandle"),
                ElementsAre("CloseHandle(event)", "CloseHandle(event)", "CloseHandle(event)",
                            "CloseHandle(file)", "CloseHandle(event)", "CloseHandle(file)"));
}

// A call that fails during the open: the recorded function name, which of its calls fails, and the
// name the exception gives it, which has no W suffix.
struct OpenFault
{
    const char *function;
    int nth;
    const char *text;
};

// Found by GoogleTest through the argument's namespace; without it a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const OpenFault &f, std::ostream *out) { *out << f.function << " call " << f.nth; }

class OpenFaults : public Win32RawDevice, public ::testing::WithParamInterface<OpenFault>
{
};

// The body checks only the error. Whether everything was released shows in the fixture's own check
// at the end of the test, so the rule in the name depends on that check.
TEST_P(OpenFaults, CloseEverythingOpenedSoFar)
{
    addReceiver();
    emu().failCall(GetParam().function, ERROR_GEN_FAILURE, GetParam().nth);
    expectSystemError([] { RawDevice device(ReceiverPath); }, GetParam().text, ERROR_GEN_FAILURE);
}

// Later call numbers matter because resources are held by then: the second HidD_GetPreparsedData,
// for instance, fails with the first collection already open. The receiver has two collections, so
// events 1 and 2 belong to them.
INSTANTIATE_TEST_SUITE_P(
    Calls, OpenFaults,
    ::testing::Values(OpenFault{"SetupDiGetClassDevsW", 1, "SetupDiGetClassDevs"},
                      OpenFault{"CreateEventW", 1, "CreateEvent"},
                      OpenFault{"CreateEventW", 2, "CreateEvent"},
                      OpenFault{"CreateEventW", 3, "CreateEvent"}, // the interruption event
                      OpenFault{"CreateEventW", 4, "CreateEvent"}, // the write event
                      OpenFault{"HidD_GetAttributes", 1, "HidD_GetAttributes"},
                      OpenFault{"HidD_GetManufacturerString", 1, "HidD_GetManufacturerString"},
                      OpenFault{"HidD_GetProductString", 1, "HidD_GetProductString"},
                      OpenFault{"HidD_GetPreparsedData", 2, "HidD_GetPreparsedData"},
                      OpenFault{"DeviceIoControl", 1, "DeviceIoControl"},
                      OpenFault{"SetupDiEnumDeviceInterfaces", 2, "SetupDiEnumDeviceInterfaces"}),
    [](const auto &info) {
        // The call number is part of the name because CreateEventW appears four times and test
        // names have to be unique.
        return std::string(info.param.function) + "Call" + std::to_string(info.param.nth);
    });

TEST_F(Win32RawDevice, TheInterruptionEventIsMadeAfterTheDescriptorDump)
{
    LogCapture log;
    Log::init("debug:reportdesc");
    addReceiver();
    // The third event is the interruption event. The open fails there, yet the descriptor lines
    // must already be in the log.
    emu().failCall("CreateEventW", ERROR_GEN_FAILURE, 3);
    expectSystemError([] { RawDevice device(ReceiverPath); }, "CreateEvent", ERROR_GEN_FAILURE);
    EXPECT_FALSE(linesStartingWith(log, "[debug:reportdesc]").empty());
}

TEST_F(Win32RawDevice, APendingCollectionInformationRequestIsWaitedFor)
{
    addReceiver();
    emu().setControlsPend(true);
    RawDevice device(ReceiverPath);
    EXPECT_EQ(device.reportDescriptor(), descriptors::receiverHIDPP());
    // One information request per collection, each waited for before its answer is used.
    EXPECT_THAT(emu().calls("GetOverlappedResult"),
                ElementsAre("GetOverlappedResult(wait)", "GetOverlappedResult(wait)"));

    emu().failCall("GetOverlappedResult", ERROR_GEN_FAILURE);
    expectSystemError([] { RawDevice again(ReceiverPath); }, "GetOverlappedResult", ERROR_GEN_FAILURE);
}

TEST_F(Win32RawDevice, APreparsedBlobCutShortRefusesTheDevice)
{
    DEVINST node = emu().addNode(Receiver);
    auto blob = HID::PreparsedDataBuilder().build(descriptors::hidppLong());
    blob.resize(blob.size() - 40 - 16); // into the last entry
    emu().addInterface(node, {collectionPath(Receiver, 1), u"HID\\COL1", 1, 1, u"A", u"B", blob});
    // A blob that cannot be read in full fails the whole open, unlike a collection that refuses to
    // open, which is skipped.
    EXPECT_THROW(RawDevice device(ReceiverPath), std::runtime_error);
}

} // namespace

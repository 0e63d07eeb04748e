// RawDevice over virtual devices: identity, routing, reads, interruption,
// removal and the report and descriptor logs.

#include "hid/RawDevice.h"
#include "hid/virtual/VirtualBus.h"
#include "hid/virtual/VirtualDeviceModel.h"
#include "misc/Log.h"
#include "support/Descriptors.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// Records every write with the collection it was routed to.
struct RecordingModel : HID::VirtualDeviceModel
{
    // Guards writes while reports arrive; the tests read the vector without it once their own
    // writes have returned.
    std::mutex mutex;
    // In order of arrival: the device's collection index, then the whole report with its ID as
    // first byte.
    std::vector<std::pair<std::size_t, Bytes>> writes;

    void onReport(HID::VirtualDevice &, std::size_t collection, const Bytes &report) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        writes.emplace_back(collection, report);
    }
};

// Answers every write by queueing it back, as a device that echoes.
struct EchoModel : HID::VirtualDeviceModel
{
    // The echo is queued from inside the write call, so it is there to read with a zero timeout as
    // soon as writeReport() returns.
    void onReport(HID::VirtualDevice &device, std::size_t, const Bytes &report) override
    {
        device.queueInput(report);
    }
};

class RawDeviceTest : public testing::Test
{
protected:
    // Clears the shared bus, so the name "receiver" is free again for the next test.
    ~RawDeviceTest() override { HID::VirtualBus::instance().clear(); }

    // Adds the four-collection receiver with the fixture's model. openFails is matched to the
    // collections by index and may be shorter, which leaves the rest as they were; it must not be
    // longer than the list of collections, as the index is not checked.
    std::shared_ptr<HID::VirtualDevice> addReceiver(std::vector<bool> openFails = {})
    {
        auto info = descriptors::virtualDevice("receiver", descriptors::receiver());
        for (std::size_t i = 0; i < openFails.size(); ++i)
            info.collections[i].openFails = openFails[i];
        return HID::VirtualBus::instance().add(std::move(info), model);
    }

    // Shared with the device, so a test can look at what was written even after the device is
    // removed.
    std::shared_ptr<RecordingModel> model = std::make_shared<RecordingModel>();
};

// Turns a std::system_error into its code and returns 0 if f throws nothing, so a missing error
// fails the comparison with the expected code. Other exceptions pass through and fail the test.
int errorCode(const std::function<void()> &f)
{
    try {
        f();
    }
    catch (const std::system_error &e) {
        return e.code().value();
    }
    return 0;
}

// Gives the message of a std::runtime_error, or an empty string if f throws nothing. A
// std::system_error is a runtime_error too and would be returned here with its own text, which the
// exact comparisons then reject.
std::string runtimeError(const std::function<void()> &f)
{
    try {
        f();
    }
    catch (const std::runtime_error &e) {
        return e.what();
    }
    return "";
}

} // namespace

// Tests that cross threads (the ThreadSanitizer leg runs every *Threads suite).
using RawDeviceThreads = RawDeviceTest;

TEST_F(RawDeviceTest, TakesIdentityAndDescriptorFromTheDevice)
{
    addReceiver();
    HID::RawDevice raw("sim:receiver");
    EXPECT_EQ(raw.vendorID(), 0x1209);
    EXPECT_EQ(raw.productID(), 0x5201);
    EXPECT_EQ(raw.name(), "Fjell USB Receiver");
    // The descriptor holds one entry per opened collection, in the device's order, so with all
    // four open it equals the full one.
    EXPECT_EQ(raw.reportDescriptor(), descriptors::receiver());
}

TEST_F(RawDeviceTest, RoutesEachReportIdToTheCollectionDeclaringIt)
{
    addReceiver();
    HID::RawDevice raw("sim:receiver");
    // The return value counts the ID byte: one byte of ID and three of data make 4.
    EXPECT_EQ(raw.writeReport({0x11, 0xff, 0x81, 0x00}), 4);
    raw.writeReport({0x10, 0xff, 0x81, 0x00, 0x00, 0x00, 0x00});
    raw.writeReport({0x02, 0x00}); // declared only as an input report
    raw.writeReport({0x01, 0x07});
    // The recorded pairs follow the order of the writes, so IDs 0x11, 0x10, 0x02 and 0x01 show
    // collections 3, 2, 1 and 0.
    EXPECT_THAT(model->writes, ElementsAre(std::pair<std::size_t, Bytes>{3, {0x11, 0xff, 0x81, 0x00}},
                                           std::pair<std::size_t, Bytes>{2, {0x10, 0xff, 0x81, 0, 0, 0, 0}},
                                           std::pair<std::size_t, Bytes>{1, {0x02, 0x00}},
                                           std::pair<std::size_t, Bytes>{0, {0x01, 0x07}}));
}

TEST_F(RawDeviceTest, RejectsUndeclaredIdsAndEmptyReportsWithoutWriting)
{
    addReceiver();
    HID::RawDevice raw("sim:receiver");
    EXPECT_EQ(runtimeError([&] { raw.writeReport({0x20, 0x00}); }), "Report ID not found.");
    // An empty report has no ID byte to look up, and it ends in the same error as an unknown ID.
    EXPECT_EQ(runtimeError([&] { raw.writeReport({}); }), "Report ID not found.");
    EXPECT_TRUE(model->writes.empty());
}

TEST_F(RawDeviceTest, SkipsCollectionsThatCannotBeOpened)
{
    // The keyboard and the short HID++ collection refuse to open: the model
    // still sees the device's own collection index.
    addReceiver({true, false, true, false});
    LogCapture log;
    // Debug output is on except for the descriptor dump, which would otherwise add its lines to
    // the three expected below.
    Log::init("debug,-debug:reportdesc");
    HID::RawDevice raw("sim:receiver");
    // The identity line comes with the first collection that opens.
    EXPECT_THAT(log.lines(),
                ElementsAre("[debug] Failed to open device sim:receiver: collection 0 refuses to be opened",
                            "[debug:hid] Opened device \"Fjell USB Receiver\" (1209:5201)",
                            "[debug] Failed to open device sim:receiver: collection 2 refuses to be opened"));
    // Collections 1 and 3 are the ones that opened, so position 1 in this descriptor is the
    // device's collection 3.
    ASSERT_EQ(raw.reportDescriptor().size(), 2u);
    EXPECT_EQ(raw.reportDescriptor()[1], descriptors::hidppLong());
    // ID 0x10 is declared by collection 2, which did not open, so there is no route for it.
    EXPECT_EQ(runtimeError([&] { raw.writeReport({0x10, 0x00}); }), "Report ID not found.");
    raw.writeReport({0x11, 0x01});
    ASSERT_EQ(model->writes.size(), 1u);
    // The index is 3, as on the device, and not 1, the position among the opened collections.
    EXPECT_EQ(model->writes[0].first, 3u);
}

TEST_F(RawDeviceTest, ADeviceWithNoOpenCollectionIsEmptyButUsable)
{
    auto device = addReceiver({true, true, true, true});
    // The constructor succeeds even though all four collections refuse; identity and descriptor
    // keep their empty values.
    HID::RawDevice raw("sim:receiver");
    EXPECT_TRUE(raw.reportDescriptor().empty());
    EXPECT_EQ(raw.vendorID(), 0);
    EXPECT_EQ(raw.productID(), 0);
    EXPECT_EQ(raw.name(), "");
    EXPECT_EQ(runtimeError([&] { raw.writeReport({0x10, 0x00}); }), "Report ID not found.");
    device->queueInput({0x10, 0x01}); // on a collection that is not open
    Bytes buffer(64);
    EXPECT_EQ(raw.readReport(buffer, 0), 0);
    EXPECT_EQ(raw.readReport(buffer, 5), 0);
    // With no collection open, no report can end the unlimited read below; this earlier
    // interruption is what lets it return.
    raw.interruptRead();
    EXPECT_EQ(raw.readReport(buffer, -1), 0);
    EXPECT_EQ(buffer.size(), 64u);
}

TEST_F(RawDeviceTest, SameReportIdOnTwoCollectionsFailsTheConstructor)
{
    auto desc = descriptors::receiverHIDPP();
    // This second collection declares the short report ID that the receiver's HID++ set already
    // has, so a write with that ID would have two possible targets.
    desc.push_back(descriptors::hidppCollection(0xFF00, 0x0004, descriptors::ShortReportID, 63));
    HID::VirtualBus::instance().add(descriptors::virtualDevice("dup", desc), nullptr);
    EXPECT_EQ(runtimeError([] { HID::RawDevice raw("sim:dup"); }), "Same Report ID on different handle.");
}

TEST_F(RawDeviceTest, OpeningAnAbsentDeviceFails)
{
    // An absent device gives ENOENT; ENODEV is for one that was removed while open, as the removal
    // tests show.
    EXPECT_EQ(errorCode([] { HID::RawDevice raw("sim:nothing"); }), ENOENT);
    // A path that is not UTF-8 fails as the converter refuses it, whatever
    // the backend it would name.
    for (const char *path : {"sim:\xff", "/sys/devices/\xc3", "USB\\\xe2\x82"})
        EXPECT_THROW(HID::RawDevice{path}, std::range_error) << path;
}

TEST_F(RawDeviceTest, ReadResizesToTheReportAndKeepsTheBufferOnTimeout)
{
    auto device = addReceiver();
    HID::RawDevice raw("sim:receiver");
    Bytes buffer(64);
    EXPECT_EQ(raw.readReport(buffer, 0), 0);
    // A read that returns 0 leaves the size alone, so the same buffer can go straight into another
    // read.
    EXPECT_EQ(buffer.size(), 64u);

    // The report has 20 bytes with the ID in the first, so the buffer must shrink from 64 to 20.
    Bytes report(20, 0xab);
    report[0] = 0x11;
    device->queueInput(report);
    EXPECT_EQ(raw.readReport(buffer, 0), 20);
    EXPECT_EQ(buffer, report);
}

TEST_F(RawDeviceTest, AnEmptyBufferIsRefusedAndTheReportKept)
{
    auto device = addReceiver();
    HID::RawDevice raw("sim:receiver");
    device->queueInput({0x10, 1});
    Bytes empty;
    // The size of the buffer is the room for the report, so an empty one is a caller's error. It
    // is refused before a report is taken, and the read below still finds the two bytes.
    EXPECT_THROW(raw.readReport(empty, 0), std::logic_error);
    Bytes buffer(64);
    EXPECT_EQ(raw.readReport(buffer, 0), 2);
}

TEST_F(RawDeviceTest, ReportsComeInTheOrderTheyFallDue)
{
    auto device = addReceiver();
    HID::RawDevice raw("sim:receiver");
    // The delays are 30, 0 and 10 ms, so the reports fall due in the order 2, 3, 1, whatever the
    // order of queueing.
    device->queueInput({0x11, 1}, 30ms);
    device->queueInput({0x11, 2});
    device->queueInput({0x11, 3}, 10ms);
    Bytes buffer(64);
    std::vector<Bytes> got;
    for (int i = 0; i < 3; ++i) {
        // The previous read shrank the buffer to its two bytes, so it gets its full size back
        // before each read.
        buffer.assign(64, 0);
        ASSERT_GT(raw.readReport(buffer, 1000), 0);
        got.push_back(buffer);
    }
    EXPECT_THAT(got, ElementsAre(Bytes{0x11, 2}, Bytes{0x11, 3}, Bytes{0x11, 1}));
    EXPECT_EQ(raw.readReport(buffer, 0), 0);
}

TEST_F(RawDeviceTest, TheFirstCollectionWinsAmongReportsThatAreThere)
{
    auto device = addReceiver();
    HID::RawDevice raw("sim:receiver");
    device->queueInput({0x11, 1});
    // Queued later but on collection 2, while 0x11 belongs to collection 3. Both are due, so the
    // lower collection index decides and not the time of queueing.
    device->queueInput({0x10, 2});
    Bytes buffer(64);
    ASSERT_EQ(raw.readReport(buffer, 0), 2);
    EXPECT_EQ(buffer, (Bytes{0x10, 2}));
}

// What is taken without waiting: reports queued without delay, with every
// report due before them, in the order a read takes them.
TEST_F(RawDeviceTest, QueuedReportsAreTakenWithoutWaitingDelayedOnesAreLeft)
{
    auto device = addReceiver();
    HID::RawDevice raw("sim:receiver");
    uint8_t buffer[64] = {};
    EXPECT_EQ(raw.readQueuedReport(buffer, sizeof buffer), 0);
    // This report is due in ten seconds, so the calls below must pass it over, including the last
    // one, which returns 0 while it is still queued.
    device->queueInput({0x11, 1}, 10s);
    EXPECT_EQ(raw.readQueuedReport(buffer, sizeof buffer), 0);
    device->queueInput({0x11, 2});
    device->queueInput({0x10, 3});
    ASSERT_EQ(raw.readQueuedReport(buffer, sizeof buffer), 2);
    EXPECT_EQ(Bytes(buffer, buffer + 2), (Bytes{0x10, 3})); // the first collection wins, as in a read
    ASSERT_EQ(raw.readQueuedReport(buffer, sizeof buffer), 2);
    EXPECT_EQ(Bytes(buffer, buffer + 2), (Bytes{0x11, 2}));
    EXPECT_EQ(raw.readQueuedReport(buffer, sizeof buffer), 0);
}

TEST_F(RawDeviceTest, ImmediateTimeoutsIgnoreDelaysAndNeverWait)
{
    auto device = addReceiver();
    device->setImmediateTimeouts(true);
    HID::RawDevice raw("sim:receiver");
    // The delay is ignored in this mode. With real waits report 2 would come first; here the order
    // of queueing holds and report 1 is read first.
    device->queueInput({0x11, 1}, 10s);
    device->queueInput({0x11, 2});
    Bytes buffer(64);
    ASSERT_EQ(raw.readReport(buffer, -1), 2);
    EXPECT_EQ(buffer, (Bytes{0x11, 1}));
    // A successful read leaves the buffer at the size of the report, so it is enlarged again
    // before the next.
    buffer.resize(64);
    ASSERT_EQ(raw.readReport(buffer, -1), 2);
    EXPECT_EQ(buffer, (Bytes{0x11, 2}));
    buffer.resize(64);
    EXPECT_EQ(raw.readReport(buffer, -1), 0); // nothing left: returns at once
}

TEST_F(RawDeviceTest, TwoInterruptionsBeforeAReadCountAsOne)
{
    auto device = addReceiver();
    HID::RawDevice raw("sim:receiver");
    raw.interruptRead();
    raw.interruptRead();
    Bytes buffer(64);
    // This read uses up both interruptions. If they were counted, the second one would end the
    // read below with 0 before its report falls due.
    EXPECT_EQ(raw.readReport(buffer, -1), 0);
    device->queueInput({0x10, 1}, 5ms);
    // The report is due after 5 ms, so a result of 2 shows that the read waited for it.
    EXPECT_EQ(raw.readReport(buffer, -1), 2); // waits normally
}

TEST_F(RawDeviceTest, AReportAlreadyThereIsReadBeforeAPendingInterruption)
{
    auto device = addReceiver();
    HID::RawDevice raw("sim:receiver");
    device->queueInput({0x10, 1});
    // Now both a report and an interruption are pending. The report is returned first, and the
    // interruption ends the following read.
    raw.interruptRead();
    Bytes buffer(64);
    EXPECT_EQ(raw.readReport(buffer, -1), 2);
    buffer.resize(64);
    EXPECT_EQ(raw.readReport(buffer, -1), 0); // the interruption is still pending
}

TEST_F(RawDeviceThreads, InterruptionEndsAReadBlockedInAnotherThread)
{
    addReceiver();
    HID::RawDevice raw("sim:receiver");
    Bytes buffer(64);
    auto read = std::async(std::launch::async, [&] { return raw.readReport(buffer, -1); });
    std::this_thread::sleep_for(10ms); // the interruption works either way
    raw.interruptRead();
    // Zero stands for an interrupted read, the same result as for a timeout.
    EXPECT_EQ(read.get(), 0);
    EXPECT_EQ(buffer.size(), 64u);
}

TEST_F(RawDeviceThreads, WakeUpsForOthersDoNotExtendTheTimeLimit)
{
    // Another reader's interruptions keep waking the device; the read must
    // still end at its own limit instead of starting it again.
    addReceiver();
    HID::RawDevice raw("sim:receiver");
    // A copy reads on its own, so interrupting it must not end a read of the original, although
    // both belong to the same device.
    HID::RawDevice other(raw);
    std::atomic<bool> done{false};
    auto noise = std::async(std::launch::async, [&] {
        while (!done)
            other.interruptRead();
    });
    Bytes buffer(64);
    // The limit has to count from the start of the read. If each wake-up started the 20 ms again,
    // the constant noise could keep the read from ending.
    EXPECT_EQ(raw.readReport(buffer, 20), 0);
    // Set before get(), since the noise loop runs until it sees the flag.
    done = true;
    noise.get();
}

TEST_F(RawDeviceTest, ClearInputDropsWhatIsQueued)
{
    auto device = addReceiver();
    HID::RawDevice raw("sim:receiver");
    device->queueInput({0x10, 1});
    // Due after 5 ms, within the 10 ms of the read below, so a delayed report that survived the
    // clearing would show up there.
    device->queueInput({0x11, 2}, 5ms);
    device->clearInput();
    Bytes buffer(64);
    EXPECT_EQ(raw.readReport(buffer, 10), 0);
}

TEST_F(RawDeviceTest, RemovalMakesReadsAndWritesFail)
{
    auto device = addReceiver();
    // Queued before the removal, yet the read below reports ENODEV instead of handing it out:
    // removal comes before waiting input.
    device->queueInput({0x10, 1});
    HID::RawDevice raw("sim:receiver");
    ASSERT_TRUE(HID::VirtualBus::instance().remove("sim:receiver"));
    Bytes buffer(64);
    EXPECT_EQ(errorCode([&] { raw.readReport(buffer, 0); }), ENODEV);
    EXPECT_EQ(errorCode([&] { raw.writeReport({0x10, 0}); }), ENODEV);
    // A copy has to open the device again and fails with ENODEV, because the original still refers
    // to the removed one. Opening by path fails with ENOENT, as the name is no longer on the bus.
    EXPECT_EQ(errorCode([&] { HID::RawDevice copy(raw); }), ENODEV);
    EXPECT_EQ(errorCode([] { HID::RawDevice again("sim:receiver"); }), ENOENT);
    EXPECT_TRUE(model->writes.empty());
}

TEST_F(RawDeviceThreads, RemovalEndsAReadBlockedInAnotherThread)
{
    addReceiver();
    HID::RawDevice raw("sim:receiver");
    auto read = std::async(std::launch::async, [&] {
        Bytes buffer(64);
        // errorCode() turns the exception into a value on the reading thread, so the future
        // carries a plain number.
        return errorCode([&] { raw.readReport(buffer, -1); });
    });
    // Gives the read time to block; if the removal comes first, the read ends with ENODEV as well.
    std::this_thread::sleep_for(10ms);
    HID::VirtualBus::instance().remove("sim:receiver");
    EXPECT_EQ(read.get(), ENODEV);
}

TEST_F(RawDeviceTest, RemovalErrorNamesTheDevice)
{
    addReceiver();
    HID::RawDevice raw("sim:receiver");
    // Emptying the whole bus counts as a removal for objects that are still open, just like
    // remove() by path.
    HID::VirtualBus::instance().clear();
    try {
        raw.writeReport({0x10, 0});
        FAIL() << "no exception";
    }
    catch (const std::system_error &e) {
        EXPECT_THAT(e.what(), HasSubstr("sim:receiver"));
    }
}

TEST_F(RawDeviceTest, FailingWritesThrowEIOAndReachNoModel)
{
    auto device = addReceiver();
    device->setWritesFail(true);
    HID::RawDevice raw("sim:receiver");
    // EIO sets a failing write on a present device apart from ENODEV for a removed one.
    EXPECT_EQ(errorCode([&] { raw.writeReport({0x10, 0}); }), EIO);
    EXPECT_TRUE(model->writes.empty());
}

TEST_F(RawDeviceTest, CopiesReadTheirOwnReportsAndMovesKeepTheDevice)
{
    auto info = descriptors::virtualDevice("echo", descriptors::receiverHIDPP());
    HID::VirtualBus::instance().add(std::move(info), std::make_shared<EchoModel>());
    HID::RawDevice raw("sim:echo");
    HID::RawDevice copy(raw);
    EXPECT_EQ(copy.name(), raw.name());
    EXPECT_EQ(copy.reportDescriptor(), raw.reportDescriptor());

    // Written through the copy, but the echo is input of the device, so both open objects receive
    // it in their own queues.
    copy.writeReport({0x10, 7});
    Bytes a(64), b(64);
    EXPECT_EQ(raw.readReport(a, 0), 2);
    EXPECT_EQ(copy.readReport(b, 0), 2);
    EXPECT_EQ(a, b);

    // The new object takes over the copy's open device, so it can write and read without opening
    // anything again.
    HID::RawDevice moved(std::move(copy));
    EXPECT_EQ(moved.name(), raw.name());
    moved.writeReport({0x11, 8});
    // Back to full size after the two-byte read above.
    b.resize(64);
    EXPECT_EQ(moved.readReport(b, 0), 2);
    EXPECT_EQ(b, (Bytes{0x11, 8}));
}

TEST_F(RawDeviceTest, ModelsMayQueueInputFromTheWritingThread)
{
    HID::VirtualBus::instance().add(descriptors::virtualDevice("echo", descriptors::receiverHIDPP()),
                                    std::make_shared<EchoModel>());
    HID::RawDevice raw("sim:echo");
    raw.writeReport({0x11, 1, 2, 3});
    Bytes buffer(64);
    // A zero timeout is enough, since the model queued the echo before writeReport() returned.
    ASSERT_EQ(raw.readReport(buffer, 0), 4);
    EXPECT_EQ(buffer, (Bytes{0x11, 1, 2, 3}));
}

TEST_F(RawDeviceTest, InputQueuedBeforeOpeningWaitsForTheFirstReader)
{
    auto device = addReceiver();
    // No reader is open at this point, so the device itself must hold the report until one comes.
    device->queueInput({0x10, 1});
    HID::RawDevice raw("sim:receiver");
    Bytes buffer(64);
    EXPECT_EQ(raw.readReport(buffer, 0), 2);
}

TEST_F(RawDeviceTest, LogsReportsBothWays)
{
    HID::VirtualBus::instance().add(descriptors::virtualDevice("echo", descriptors::receiverHIDPP()),
                                    std::make_shared<EchoModel>());
    HID::RawDevice raw("sim:echo");
    // Capturing starts after the device is opened, so the log holds just the two report lines.
    LogCapture log;
    Log::init("debug:report");
    raw.writeReport({0x10, 0xFF, 0x81, 0x00, 0x00, 0x00, 0x00});
    Bytes buffer(64);
    raw.readReport(buffer, 0);
    EXPECT_THAT(log.lines(), ElementsAre("[debug:report] Send HID report: 10 ff 81 00 00 00 00",
                                         "[debug:report] Recv HID report: 10 ff 81 00 00 00 00"));
}

TEST_F(RawDeviceTest, DumpsTheDescriptorWhenOpened)
{
    // Built by hand so that the dump covers both forms of a field: a data array with a usage list,
    // and a constant variable field with a usage range.
    HID::ReportCollection collection;
    collection.usage = HID::Usage(0xFF00, 0x0001);
    // ID 0x10 is logged in decimal as 16, and the six 8-bit elements as "6*8".
    collection.reports[HID::ReportID(HID::ReportID::Type::Input, 0x10)] = {
        descriptors::dataArray(6, HID::Usage(0xFF00, 0x0001))};
    HID::ReportField ranged;
    // Bit 0 stands for constant and bit 1 for variable, so 3 is logged as "Constant, Variable".
    ranged.flags = HID::ReportField::Flags(0x03);
    ranged.count = 1;
    ranged.size = 8;
    // A range is logged by its two ends in brackets. Page and usage are joined into one number:
    // page 0xFF00 and usage 0x01 give ff000001.
    ranged.usages = HID::ReportField::UsageRange{{0xFF00, 0x01}, {0xFF00, 0xFF}};
    collection.reports[HID::ReportID(HID::ReportID::Type::Feature, 0x20)] = {ranged};
    HID::VirtualBus::instance().add(descriptors::virtualDevice("dump", {collection}), nullptr);

    LogCapture log;
    Log::init("debug:reportdesc");
    HID::RawDevice raw("sim:dump");
    EXPECT_THAT(log.lines(), ElementsAre("[debug:reportdesc] Collection: ff000001",
                                         "[debug:reportdesc] - Report Input 16",
                                         "[debug:reportdesc]   - Flags: 0 (Data, Array), Size: 6*8",
                                         "[debug:reportdesc]     Usages: ff000001",
                                         "[debug:reportdesc] - Report Feature 32",
                                         "[debug:reportdesc]   - Flags: 3 (Constant, Variable), Size: 1*8",
                                         "[debug:reportdesc]     Usages: [ff000001, ff0000ff]"));
}

TEST_F(RawDeviceTest, WritesNothingToTheLogWhenItIsOff)
{
    HID::VirtualBus::instance().add(descriptors::virtualDevice("echo", descriptors::receiver()),
                                    std::make_shared<EchoModel>());
    // No Log::init() comes after this, and the capture starts before opening, so the open, the
    // write and the read must all stay silent.
    LogCapture log;
    HID::RawDevice raw("sim:echo");
    raw.writeReport({0x10, 1});
    Bytes buffer(64);
    raw.readReport(buffer, 0);
    EXPECT_EQ(log.text(), "");
}

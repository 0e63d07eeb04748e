// The recorded-exchange device: answers as recorded, on the recorded report
// ids, and the first request the log has no answer for fails where a test
// sees it.

#include "Wire.h"

#include "sim/ExchangeDevice.h"
#include "sim/Scenario.h"

#include "support/LogCapture.h"

#include "hid/virtual/VirtualBus.h"
#include "hidpp/SimpleDispatcher.h"
#include "hidpp20/Device.h"
#include "hidpp20/IRoot.h"

#include <gtest/gtest.h>

#include <system_error>

using namespace simtest;
using sim::ExchangeDevice;
using sim::Scenario;
using sim::ScenarioError;

namespace {

// A device at 4.2 with feature 0x0005 at index 2: the probe and one lookup.
const char *const Probe = "10 ff 00 11 00 00 00";
// The fourth byte holds the function in its upper half and the software id in its lower half, so
// 07 is function 0 asked with id 7. The log is compared with the id included, and the library's
// look-ups below carry the same 7.
const char *const LookUp0005 = "10 ff 00 07 00 05 00";

// Fills a report up to the 20 bytes of a long one. It counts bytes from the length of the text,
// which works only for two digits per byte and single spaces: "11 ff 00 11 04 02" has 17
// characters, (17 + 1) / 3 is 6 bytes, and 14 times " 00" follow.
std::string longAnswer(const std::string &head)
{
    std::string text = head;
    for (std::size_t bytes = (head.size() + 1) / 3; bytes < 20; ++bytes)
        text += " 00";
    return text;
}

// `extra` is put in front of "exchange", so it is either empty or ends with a comma. The look-up
// is recorded twice with different answers, index 2 and then 3, which lets a test see which of the
// two was used.
std::string scenario(const std::string &extra)
{
    return R"({"devices": [{"kind": "exchange", "name": "exchange-test", )" +
           extra + R"("exchange": [
        {"request": ")" + std::string(Probe) + R"(", "answers": [{"report": ")" +
           longAnswer("11 ff 00 11 04 02") + R"(", "delayMs": 2}]},
        {"request": ")" + LookUp0005 + R"(", "answers": [{"report": ")" +
           longAnswer("11 ff 00 07 02 00 00") + R"("}]},
        {"request": ")" + LookUp0005 + R"(", "answers": [{"report": ")" +
           longAnswer("11 ff 00 07 03 00 00") + R"("}]}
    ]}]})";
}

class ExchangeReplay : public ::testing::Test
{
protected:
    // Called by the tests themselves and not from SetUp, because they need different options.
    void load(const std::string &extra = R"("knobs": {"immediateTimeouts": true},)")
    {
        added = Scenario::loadText(scenario(extra), "exchange.json");
        auto device = HID::VirtualBus::instance().find("sim:exchange-test");
        // Null if the scenario built another kind of model, which the next line reports.
        model = dynamic_cast<ExchangeDevice *>(device->model());
        ASSERT_TRUE(model);
        // The handler keeps a pointer to this fixture, so the device must be off the bus before
        // the fixture goes. TearDown sees to that.
        model->setFailureHandler([this](const std::string &path, const std::vector<uint8_t> &request) {
            failures.push_back(ExchangeDevice::failureText(path, request));
        });
    }
    void TearDown() override
    {
        for (const std::string &path : added)
            HID::VirtualBus::instance().remove(path);
    }

    std::vector<std::string> added;
    // Belongs to the device on the bus and is not to be used after TearDown.
    ExchangeDevice *model = nullptr;
    std::vector<std::string> failures;
};

TEST_F(ExchangeReplay, AnswersTheLibraryAsRecorded)
{
    load();
    HIDPP::SimpleDispatcher dispatcher("sim:exchange-test");
    HIDPP20::Device device(&dispatcher, HIDPP::DeviceIndex::Direct);
    // Taken from the bytes 04 02 of the recorded probe answer.
    EXPECT_EQ(device.protocolVersion(), std::make_tuple(4u, 2u));
    HIDPP20::IRoot root(&device);
    // Recorded answers in turn, then the last one again.
    EXPECT_EQ(root.getFeature(0x0005), 2);
    EXPECT_EQ(root.getFeature(0x0005), 3);
    EXPECT_EQ(root.getFeature(0x0005), 3);
    EXPECT_TRUE(failures.empty());
    EXPECT_FALSE(model->unexpectedRequest());
    // One probe and three look-ups: a repeated answer counts as a request too, and the library
    // sent nothing else.
    EXPECT_EQ(model->requestCount(), 4u);
}

TEST_F(ExchangeReplay, AnswersComeOnTheirReportIdsCollection)
{
    load();
    HID::RawDevice raw("sim:exchange-test");
    auto device = HID::VirtualBus::instance().find("sim:exchange-test");
    raw.writeReport(shortReport(0xFF, 0x00, 0x11));
    Bytes answer(64);
    // The request was a short report with id 0x10, but the answer was recorded as a long one and
    // has to come back as that.
    ASSERT_EQ(raw.readReport(answer, 1000), 20);
    EXPECT_EQ(answer[0], 0x11);
    EXPECT_EQ(device->inputCollection(0x11), 1u); // the long collection
}

// Without immediate time-outs: the reads after the request fail at once with
// what was asked and what the log expected, rather than waiting their time.
TEST_F(ExchangeReplay, UnexpectedRequestFailsWithItsBytes)
{
    // The empty argument leaves out the knob for immediate time-outs that load() otherwise sets.
    load("");
    LogCapture log;
    HIDPP::SimpleDispatcher dispatcher("sim:exchange-test");
    HIDPP20::Device device(&dispatcher, HIDPP::DeviceIndex::Direct);
    HIDPP20::IRoot root(&device);
    const std::string expected = "sim:exchange-test: no recorded answer for request 10 FF 00 07 10 01 00";
    // The probe was answered when the library asked for the version, so the next entry still open
    // in the log is number 1, the first look-up of 0x0005.
    const std::string full = expected + "; the log expects exchange[1]: 10 FF 00 07 00 05 00";
    // Both look-ups must fail with the same text, the one about 0x1001. The device keeps its first
    // failure, and the request for 0x1004 does not replace it.
    for (uint16_t feature : {0x1001, 0x1004}) {
        try {
            root.getFeature(feature);
            ADD_FAILURE() << "answered";
        }
        catch (const std::system_error &e) {
            // A protocol error, so that the caller can tell it from a device that did not answer
            // in time.
            EXPECT_EQ(e.code(), std::errc::protocol_error);
            EXPECT_NE(std::string(e.what()).find(full), std::string::npos) << e.what();
        }
    }
    // Only the first one counts, once.
    EXPECT_EQ(failures, std::vector<std::string>{expected});
    EXPECT_EQ(model->unexpectedRequest(), shortReport(0xFF, 0x00, 0x07, {0x10, 0x01}));
    EXPECT_EQ(ExchangeDevice::failuresOnBus(), std::vector<std::string>{full});
    EXPECT_NE(log.text().find("[error:exchange] " + expected), std::string::npos);
}

TEST_F(ExchangeReplay, RecordedOrderRefusesAnotherOrder)
{
    LogCapture log;
    load(R"("order": "recorded", "knobs": {"immediateTimeouts": true},)");
    HID::RawDevice raw("sim:exchange-test");
    // This look-up is in the log, but behind the probe. Matched by content it would be answered;
    // in recorded order it is refused.
    raw.writeReport(shortReport(0xFF, 0x00, 0x07, {0x00, 0x05}));
    Bytes answer(64);
    EXPECT_THROW(raw.readReport(answer, 0), std::system_error);
    ASSERT_EQ(failures.size(), 1u);
    // Cuts off the path in front, so that only the request's bytes are compared.
    EXPECT_EQ(failures[0].substr(failures[0].find("request")), "request 10 FF 00 07 00 05 00");
    EXPECT_EQ(model->failure(), failures[0] + "; the log expects exchange[0]: 10 FF 00 11 00 00 00");
}

TEST_F(ExchangeReplay, DelaysAreScaled)
{
    // Recorded 2 ms, scaled by 0 and by 100 000 (the scale's limit is 100,
    // set here through the model): the answer is there at once, or not yet.
    load(R"("delayScale": 0,)");
    HID::RawDevice raw("sim:exchange-test");
    Bytes answer(64);
    raw.writeReport(shortReport(0xFF, 0x00, 0x11));
    // A wait of 0 turns the read into a question: is the answer there already?
    EXPECT_EQ(raw.readReport(answer, 0), 20);
    model->setDelayScale(100000);
    // The same probe gets its one recorded answer again, now due after 2 ms times 100000, which is
    // 200 seconds.
    raw.writeReport(shortReport(0xFF, 0x00, 0x11));
    // Gives the buffer its full 64 bytes back, whatever the first read left in it.
    answer.assign(64, 0);
    EXPECT_EQ(raw.readReport(answer, 0), 0);
}

TEST(ExchangeScenario, ErrorsNameTheField)
{
    // Each pair is the part of the device that differs and a piece of the expected message. In "10
    // f" the lone digit stands at offset 3, counted from 0 with the space included. The last case
    // leaves out "exchange" altogether.
    const std::pair<const char *, const char *> cases[] = {
        {R"("exchange": [{"request": "10 f"}])", "devices[0].exchange[0].request: expected two hexadecimal digits per byte at offset 3"},
        {R"("exchange": [{"request": ""}])", "devices[0].exchange[0].request: a report has at least one byte"},
        {R"("exchange": [{"request": [16]}])", "devices[0].exchange[0].request: expected a report as hexadecimal bytes"},
        {R"("exchange": [{"request": "10", "answers": [{"report": "1g"}]}])", "devices[0].exchange[0].answers[0].report: expected two"},
        {R"("exchange": [{"request": "10", "answers": [{"delayMs": 1}]}])", "devices[0].exchange[0].answers[0]: missing field \"report\""},
        {R"("exchange": [], "order": "random")", "devices[0].order: expected \"matched\" or \"recorded\""},
        {R"("exchange": [], "delayScale": -1)", "devices[0].delayScale: expected a number from 0 to 100"},
        {R"("exchange": [], "knobs": {"latencyMs": 3})", "devices[0].knobs.latencyMs: unknown field"},
        {R"("exchange": [], "features": [])", "devices[0].features: unknown field"},
        {R"("order": "matched")", "devices[0]: missing field \"exchange\""},
    };
    for (const auto &c : cases) {
        const std::string text = std::string(R"({"devices": [{"kind": "exchange", "name": "bad", )") + c.first + "}]}";
        try {
            Scenario::loadText(text, "bad.json");
            ADD_FAILURE() << "loaded: " << c.first;
            // A device loaded by mistake must not stay on the bus, as the next case uses the same
            // name.
            HID::VirtualBus::instance().remove("sim:bad");
        } catch (const ScenarioError &e) {
            EXPECT_NE(std::string(e.what()).find(c.second), std::string::npos) << e.what();
        }
    }
}

} // namespace

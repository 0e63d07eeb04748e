// Models and the scenario reader take anything without crashing: random
// reports into the models, damaged scenario text into the reader.

#include "Wire.h"

#include "sim/Hidpp20Device.h"
#include "sim/Receiver.h"
#include "sim/Scenario.h"

#include "hid/virtual/VirtualBus.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

using namespace simtest;
using sim::Hidpp20Device;

namespace {

// Feeds 20000 random reports to a lone device and to a receiver, then 400 damaged copies of an
// example scenario to the reader, and expects no crash and no foreign exception. The sink stands
// in for the wire: it checks the size of each answer and counts them. Both tests use fixed seeds,
// so a failure comes back on the next run.
class CountingSink : public sim::HidppModel::Sink
{
public:
    void send(std::vector<uint8_t> report, std::chrono::milliseconds) override
    {
        EXPECT_GE(report.size(), 6u);
        ++reports;
    }
    unsigned reports = 0;
};

Hidpp20Device::Config everyFeature()
{
    Hidpp20Device::Config c;
    c.features = {{0x0003, 1}, {0x0005, 2}, {0x1001, 3}, {0x1004, 4},
                  {0x1E00, 5}, {0x1806, 6}, {0x00D0, 7}, {0x2201, 8}};
    c.name = "Robust";
    c.nameCount = 40;
    c.hiddenFeatures = 1;
    c.firmware.resize(2);
    c.dfuScript = {{3, {1, 2}, {}}};
    return c;
}

TEST(Robustness, ModelsTakeAnyReport)
{
    std::mt19937 random(20261222);
    auto direct = std::make_shared<Hidpp20Device>(everyFeature(),
                                                  Hidpp20Device::Short | Hidpp20Device::Long |
                                                      Hidpp20Device::VeryLong);
    sim::Receiver::Config config;
    sim::Receiver::Pairing pairing;
    pairing.device = std::make_shared<Hidpp20Device>(everyFeature());
    config.slots[0] = pairing;
    auto receiver = std::make_shared<sim::Receiver>(config);

    const uint8_t ids[] = {0x10, 0x11, 0x12, 0x20, 0x05};
    // Mostly the sizes of real reports and their neighbours, plus the empty report.
    const std::size_t lengths[] = {0, 1, 4, 6, 7, 19, 20, 64, 65};
    CountingSink sink;
    for (int i = 0; i < 20000; ++i) {
        Bytes report(lengths[random() % std::size(lengths)]);
        for (uint8_t &b : report)
            b = uint8_t(random());
        if (!report.empty())
            report[0] = ids[random() % std::size(ids)];
        // Mostly well-formed, aimed at the modelled indexes and functions.
        if (random() % 4 != 0 && report.size() >= 4) {
            // An id without a known type gives 0, and the report then keeps its random length.
            const uint8_t type = sim::HidppModel::typeOf(report[0]);
            if (type)
                report.resize(sim::HidppModel::reportLength(type));
            // Half go to 0xFF; the rest go to 0, 1 or 2, of which only 1 is a paired slot.
            report[1] = random() % 2 ? 0xFF : uint8_t(random() % 3);
            // The features sit at 1 to 8, so 0 reaches the root and 9 finds none.
            report[2] = uint8_t(random() % 10);
        }
        direct->receive(report, sink);
        receiver->receive(report, sink);
    }
    // Shows that many reports got as far as an answer and were not all thrown out early.
    EXPECT_GT(sink.reports, 1000u);
}

TEST(Robustness, DamagedScenariosGiveScenarioErrors)
{
    const std::string source = __FILE__;
    std::ifstream in(source.substr(0, source.rfind("/tests/")) + "/examples/desk.json");
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string desk = buffer.str();
    // An empty text would also make the modulo by its size below divide by zero.
    ASSERT_FALSE(desk.empty());

    std::mt19937 random(7);
    const char pieces[] = "{}[],:\"0x-1e9 truefalsenull\\";
    int loaded = 0;
    for (int i = 0; i < 400; ++i) {
        std::string text = desk;
        // The bound is drawn anew on each pass: one edit is certain, and there are at most three.
        for (int k = 0; k < 1 + int(random() % 3); ++k) {
            const std::size_t at = random() % text.size();
            switch (random() % 3) {
            case 0: text.erase(at, 1 + random() % 8); break;
            case 1: text.insert(at, 1, pieces[random() % (sizeof pieces - 1)]); break;
            default: text[at] = pieces[random() % (sizeof pieces - 1)]; break;
            }
        }
        try {
            for (const std::string &path : sim::Scenario::loadText(text, "damaged.json")) {
                // A copy that still loads must leave the bus, or the next copy would fail on names
                // already taken.
                HID::VirtualBus::instance().remove(path);
                ++loaded;
            }
        } catch (const sim::ScenarioError &e) {
            EXPECT_EQ(std::string(e.what()).rfind("damaged.json:", 0), 0u) << e.what();
        }
    }
    // Some damage (inside a string, say) leaves a valid scenario.
    EXPECT_GT(loaded, 0);
}

} // namespace

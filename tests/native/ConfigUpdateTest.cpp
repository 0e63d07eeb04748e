// HIDPPWrapper::UpdateDeviceConfig end to end: the DFU packets a device
// receives and the progress the caller sees.
#include "SimDevices.h"

#include "hidpp20/UnsupportedFeature.h"
#include "native/HIDPPWrapper.h"
#include "native/NullReferenceException.h"

#include <numeric>

using namespace TavloNative;
using D = sim::Hidpp20Device;

namespace {

// Bytes count up from 1, so swapped chunks are noticed and, up to 255 bytes, no image byte can be
// mistaken for the zero padding.
ByteArray image(std::size_t size)
{
    auto a = NewByteArray(size);
    std::iota(a->begin(), a->end(), uint8_t(1));
    return a;
}

// An image size with the function number expected for each packet and the values expected at the
// callback, both in order.
struct ConfigCase
{
    std::size_t size;
    std::vector<unsigned> functions;
    std::vector<double> progress;
};

class ConfigUpdate : public SimBus, public ::testing::WithParamInterface<ConfigCase>
{
protected:
    // Kept by the test as well as handed to the bus, so the received packets can be read after the
    // transfer.
    std::shared_ptr<D> device = model(mouse());
    std::string path;
    std::vector<double> reports;

    void SetUp() override
    {
        SimBus::SetUp();
        path = add("mouse", device);
    }

    // Without the callback an empty handler is passed, which the update has to accept.
    bool update(const ByteArray &config, bool withCallback = true)
    {
        HIDPPWrapper::ConfigUpdateProgressChangedHandler h;
        if (withCallback)
            h = [this](double p) { reports.push_back(p); };
        return HIDPPWrapper::UpdateDeviceConfig(HostString::FromUtf8(path), 0xFF, config, h);
    }

    std::vector<unsigned> functions() const
    {
        std::vector<unsigned> out;
        for (const auto &p : device->dfuPackets())
            out.push_back(p.function);
        return out;
    }
};

TEST_P(ConfigUpdate, CommandsAndProgress)
{
    const ConfigCase &c = GetParam();
    ByteArray config = image(c.size);
    ASSERT_TRUE(update(config));
    EXPECT_EQ(functions(), c.functions);
    EXPECT_EQ(reports, c.progress);
    // Every byte of the image arrived in order; the rest of the last chunk is zero.
    std::vector<uint8_t> received;
    for (const auto &p : device->dfuPackets())
        received.insert(received.end(), p.data.begin(), p.data.end());
    std::vector<uint8_t> expected(*config);
    // The image is filled up to whole chunks of 16: 40 bytes make 3 packets, so 48 bytes with 8
    // zeros at the end.
    expected.resize(c.functions.size() * 16, 0);
    EXPECT_EQ(received, expected);
}

// The first packet uses function 4, and packet i after it uses i modulo 4, so the fifth is 0.
// Progress is the start of the chunk just accepted, as a rounded percentage: for 40 bytes 0, 16/40
// = 40 and 32/40 = 80. It never reaches 100.
INSTANTIATE_TEST_SUITE_P(
    Table, ConfigUpdate,
    ::testing::Values(ConfigCase{16, {4}, {0}},
                      ConfigCase{48, {4, 1, 2}, {0, 33, 67}},
                      ConfigCase{64, {4, 1, 2, 3}, {0, 25, 50, 75}},
                      ConfigCase{96, {4, 1, 2, 3, 0, 1}, {0, 17, 33, 50, 67, 83}},
                      // 12.5, 37.5, 62.5 and 87.5: halves away from zero.
                      ConfigCase{128, {4, 1, 2, 3, 0, 1, 2, 3}, {0, 13, 25, 38, 50, 63, 75, 88}},
                      // Sizes that are no multiple of 16: the last chunk is padded.
                      ConfigCase{40, {4, 1, 2}, {0, 40, 80}},
                      ConfigCase{1, {4}, {0}}));

// Reuses the fixture for plain TEST_F tests, which have no parameter and must not call GetParam.
class ConfigUpdateFailures : public ConfigUpdate
{
};

TEST_F(ConfigUpdateFailures, RefusedChunkStopsTheTransfer)
{
    auto c = mouse();
    // The first packet is accepted and the second refused with 4. Only the accepted one is
    // reported, so progress stops at 0 after two packets.
    c.dfuScript = {{1, {}, {}}, {4, {}, {}}};
    device = model(c);
    path = add("refusing", device);
    EXPECT_FALSE(update(image(64)));
    EXPECT_EQ(functions(), (std::vector<unsigned>{4, 1}));
    EXPECT_EQ(reports, (std::vector<double>{0}));
}

TEST_F(ConfigUpdateFailures, NothingBeforeOrAfterTheChunks)
{
    auto recording = std::make_shared<RecordingDevice>(mouse());
    std::string p = add("recording", recording);
    ASSERT_TRUE(HIDPPWrapper::UpdateDeviceConfig(HostString::FromUtf8(p), 0xFF, image(32), nullptr));
    // The whole list is compared, so any extra call around the two chunks fails. The digits after
    // the dot are the functions 4 and 1.
    EXPECT_EQ(recording->steps(), (std::vector<std::string>{"probe", "lookup 00d0", "6.4", "6.1"}));
}

TEST_F(ConfigUpdateFailures, WaitForTheDevice)
{
    auto c = mouse();
    // An answer of 3 does not end the transfer, and the values that follow it let it go on. Each
    // chunk is still sent just once.
    c.dfuScript = {{3, {2}, {}}, {3, {4, 1}, {}}};
    device = model(c);
    path = add("busy", device);
    EXPECT_TRUE(update(image(48)));
    EXPECT_EQ(functions(), (std::vector<unsigned>{4, 1, 2}));
}

TEST_F(ConfigUpdateFailures, EmptyAbsentAndNoCallback)
{
    EXPECT_FALSE(update(NewByteArray(0)));
    EXPECT_TRUE(device->dfuPackets().empty());
    EXPECT_TRUE(reports.empty());
    EXPECT_THROW(update(nullptr), NullReferenceException);
    EXPECT_TRUE(update(image(32), false));
    // The list holds only this update's two packets, so the call with a null image sent nothing
    // before it threw.
    EXPECT_EQ(functions(), (std::vector<unsigned>{4, 1}));
}

TEST_F(ConfigUpdateFailures, CallbackExceptionReachesTheCaller)
{
    HIDPPWrapper::ConfigUpdateProgressChangedHandler h = [](double) { throw std::runtime_error("host"); };
    try {
        HIDPPWrapper::UpdateDeviceConfig(HostString::FromUtf8(path), 0xFF, image(32), h);
        FAIL() << "no exception";
    }
    catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "host");
    }
    // The callback runs after the first chunk has gone out, so exactly one packet was received
    // when the exception ended the transfer.
    EXPECT_EQ(functions(), (std::vector<unsigned>{4}));
}

TEST_F(ConfigUpdateFailures, WithoutDFU)
{
    auto c = mouse();
    // Replaces the feature list with one that lacks DFU. That is an exception, unlike a refused
    // chunk, which returns false.
    c.features = {{D::DeviceFWVersion, 1}};
    std::string p = add("no-dfu", model(c));
    EXPECT_THROW(HIDPPWrapper::UpdateDeviceConfig(HostString::FromUtf8(p), 0xFF, image(16), nullptr),
                 HIDPP20::UnsupportedFeature);
}

} // namespace

// HIDPPWrapper::GetDeviceProperty and UpdateDeviceProperty end to end.
#include "SimDevices.h"

#include "hidpp20/UnsupportedFeature.h"
#include "native/FailureReason.h"
#include "native/HIDPPWrapper.h"

using namespace TavloNative;
using D = sim::Hidpp20Device;

namespace {

// Property contents as the device stores them: "abc" becomes three letters and eleven zeros. A
// text longer than n would be cut to n bytes.
std::vector<uint8_t> padded(const std::string &s, std::size_t n = 14)
{
    std::vector<uint8_t> v(s.begin(), s.end());
    v.resize(n, 0);
    return v;
}

// Each test gets a fresh model on the bus, with both model names set and an extended model id of
// 9. Tests that need another device change a copy of withProperties() and add that under a name of
// its own.
class Properties : public SimBus
{
protected:
    std::shared_ptr<D> device = model(withProperties());
    std::string path;

    void SetUp() override
    {
        // The base class empties the bus, so it has to run before the device is added.
        SimBus::SetUp();
        path = add("mouse", device);
    }

    static D::Config withProperties()
    {
        D::Config c = mouse();
        c.extendedModelID = 9;
        // Keys 5 and 6 are what the host API reports as ModelName1 and ModelName2.
        c.properties[{5, 0}] = padded("Alpha");
        c.properties[{6, 0}] = padded("Beta");
        return c;
    }

    HostString hostPath() const { return HostString::FromUtf8(path); }

    // What the model holds now, read directly and not through the API under test. A missing
    // property gives an empty vector, which differs from one holding 14 zeros.
    std::vector<uint8_t> property(uint8_t key) const
    {
        auto props = device->state().properties;
        auto it = props.find({key, 0});
        return it == props.end() ? std::vector<uint8_t>{} : it->second;
    }
};

TEST_F(Properties, ReadWithHiddenFeaturesOnForTheCall)
{
    auto info = std::make_shared<DevicePropertyInfo>();
    // Reading fills the model id and the model names but not this field, so a value set beforehand
    // has to survive.
    info->DeviceName = HostString(u"untouched");
    ASSERT_TRUE(HIDPPWrapper::GetDeviceProperty(hostPath(), 0xFF, info));
    EXPECT_EQ(info->ExtendedModelId, 9);
    EXPECT_EQ(info->ModelName1.ToUtf8(), "Alpha");
    EXPECT_EQ(info->ModelName2.ToUtf8(), "Beta");
    EXPECT_EQ(info->DeviceName.ToUtf8(), "untouched");
    EXPECT_EQ(device->state().hiddenFeatures, 0);
}

TEST_F(Properties, HiddenFeaturesAlreadyOnAreSwitchedOffAfterwards)
{
    unsigned before = device->requestCount();
    ASSERT_TRUE(HIDPPWrapper::GetDeviceProperty(hostPath(), 0xFF, std::make_shared<DevicePropertyInfo>()));
    // By the order listed in TrafficInOrder this is 1 probe, 4 to switch on, 6 for three
    // properties and 4 to switch off, 15 in all. The device that starts with the features on
    // should therefore get 13.
    unsigned whenOff = device->requestCount() - before;

    auto on = withProperties();
    on.hiddenFeatures = 1;
    auto onDevice = model(on);
    std::string onPath = add("mouse-on", onDevice);
    ASSERT_TRUE(HIDPPWrapper::GetDeviceProperty(HostString::FromUtf8(onPath), 0xFF,
                                                std::make_shared<DevicePropertyInfo>()));
    // The earlier state is not restored: a device that had its hidden features on before the call
    // has them off after it.
    EXPECT_EQ(onDevice->state().hiddenFeatures, 0);
    // Already on: no write and no read-back when switching on.
    EXPECT_EQ(onDevice->requestCount(), whenOff - 2);
}

// The requests as RecordingDevice::steps, property requests with their key.
std::vector<std::string> propertySteps(const RecordingDevice &device)
{
    std::vector<std::string> out;
    for (const auto &r : device.requests()) {
        std::string step = RecordingDevice::step(r);
        // Function 5 of this feature reads a property and function 4 writes one. The byte after
        // the function carries the key, without which the three reads or writes would look the
        // same.
        if (step == "5.4" || step == "5.5")
            step += " key " + std::to_string(r[4]);
        out.push_back(step);
    }
    return out;
}

TEST_F(Properties, TrafficInOrder)
{
    // Switching the hidden features on, and off: lookup, read, write, read back.
    const std::vector<std::string> on = {"lookup 1e00", "4.0", "4.1", "4.0"};
    const std::vector<std::string> &off = on;
    // Strings the parts together into one flat list, so that the switching on and off can be
    // written once and used in both expectations.
    auto join = [](std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (const auto &p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };

    auto reader = std::make_shared<RecordingDevice>(withProperties());
    std::string p = add("reader", reader);
    ASSERT_TRUE(HIDPPWrapper::GetDeviceProperty(HostString::FromUtf8(p), 0xFF, std::make_shared<DevicePropertyInfo>()));
    // The property feature is looked up again for each property, and the keys go out in the order
    // 1, 5, 6, between switching on and switching off.
    EXPECT_EQ(propertySteps(*reader),
              join({{"probe"}, on, {"lookup 1806", "5.5 key 1", "lookup 1806", "5.5 key 5", "lookup 1806", "5.5 key 6"},
                    off}));

    auto writer = std::make_shared<RecordingDevice>(withProperties());
    p = add("writer", writer);
    auto info = std::make_shared<DevicePropertyInfo>();
    // Every field is set, so the expected traffic below contains each kind of write: the name
    // first, then the extended id and the two model names.
    info->DeviceName = HostString(u"Desk");
    info->ExtendedModelId = 3;
    info->ModelName1 = HostString(u"abc");
    info->ModelName2 = HostString(u"xyz");
    ASSERT_TRUE(HIDPPWrapper::UpdateDeviceProperty(HostString::FromUtf8(p), 0xFF, info));
    // The name: the device's capacity (32 bytes), three pieces, the commit.
    EXPECT_EQ(propertySteps(*writer),
              join({{"probe"}, on, {"lookup 1806", "5.0", "5.1", "5.1", "5.1", "5.2"}, {"lookup 1806", "5.4 key 1"},
                    {"lookup 1806", "5.4 key 5"}, {"lookup 1806", "5.4 key 6"}, off}));
}

TEST_F(Properties, HiddenFeaturesThatWillNotSwitchOn)
{
    auto c = withProperties();
    // The device answers the write, but reading back still shows the features off, which must make
    // the whole call fail.
    c.hiddenFeaturesStuck = true;
    auto stuck = std::make_shared<RecordingDevice>(c);
    std::string stuckPath = add("stuck", stuck);
    auto info = std::make_shared<DevicePropertyInfo>();
    EXPECT_FALSE(HIDPPWrapper::GetDeviceProperty(HostString::FromUtf8(stuckPath), 0xFF, info));
    EXPECT_TRUE(info->ModelName1.IsNull());
    // No property is asked for; switching off is still tried (and finds them off).
    EXPECT_EQ(stuck->steps(), (std::vector<std::string>{"probe", "lookup 1e00", "4.0", "4.1", "4.0", "lookup 1e00", "4.0"}));
    EXPECT_FALSE(HIDPPWrapper::UpdateDeviceProperty(HostString::FromUtf8(stuckPath), 0xFF, info));
}

TEST_F(Properties, ModelNameOf14BytesWithoutZero)
{
    auto c = withProperties();
    // Fourteen letters fill the property and leave no zero to end the text, so the reader has to
    // stop at the property's length.
    c.properties[{5, 0}] = padded("ABCDEFGHIJKLMN");
    std::string p = add("full", model(c));
    auto info = std::make_shared<DevicePropertyInfo>();
    ASSERT_TRUE(HIDPPWrapper::GetDeviceProperty(HostString::FromUtf8(p), 0xFF, info));
    EXPECT_EQ(info->ModelName1.ToUtf8(), "ABCDEFGHIJKLMN");
}

TEST_F(Properties, WriteEverything)
{
    auto info = std::make_shared<DevicePropertyInfo>();
    info->DeviceName = HostString(u"Desk");
    info->ExtendedModelId = 3;
    info->ModelName1 = HostString(u"abc");
    info->ModelName2 = HostString(u"xyz");
    ASSERT_TRUE(HIDPPWrapper::UpdateDeviceProperty(hostPath(), 0xFF, info));
    // Looks at the device's side of the write; the second half of the test then reads the values
    // back through the API into a new record.
    D::Config s = device->state();
    EXPECT_EQ(s.configurableName, "Desk");
    EXPECT_EQ(s.extendedModelID, 3);
    // A short name goes out as 14 bytes, zero-filled.
    EXPECT_EQ(property(5), padded("abc"));
    EXPECT_EQ(property(6), padded("xyz"));
    EXPECT_EQ(s.hiddenFeatures, 0);

    auto back = std::make_shared<DevicePropertyInfo>();
    ASSERT_TRUE(HIDPPWrapper::GetDeviceProperty(hostPath(), 0xFF, back));
    EXPECT_EQ(back->ModelName1.ToUtf8(), "abc");
    EXPECT_EQ(back->ExtendedModelId, 3);
}

TEST_F(Properties, NothingToWrite)
{
    auto info = std::make_shared<DevicePropertyInfo>();
    // Empty rather than null, and still not written: a write would have replaced "Alpha" with 14
    // zeros. The call succeeds all the same and still talks to the device.
    info->ModelName1 = HostString(u"");
    unsigned before = device->requestCount();
    EXPECT_TRUE(HIDPPWrapper::UpdateDeviceProperty(hostPath(), 0xFF, info));
    EXPECT_EQ(property(5), padded("Alpha"));
    EXPECT_GT(device->requestCount(), before);
    EXPECT_EQ(device->state().hiddenFeatures, 0);
}

TEST_F(Properties, ModelNameOf15BytesIsRefused)
{
    auto info = std::make_shared<DevicePropertyInfo>();
    info->DeviceName = HostString(u"Written first");
    // One byte more than the property holds. Fields are written in order, so the device name
    // before it is already stored and is not taken back, while ModelName2 after it is never sent.
    info->ModelName1 = HostString(u"ABCDEFGHIJKLMNO");
    info->ModelName2 = HostString(u"never");
    EXPECT_FALSE(HIDPPWrapper::UpdateDeviceProperty(hostPath(), 0xFF, info));
    D::Config s = device->state();
    EXPECT_EQ(s.configurableName, "Written first");
    EXPECT_EQ(property(5), padded("Alpha"));
    EXPECT_EQ(property(6), padded("Beta"));
    // A refused name ends the call early, but not before the hidden features are switched off.
    EXPECT_EQ(s.hiddenFeatures, 0);
}

TEST_F(Properties, ModelNameInUtf8CountsBytes)
{
    // "é" is two bytes in the ANSI (UTF-8) code page: 7 characters, 14 bytes.
    auto info = std::make_shared<DevicePropertyInfo>();
    info->ModelName1 = HostString(u"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9");
    EXPECT_TRUE(HIDPPWrapper::UpdateDeviceProperty(hostPath(), 0xFF, info));
    // Eight characters, but 7 * 2 + 1 = 15 bytes, so this is one too many although it is well
    // under 14 characters.
    info->ModelName1 = HostString(u"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9a");
    EXPECT_FALSE(HIDPPWrapper::UpdateDeviceProperty(hostPath(), 0xFF, info));
}

TEST_F(Properties, HiddenFeaturesOffAfterAMissingPropertyFeature)
{
    auto c = withProperties();
    // The hidden features can be switched on, but the lookup of the property feature then fails.
    // The exception must reach the caller only after they are off again.
    c.features = {{D::DeviceFWVersion, 1}, {D::DeviceTypeName, 2}, {D::HiddenFeatures, 4}};
    auto noProps = model(c);
    std::string p = add("no-props", noProps);
    EXPECT_THROW(HIDPPWrapper::GetDeviceProperty(HostString::FromUtf8(p), 0xFF, std::make_shared<DevicePropertyInfo>()),
                 HIDPP20::UnsupportedFeature);
    EXPECT_EQ(noProps->state().hiddenFeatures, 0);

    auto info = std::make_shared<DevicePropertyInfo>();
    // With a name to write, the update has to look up the missing feature.
    info->DeviceName = HostString(u"x");
    EXPECT_THROW(HIDPPWrapper::UpdateDeviceProperty(HostString::FromUtf8(p), 0xFF, info), HIDPP20::UnsupportedFeature);
    EXPECT_EQ(noProps->state().hiddenFeatures, 0);
}

TEST_F(Properties, HiddenFeaturesOffAfterATimeOut)
{
    // 1 probe; 2-5 hidden features on (lookup, read, write, read back);
    // 6 lookup of the property feature; 7 the name count, which never comes.
    sim::Knobs knobs;
    // Requests are counted from 1, and nothing has been sent to this device before the call.
    knobs.drop.requests = {7};
    device->setKnobs(knobs);
    auto info = std::make_shared<DevicePropertyInfo>();
    info->DeviceName = HostString(u"Lost");
    // A lost answer is reported as false, unlike a missing feature, which throws.
    EXPECT_FALSE(HIDPPWrapper::UpdateDeviceProperty(hostPath(), 0xFF, info));
    EXPECT_EQ(device->state().hiddenFeatures, 0);
}

TEST_F(Properties, FailureToSwitchOffChangesNoAnswer)
{
    auto info = std::make_shared<DevicePropertyInfo>();
    info->ExtendedModelId = 4;
    // A first run on a healthy device finds out how many requests this update takes, so that the
    // next device can go silent at a known point.
    ASSERT_TRUE(HIDPPWrapper::UpdateDeviceProperty(hostPath(), 0xFF, info));
    // Switching off is the last four requests (lookup, read, write, read back).
    unsigned total = device->requestCount();

    auto silentAtTheEnd = model(withProperties());
    sim::Knobs knobs;
    // total - 3 is the first of the last four, the lookup: with 11 requests in all it is number 8.
    // By then the property has been written.
    knobs.drop.requests = {total - 3};
    silentAtTheEnd->setKnobs(knobs);
    std::string p = add("silent-at-the-end", silentAtTheEnd);
    // The result tells whether the values were written, so the failed switching off does not turn
    // it into false.
    EXPECT_TRUE(HIDPPWrapper::UpdateDeviceProperty(HostString::FromUtf8(p), 0xFF, info));
    EXPECT_EQ(silentAtTheEnd->state().extendedModelID, 4);
    EXPECT_EQ(silentAtTheEnd->state().hiddenFeatures, 1); // it never heard the switching off
}

TEST_F(Properties, WithoutHiddenFeaturesFeature)
{
    auto c = withProperties();
    c.features = {{D::DeviceFWVersion, 1}, {D::DeviceProperty, 5}};
    // This local variable hides the fixture's member of the same name, so the steps checked below
    // are those of the device without the feature.
    auto device = std::make_shared<RecordingDevice>(c);
    std::string p = add("no-hidden", device);
    EXPECT_THROW(HIDPPWrapper::GetDeviceProperty(HostString::FromUtf8(p), 0xFF, std::make_shared<DevicePropertyInfo>()),
                 HIDPP20::UnsupportedFeature);
    // Nothing was switched on, so nothing is switched off: one lookup only.
    EXPECT_EQ(device->steps(), (std::vector<std::string>{"probe", "lookup 1e00"}));
}

// A device answering every property read with a short report: one value
// byte is left, which the extended model id needs and a model name does not.
TEST_F(Properties, AShortAnswerIsNoValue)
{
    sim::Knobs knobs;
    knobs.shortAnswer.feature = D::DeviceProperty;
    knobs.shortAnswer.function = 5;
    device->setKnobs(knobs);
    auto info = std::make_shared<DevicePropertyInfo>();
    ASSERT_TRUE(HIDPPWrapper::GetDeviceProperty(hostPath(), 0xFF, info));
    EXPECT_EQ(info->ExtendedModelId, 9);
    EXPECT_TRUE(info->ModelName1.IsNull()) << info->ModelName1.ToUtf8();
    EXPECT_TRUE(info->ModelName2.IsNull()) << info->ModelName2.ToUtf8();
    const FailureReason reason = LastFailure::get();
    EXPECT_EQ(reason.kind, FailureReason::Kind::Malformed);
    EXPECT_EQ(reason.text, "Short GetProperty response: 1 of 14 bytes");
}

} // namespace

/*
 * Checks that the enable status travels as one byte: function 0 reads it, function 1 writes it and
 * returns what the device answers, and a refused value surfaces as an exception.
 */
#include "DeviceFixture.h"

#include "hidpp20/Error.h"
#include "hidpp20/IHiddenFeatures.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using HIDPP20::IHiddenFeatures;

using HiddenFeatures = DeviceFixture;

TEST_F(HiddenFeatures, ReadsAndWritesTheStatusByte)
{
    auto hidden = client<IHiddenFeatures>(0x07);
    expectCall(0x07, 0, {}, {answer(0x07, 0, {0x01, 0x00, 0x00})});
    expectCall(0x07, 1, {0x00}, {answer(0x07, 1, {0x00})});
    expectCall(0x07, 1, {0x01}, {answer(0x07, 1, {0x01})});

    EXPECT_EQ(hidden.getEnableStatus(), 1);
    EXPECT_EQ(hidden.setEnableStatus(0), 0);
    EXPECT_EQ(hidden.setEnableStatus(1), 1);

    EXPECT_THAT(sentAfterLookup(), ElementsAre(shortCall(0x07, 0), shortCall(0x07, 1, {0x00}),
                                               shortCall(0x07, 1, {0x01})));
    // The whole report, byte by byte: 0x17 holds function 1 in its high half, the value 1 follows,
    // and zeros fill the three parameter bytes.
    EXPECT_EQ(sentAfterLookup()[2],
              (wire::Bytes{0x10, 0xFF, 0x07, 0x17, 0x01, 0x00, 0x00}));
}

TEST_F(HiddenFeatures, RefusedValueIsADeviceError)
{
    auto hidden = client<IHiddenFeatures>(0x07);
    expectCall(0x07, 1, {9}, {wire::hidpp20Error(0xFF, 0x07, wire::fnsw(1), 0x02)});
    EXPECT_THROW(hidden.setEnableStatus(9), HIDPP20::Error);
}

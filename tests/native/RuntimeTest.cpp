/*
 * Checks the containers, records and lookup tables that need no device. The containers must keep
 * the order in which entries were added, and new records must start out absent or zero. The
 * battery table is tested twice: through Lookup with voltages on, between and beyond its rows, and
 * row by row, because Lookup alone would not notice every wrong number.
 */
#include "native/ArgumentException.h"
#include "native/BatteryVoltageMap.h"
#include "native/DeviceInfo.h"
#include "native/DevicePropertyLengthMap.h"
#include "native/List.h"

#include <gtest/gtest.h>

#include <string>

using namespace TavloNative;

namespace {

TEST(Dictionary, KeepsInsertionOrderAndRefusesADuplicate)
{
    Dictionary<ConnectionTypeFlags, uint16_t> d;
    d.Add(ConnectionTypeFlags::USB, 1);
    d.Add(ConnectionTypeFlags::BT, 2);
    d.Add(ConnectionTypeFlags::WP, 3);
    // The refused Add must change nothing: BT keeps its place and its value 2, which the checks
    // below confirm.
    EXPECT_THROW(d.Add(ConnectionTypeFlags::BT, 9), ArgumentException);
    std::vector<std::pair<ConnectionTypeFlags, uint16_t>> seen(d.begin(), d.end());
    EXPECT_EQ(seen, (std::vector<std::pair<ConnectionTypeFlags, uint16_t>>{
                        {ConnectionTypeFlags::USB, 1}, {ConnectionTypeFlags::BT, 2}, {ConnectionTypeFlags::WP, 3}}));
    uint16_t v = 0;
    EXPECT_TRUE(d.TryGetValue(ConnectionTypeFlags::BT, v));
    EXPECT_EQ(v, 2);
    EXPECT_FALSE(d.TryGetValue(ConnectionTypeFlags::BTLE, v));
}

TEST(List, KeepsAddOrder)
{
    List<std::string> l;
    l.Add("b");
    l.Add("a");
    ASSERT_EQ(l.Count(), 2u);
    EXPECT_EQ(l[0], "b");
    EXPECT_EQ(l[1], "a");
    EXPECT_THROW(l[2], std::out_of_range);
}

TEST(Records, StartAbsentAndZero)
{
    DeviceInfo d;
    EXPECT_TRUE(d.Name.IsNull());
    EXPECT_TRUE(d.Path.IsNull());
    EXPECT_FALSE(d.UnitId);
    EXPECT_FALSE(d.ModelId);
    EXPECT_FALSE(d.TransportIds);
    EXPECT_FALSE(d.FirmwareInfos);
    EXPECT_FALSE(d.BatteryInfo);
    EXPECT_EQ(d.Index, 0);
    EXPECT_EQ(d.ConnectionType, ConnectionTypeFlags::Unknown);
    // Values outside the named ones are carried unchanged.
    d.DeviceType = static_cast<DeviceTypeFlags>(25);
    EXPECT_EQ(static_cast<int>(d.DeviceType), 25);
}

TEST(BatteryVoltageMap, Lookups)
{
    // Voltages below the first row give 0. Row 21 is 3600 mV with 7 percent, and a single
    // millivolt more already gives 9.
    const std::pair<uint16_t, uint16_t> cases[] = {
        {0, 0}, {3300, 0}, {3400, 0}, {3401, 0}, {3600, 7}, {3601, 9}, {3950, 76},
        {4170, 100}, {4250, 100}, {4300, 100},
        // A full battery above the last row is full, not empty.
        {4301, 100}, {4400, 100}, {65535, 100},
    };
    for (auto [mv, percent] : cases)
        EXPECT_EQ(BatteryVoltageMap::Lookup(mv), percent) << mv << " mV";
}

TEST(BatteryVoltageMap, RowsAsGiven)
{
    const auto &rows = BatteryVoltageMap::Rows;
    EXPECT_EQ(rows[0].Millivolts, 3400);
    EXPECT_EQ(rows[21].Millivolts, 3600);
    EXPECT_EQ(rows[21].Percent, 7);
    EXPECT_EQ(rows[177].Millivolts, 4300);
    EXPECT_EQ(rows[177].Percent, 100);
    unsigned sum = 0;
    // Voltages must rise strictly from row to row, while neighbouring rows may share a percentage.
    // The 178 rows hold two numbers each, which makes the 356 that are summed.
    for (std::size_t i = 0; i < BatteryVoltageMap::RowCount; ++i) {
        sum += rows[i].Millivolts + rows[i].Percent;
        if (i > 0) {
            EXPECT_LT(rows[i - 1].Millivolts, rows[i].Millivolts) << i;
            EXPECT_LE(rows[i - 1].Percent, rows[i].Percent) << i;
        }
    }
    // Guards against a mistyped row: the sum of all 356 numbers of the table.
    EXPECT_EQ(sum, 694938u);
}

TEST(DevicePropertyLengthMap, Lengths)
{
    // Lengths in bytes; 14 is the limit that the model names are held to when a device is updated.
    EXPECT_EQ(DevicePropertyLength(DevicePropertyKey::ExtendedModelId), 1);
    EXPECT_EQ(DevicePropertyLength(DevicePropertyKey::ModelName1), 14);
    EXPECT_EQ(DevicePropertyLength(DevicePropertyKey::ModelName2), 14);
    EXPECT_EQ(DevicePropertyLength(DevicePropertyKey::Property9), 64);
}

} // namespace

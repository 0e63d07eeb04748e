// The C interface linked in statically, over virtual devices put on the bus
// by the fixture: what crosses the boundary and what becomes of failures.
#include "capi/tavlo.h"

#include "support/BusDevice.h"
#include "support/LeavingDevice.h"
#include "support/SampleDevices.h"

#include "hid/virtual/VirtualBus.h"
#include "sim/Receiver.h"
#include "sim/Scenario.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// The devices each Capi test starts with. The mouse has neither feature 0x0001 nor 0x00d0, which
// the feature table and update tests below rely on; the headset has both, and its six features fix
// the size of the table expected there. Changing a value here changes expectations in several
// tests.
const char *const Devices = R"({"devices": [
  {"kind": "receiver", "name": "capi-receiver", "maxDevices": 1, "paired": [
    {"index": 1, "deviceName": "C Mouse", "deviceType": "mouse", "unitId": "0x01020304",
     "transports": ["btle", "usb"], "modelIds": ["0x5205", "0xc542"],
     "firmware": [{"type": "firmware", "prefix": "ABC", "number": 1, "revision": 2,
                   "build": "0x0304", "active": true, "transportId": "0xc542"},
                  {"type": "hardware", "prefix": "HW", "number": 5, "active": false, "transportId": "0x5205"}],
     "battery": {"voltage": 3950, "flags": "0x00"},
     "features": [{"id": "0x0003", "index": 1}, {"id": "0x0005", "index": 2},
                  {"id": "0x1001", "index": 3}]}]},
  {"kind": "hidpp20", "name": "capi-dfu", "deviceName": "C Headset", "deviceType": "headset",
   "deviceProperties": {"nameCount": 32, "name": "C Headset", "values": {"5": "M1", "6": "M2"}},
   "dfu": {"status": 1},
   "features": [{"id": "0x0003", "index": 1}, {"id": "0x0005", "index": 2},
                {"id": "0x1e00", "index": 3, "hidden": true},
                {"id": "0x1806", "index": 4, "hidden": true}, {"id": "0x00d0", "index": 5},
                {"id": "0x0001", "index": 6}]}
]})";

// Lets a unique_ptr free what the interface hands out, so an ASSERT that leaves a test early does
// not leak it. A null pointer, which stands for no error, never reaches the deleter.
struct ErrorDeleter
{
    void operator()(tavlo_error *e) const { tavlo_error_free(e); }
};
using Error = std::unique_ptr<tavlo_error, ErrorDeleter>;

// The records got from tavlo_device_list_at are not freed on their own in these tests; they are
// used only while the list is held.
struct ListDeleter
{
    void operator()(tavlo_device_list *l) const { tavlo_device_list_free(l); }
};
using List = std::unique_ptr<tavlo_device_list, ListDeleter>;

struct PropertiesDeleter
{
    void operator()(tavlo_property_info *p) const { tavlo_property_info_free(p); }
};
using Properties = std::unique_ptr<tavlo_property_info, PropertiesDeleter>;

// The result points into the string, so it lasts no longer than that. A temporary such as
// units(u"") is enough for one call, as it lives to the end of the full expression.
const tavlo_char16 *units(const std::u16string &s)
{
    return reinterpret_cast<const tavlo_char16 *>(s.c_str());
}

// Counts UTF-16 units without the terminator, which is how the interface takes lengths.
int32_t length(const std::u16string &s)
{
    return static_cast<int32_t>(s.size());
}

// `n` by reference: read after the accessor in the same call has set it.
std::u16string text(const tavlo_char16 *p, const int32_t &n)
{
    // A null pointer becomes a visible word, so an absent string and an empty one compare as
    // different. The length is not read in that case.
    return p ? std::u16string(reinterpret_cast<const char16_t *>(p), static_cast<std::size_t>(n)) : u"(absent)";
}

std::u16string messageOf(const tavlo_error *e)
{
    // Starts at -1, so an accessor that gives text but forgets the length does not pass for an
    // empty message.
    int32_t n = -1;
    const tavlo_char16 *p = tavlo_error_get_message(e, &n);
    return text(p, n);
}

// Puts the sample devices on the bus before each test and takes them off afterwards. Loading them
// anew matters, since some tests write to the headset or remove a device.
class Capi : public ::testing::Test
{
protected:
    void SetUp() override { paths_ = sim::Scenario::loadText(Devices, "capi.json"); }
    void TearDown() override
    {
        // Goes over all paths the load returned, including one that a test has already removed
        // itself.
        for (const std::string &p : paths_)
            HID::VirtualBus::instance().remove(p);
    }

    // The bus path of a simulated device is "sim:" and its scenario name. A paired device has no
    // path of its own: it is reached by its receiver's path and its index.
    const std::u16string receiver_ = u"sim:capi-receiver";
    const std::u16string headset_ = u"sim:capi-dfu";

private:
    std::vector<std::string> paths_;
};

// Gives the first record with this path, or null. Devices paired with one receiver share its path,
// so this is enough only where one of them is listed.
const tavlo_device_info *findDevice(const tavlo_device_list *list, const std::u16string &path)
{
    for (int32_t i = 0; i < tavlo_device_list_count(list); ++i) {
        const tavlo_device_info *d = tavlo_device_list_at(list, i);
        int32_t n = 0;
        const tavlo_char16 *p = tavlo_device_get_path(d, &n);
        if (text(p, n) == path)
            return d;
    }
    return nullptr;
}

// Nothing of the interface can throw into a C caller.
static_assert(noexcept(tavlo_enumerate_devices(0, nullptr)), "");
// The operand of noexcept is not evaluated: no call is made, and the null arguments only have to
// fit the parameter types.
static_assert(noexcept(tavlo_update_device_config(nullptr, 0, 0, nullptr, 0, nullptr, nullptr, nullptr)), "");
static_assert(noexcept(tavlo_create_process(nullptr, 0, nullptr, 0, 0, 0, nullptr, 0, nullptr, nullptr, nullptr)),
              "");

TEST_F(Capi, DeviceListCarriesEveryRecordMember)
{
    tavlo_device_list *raw = nullptr;
    // The 1 asks for the batteries too. The list is wrapped only after the call has set raw, and
    // before the first ASSERT, so an early end frees it.
    Error error(tavlo_enumerate_devices(1, &raw));
    List list(raw);
    ASSERT_EQ(error, nullptr) << "error kind " << tavlo_error_get_kind(error.get());
    ASSERT_NE(list, nullptr);
    // One below the first and one past the last: an index out of range gives null.
    EXPECT_EQ(tavlo_device_list_at(list.get(), -1), nullptr);
    EXPECT_EQ(tavlo_device_list_at(list.get(), tavlo_device_list_count(list.get())), nullptr);

    // The list has the paired mouse under the receiver's path, told apart by index 1.
    const tavlo_device_info *mouse = findDevice(list.get(), receiver_);
    ASSERT_NE(mouse, nullptr);
    int32_t n = 0;
    EXPECT_EQ(text(tavlo_device_get_name(mouse, &n), n), u"C Mouse");
    EXPECT_EQ(tavlo_device_get_index(mouse), 1);
    EXPECT_EQ(tavlo_device_get_device_type(mouse), 3);
    // The scenario's 0x01020304 arrives as four bytes, highest first. The length is checked before
    // the bytes are read.
    const uint8_t *unit = tavlo_device_get_unit_id(mouse, &n);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(std::vector<uint8_t>(unit, unit + n), (std::vector<uint8_t>{1, 2, 3, 4}));
    // Two ids of two bytes each, high byte first, in the scenario's order; the remaining two of
    // the six bytes are zero.
    const uint8_t *model = tavlo_device_get_model_id(mouse, &n);
    ASSERT_EQ(n, 6);
    EXPECT_EQ(std::vector<uint8_t>(model, model + n), (std::vector<uint8_t>{0x52, 0x05, 0xC5, 0x42, 0, 0}));
    // The same code as the type of the second transport entry below.
    EXPECT_EQ(tavlo_device_get_connection_type(mouse), 8);

    // Transports and model ids are paired in order: "btle" with 0x5205 is type 2, "usb" with
    // 0xc542 is type 8.
    ASSERT_EQ(tavlo_device_transport_id_count(mouse), 2);
    uint8_t type = 0;
    uint16_t id = 0;
    ASSERT_EQ(tavlo_device_transport_id_at(mouse, 0, &type, &id), 1);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(id, 0x5205);
    ASSERT_EQ(tavlo_device_transport_id_at(mouse, 1, &type, &id), 1);
    EXPECT_EQ(type, 8);
    EXPECT_EQ(id, 0xC542);
    // An index equal to the count answers 0.
    EXPECT_EQ(tavlo_device_transport_id_at(mouse, 2, &type, &id), 0);

    // Only the entity of type "firmware" counts as a version. Its scenario fields "number" and
    // "revision" come out as major and minor.
    ASSERT_EQ(tavlo_device_firmware_count(mouse), 1);
    tavlo_firmware_info fw{};
    ASSERT_EQ(tavlo_device_firmware_at(mouse, 0, &fw), 1);
    EXPECT_EQ(text(fw.prefix, fw.prefixLength), u"ABC");
    EXPECT_EQ(fw.type, 0);
    EXPECT_EQ(fw.major, 1);
    EXPECT_EQ(fw.minor, 2);
    EXPECT_EQ(fw.build, 0x0304);
    EXPECT_EQ(tavlo_device_firmware_at(mouse, 1, &fw), 0);
    // Every entity, the hardware one too, which the versions leave out.
    ASSERT_EQ(tavlo_device_firmware_entity_count(mouse), 2);
    tavlo_firmware_entity entity{};
    ASSERT_EQ(tavlo_device_firmware_entity_at(mouse, 0, &entity), 1);
    EXPECT_EQ(text(entity.version.prefix, entity.version.prefixLength), u"ABC");
    EXPECT_EQ(entity.version.build, 0x0304);
    EXPECT_EQ(entity.active, 1);
    EXPECT_EQ(entity.transportId, 0xC542);
    // The second entity differs from the first in type, activity and transport, so a mix-up of the
    // two would show.
    ASSERT_EQ(tavlo_device_firmware_entity_at(mouse, 1, &entity), 1);
    EXPECT_EQ(text(entity.version.prefix, entity.version.prefixLength), u"HW");
    EXPECT_EQ(entity.version.type, TAVLO_FIRMWARE_TYPE_HARDWARE);
    EXPECT_EQ(entity.version.major, 5);
    EXPECT_EQ(entity.active, 0);
    EXPECT_EQ(entity.transportId, 0x5205);
    // Past the end, below zero and without an output record: each answers 0.
    EXPECT_EQ(tavlo_device_firmware_entity_at(mouse, 2, &entity), 0);
    EXPECT_EQ(tavlo_device_firmware_entity_at(mouse, -1, &entity), 0);
    EXPECT_EQ(tavlo_device_firmware_entity_at(mouse, 0, nullptr), 0);

    // The scenario states the voltage but no level. BatteryRecordIsReadAndWritten expects the same
    // 76, so a change in how it comes about shows in both tests.
    tavlo_battery_info battery{};
    ASSERT_EQ(tavlo_device_get_battery(mouse, &battery), 1);
    EXPECT_EQ(battery.voltage, 3950);
    EXPECT_EQ(battery.level, 76);

    // No transports and no firmware entity: both maps absent, not empty;
    // the list of entities read is empty.
    const tavlo_device_info *headset = findDevice(list.get(), headset_);
    ASSERT_NE(headset, nullptr);
    // A count of -1 says that there is no map, where 0 would say that there is an empty one.
    EXPECT_EQ(tavlo_device_transport_id_count(headset), -1);
    EXPECT_EQ(tavlo_device_firmware_count(headset), -1);
    EXPECT_EQ(tavlo_device_firmware_entity_count(headset), 0);
    EXPECT_EQ(tavlo_device_firmware_entity_count(nullptr), -1);
    EXPECT_EQ(tavlo_device_get_battery(headset, &battery), 1) << "requested, so present";
}

// The counterpart of the test above: with 0 as the first argument the same mouse is listed, but
// its record answers 0 when asked for a battery.
TEST_F(Capi, WithoutBatteryTheRecordsCarryNone)
{
    tavlo_device_list *raw = nullptr;
    Error error(tavlo_enumerate_devices(0, &raw));
    List list(raw);
    ASSERT_EQ(error, nullptr);
    const tavlo_device_info *mouse = findDevice(list.get(), receiver_);
    ASSERT_NE(mouse, nullptr);
    tavlo_battery_info battery{};
    EXPECT_EQ(tavlo_device_get_battery(mouse, &battery), 0);
}

TEST_F(Capi, BatteryRecordIsReadAndWritten)
{
    // Recognisable values, so that a write to the record can be told from none.
    tavlo_battery_info info{4, 3, 42, 1234};
    int32_t answer = -1;
    // The path is 10 units long and names no device. That is an answer of 0 without an error
    // object, not a failure of the call.
    Error error(tavlo_get_battery_info(units(u"sim:nobody"), 10, 0xFF, &info, &answer));
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(info.level, 42) << "untouched when the device cannot be opened";
    EXPECT_EQ(info.voltage, 1234);

    // The same record goes in again and is now overwritten: level 42 becomes 76.
    error.reset(tavlo_get_battery_info(units(receiver_), length(receiver_), 1, &info, &answer));
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(info.level, 76);
    EXPECT_EQ(info.chargeStatus, 2);
}

TEST_F(Capi, PathLengthIsHonoured)
{
    // The units after the length are not part of the path.
    std::u16string longer = receiver_ + u"-more";
    // The buffer holds "sim:capi-receiver-more", but the length given ends at the receiver's name,
    // so the mouse answers.
    tavlo_battery_info info{};
    int32_t answer = 0;
    Error error(tavlo_get_battery_info(units(longer), length(receiver_), 1, &info, &answer));
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(answer, 1);
    // One unit short, the path is "sim:capi-receive", which no device has.
    error.reset(tavlo_get_battery_info(units(receiver_), length(receiver_) - 1, 1, &info, &answer));
    EXPECT_EQ(answer, 0);
}

TEST_F(Capi, PropertyStringsKeepAbsentEmptyAndWideText)
{
    Properties p(tavlo_property_info_new());
    ASSERT_NE(p, nullptr);
    int32_t n = -1;
    // A string never set is a null pointer, and its length is put to 0.
    EXPECT_EQ(tavlo_property_info_get_string(p.get(), TAVLO_PROPERTY_DEVICE_NAME, &n), nullptr);
    EXPECT_EQ(n, 0);
    // Setting a string of length 0 makes it present: from here on the pointer is not null, though
    // the length is 0 as well.
    Error error(tavlo_property_info_set_string(p.get(), TAVLO_PROPERTY_MODEL_NAME_1, units(u""), 0));
    EXPECT_EQ(error, nullptr);
    const tavlo_char16 *s = tavlo_property_info_get_string(p.get(), TAVLO_PROPERTY_MODEL_NAME_1, &n);
    ASSERT_NE(s, nullptr) << "empty is not absent";
    EXPECT_EQ(n, 0);
    // Seven units, the last of them beyond one byte, so a conversion through a narrow character
    // set would lose it.
    const std::u16string wide = u"Gr\u00fc\u00dfe \u263A";
    error.reset(tavlo_property_info_set_string(p.get(), TAVLO_PROPERTY_DEVICE_NAME, units(wide), length(wide)));
    EXPECT_EQ(text(tavlo_property_info_get_string(p.get(), TAVLO_PROPERTY_DEVICE_NAME, &n), n), wide);

    // 7 is not a field. The next call has a valid field but a negative length; both are refused as
    // arguments.
    error.reset(tavlo_property_info_set_string(p.get(), 7, units(wide), length(wide)));
    EXPECT_EQ(tavlo_error_get_kind(error.get()), TAVLO_ERROR_ARGUMENT);
    error.reset(tavlo_property_info_set_string(p.get(), TAVLO_PROPERTY_MODEL_NAME_2, units(wide), -1));
    EXPECT_EQ(tavlo_error_get_kind(error.get()), TAVLO_ERROR_ARGUMENT);
}

TEST_F(Capi, PropertiesAreWrittenAndReadBack)
{
    // Only the first model name and the extended model id are set. Fields left absent are not
    // written, which the untouched "M2" further down shows.
    Properties update(tavlo_property_info_new());
    const std::u16string name = u"M9";
    Error error(tavlo_property_info_set_string(update.get(), TAVLO_PROPERTY_MODEL_NAME_1, units(name),
                                               length(name)));
    tavlo_property_info_set_extended_model_id(update.get(), 9);
    int32_t answer = 0;
    // 0xFF as the index addresses the device at the path itself, not one paired with it.
    error.reset(tavlo_update_device_property(units(headset_), length(headset_), 0xFF, update.get(), &answer));
    ASSERT_EQ(error, nullptr);
    EXPECT_EQ(answer, 1);

    // A fresh record, so the values compared below come from the device and not from the update.
    Properties read(tavlo_property_info_new());
    const std::u16string kept = u"kept";
    // The read does not fill the device name: the text put there beforehand must still be there
    // afterwards.
    error.reset(tavlo_property_info_set_string(read.get(), TAVLO_PROPERTY_DEVICE_NAME, units(kept), length(kept)));
    error.reset(tavlo_get_device_property(units(headset_), length(headset_), 0xFF, read.get(), &answer));
    ASSERT_EQ(error, nullptr);
    EXPECT_EQ(answer, 1);
    int32_t n = 0;
    EXPECT_EQ(text(tavlo_property_info_get_string(read.get(), TAVLO_PROPERTY_MODEL_NAME_1, &n), n), u"M9");
    // Still the scenario's value "6", as the update did not name this field.
    EXPECT_EQ(text(tavlo_property_info_get_string(read.get(), TAVLO_PROPERTY_MODEL_NAME_2, &n), n), u"M2");
    EXPECT_EQ(text(tavlo_property_info_get_string(read.get(), TAVLO_PROPERTY_DEVICE_NAME, &n), n), kept);
    EXPECT_EQ(tavlo_property_info_get_extended_model_id(read.get()), 9);
}

// What the progress callback works on, handed through the interface as its context pointer. It
// lives on the test's stack and so must outlast the call.
struct Progress
{
    std::vector<double> values;
    std::size_t stopAfter = 0; // 0: never
};

// A return of 1 asks the update to stop. With stopAfter at 2 the first call returns 0 and the
// second 1; with 0 it lets the update run to its end.
int32_t TAVLO_CALL record(void *context, double progress)
{
    auto *p = static_cast<Progress *>(context);
    p->values.push_back(progress);
    return p->stopAfter != 0 && p->values.size() >= p->stopAfter ? 1 : 0;
}

TEST_F(Capi, ConfigUpdateReportsProgressThroughTheContext)
{
    // Four equal steps of 16 bytes give four reports. The first is 0 and there is none for 100:
    // the end shows in the answer alone.
    std::vector<uint8_t> image(64, 0xA5);
    Progress progress;
    int32_t answer = 0;
    Error error(tavlo_update_device_config(units(headset_), length(headset_), 0xFF, image.data(),
                                           static_cast<int32_t>(image.size()), record, &progress, &answer));
    ASSERT_EQ(error, nullptr);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(progress.values, (std::vector<double>{0, 25, 50, 75}));

    // An empty image is present: false, not a null reference.
    uint8_t none = 0;
    // Cleared, so that a report from this second update would be seen.
    progress.values.clear();
    error.reset(tavlo_update_device_config(units(headset_), length(headset_), 0xFF, &none, 0, record, &progress,
                                           &answer));
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(answer, 0);
    EXPECT_TRUE(progress.values.empty());
}

TEST_F(Capi, CallbackStopsTheUpdate)
{
    std::vector<uint8_t> image(64, 1);
    Progress progress;
    // The callback refuses at its second report, so 0 and 25 are the only values recorded.
    progress.stopAfter = 2;
    int32_t answer = -1;
    Error error(tavlo_update_device_config(units(headset_), length(headset_), 0xFF, image.data(),
                                           static_cast<int32_t>(image.size()), record, &progress, &answer));
    // A stop by the callback is an error of its own kind, and the answer is put to 0 from the -1
    // it started with.
    EXPECT_EQ(tavlo_error_get_kind(error.get()), TAVLO_ERROR_CALLBACK_ABORTED);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(progress.values, (std::vector<double>{0, 25}));
}

TEST_F(Capi, ExceptionsBecomeErrorKindsWithTheirText)
{
    // The receiver's mouse has no DFU feature.
    uint8_t chunk[16] = {};
    // Starts at -1, so the 0 expected after the failure must have been written by the call.
    int32_t answer = -1;
    Error error(tavlo_update_device_config(units(receiver_), length(receiver_), 1, chunk, 16, nullptr, nullptr,
                                           &answer));
    // The kind alone does not say which feature was missing: the error carries its id as well.
    ASSERT_EQ(tavlo_error_get_kind(error.get()), TAVLO_ERROR_UNSUPPORTED_FEATURE);
    EXPECT_EQ(tavlo_error_get_feature_id(error.get()), 0x00D0);
    EXPECT_FALSE(messageOf(error.get()).empty());
    EXPECT_EQ(answer, 0);

    // The receiver itself speaks HID++ 1.0.
    tavlo_battery_info info{};
    // With index 0xFF the receiver is asked instead of its mouse. No single feature is to blame
    // here, so the feature id is 0.
    error.reset(tavlo_get_battery_info(units(receiver_), length(receiver_), 0xFF, &info, &answer));
    ASSERT_EQ(tavlo_error_get_kind(error.get()), TAVLO_ERROR_INVALID_PROTOCOL_VERSION);
    EXPECT_EQ(tavlo_error_get_feature_id(error.get()), 0);
    EXPECT_FALSE(messageOf(error.get()).empty());

    // Absent records and images: the null-reference failure, never a crash.
    error.reset(tavlo_get_battery_info(units(receiver_), length(receiver_), 1, nullptr, &answer));
    EXPECT_EQ(tavlo_error_get_kind(error.get()), TAVLO_ERROR_NULL_REFERENCE);
    // A null image of size 0 is an error, unlike the empty image with a valid pointer in
    // ConfigUpdateReportsProgressThroughTheContext.
    error.reset(tavlo_update_device_config(units(headset_), length(headset_), 0xFF, nullptr, 0, nullptr, nullptr,
                                           &answer));
    EXPECT_EQ(tavlo_error_get_kind(error.get()), TAVLO_ERROR_NULL_REFERENCE);
    error.reset(tavlo_get_device_property(units(headset_), length(headset_), 0xFF, nullptr, &answer));
    EXPECT_EQ(tavlo_error_get_kind(error.get()), TAVLO_ERROR_NULL_REFERENCE);

    // Misuse of the interface itself.
    error.reset(tavlo_enumerate_devices(0, nullptr));
    EXPECT_EQ(tavlo_error_get_kind(error.get()), TAVLO_ERROR_ARGUMENT);
    // The pointer is valid; only the negative size is refused.
    error.reset(tavlo_update_device_config(units(headset_), length(headset_), 0xFF, chunk, -16, nullptr, nullptr,
                                           &answer));
    EXPECT_EQ(tavlo_error_get_kind(error.get()), TAVLO_ERROR_ARGUMENT);
    error.reset(tavlo_get_battery_info(units(receiver_), -1, 1, &info, &answer));
    EXPECT_EQ(tavlo_error_get_kind(error.get()), TAVLO_ERROR_ARGUMENT);
}

TEST_F(Capi, ZeroUnitInsideAPathOrCommandLineIsRefused)
{
    // Cut at the zero unit, the path would name the receiver.
    const std::u16string path = receiver_ + std::u16string(1, u'\0') + u"x";
    tavlo_battery_info info{4, 3, 42, 1234};
    int32_t answer = -1;
    Error error(tavlo_get_battery_info(units(path), length(path), 1, &info, &answer));
    EXPECT_EQ(tavlo_error_get_kind(error.get()), TAVLO_ERROR_ARGUMENT);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(info.level, 42) << "untouched";
    uint8_t chunk[16] = {};
    // The path is refused before the mouse is asked: otherwise the error would be the missing
    // feature, as in the test above.
    error.reset(tavlo_update_device_config(units(path), length(path), 1, chunk, 16, nullptr, nullptr, &answer));
    EXPECT_EQ(tavlo_error_get_kind(error.get()), TAVLO_ERROR_ARGUMENT);

    // Cut at the zero unit, this would be a valid command that runs and succeeds, and the rest
    // would be lost without notice.
    const std::u16string command = u"/bin/sh -c true" + std::u16string(1, u'\0') + u"; exit 3";
    tavlo_process_info pi{};
    uint32_t result = 99;
    error.reset(tavlo_create_process(nullptr, 0, units(command), length(command), 0, 0, nullptr, 0, nullptr, &pi,
                                     &result));
    EXPECT_EQ(tavlo_error_get_kind(error.get()), TAVLO_ERROR_ARGUMENT);
    // The record is as it was initialised: no handle is marked as present and no process id is
    // set.
    EXPECT_EQ(pi.handlesPresent, 0u) << "nothing started";
    EXPECT_EQ(pi.dwProcessId, 0u);
}

TEST_F(Capi, EnumerationSkipsADeviceItCannotList)
{
    // A HID++ 2.0 device without the name-and-type feature is left out; the
    // list comes all the same.
    const std::vector<std::string> broken = sim::Scenario::loadText(
        R"({"devices": [{"kind": "hidpp20", "name": "capi-broken", "features": [{"id": "0x0003", "index": 1}]}]})",
        "broken.json");
    // Enumerated while the broken device is still on the bus. It is removed before the checks, so
    // a failing ASSERT cannot leave it there for other tests.
    tavlo_device_list *list = nullptr;
    Error error(tavlo_enumerate_devices(0, &list));
    for (const std::string &p : broken)
        HID::VirtualBus::instance().remove(p);
    // No error object at all: the kind of a null error is TAVLO_OK.
    EXPECT_EQ(tavlo_error_get_kind(error.get()), TAVLO_OK);
    ASSERT_NE(list, nullptr);
    // The same enumeration without the broken device. Equal counts show that it was the only one
    // left out.
    tavlo_device_list *without = nullptr;
    Error again(tavlo_enumerate_devices(0, &without));
    EXPECT_EQ(tavlo_device_list_count(list), tavlo_device_list_count(without));
    tavlo_device_list_free(list);
    tavlo_device_list_free(without);
}

// Devices that leave at their first property request: one that goes silent
// (its reads time out at once here), and one behind a receiver that reports
// its link down (its reads would wait their limit). Either way the
// operation answers without asking the device more, but to switch the
// hidden features off again (one request).
TEST_F(Capi, PropertyOperationsOnADeviceThatLeavesEndAtOnce)
{
    // The "leave" knob names the request of feature 0x1806 at which each device goes: function 5
    // for the one that is read, function 1 for the one that is written.
    const std::vector<std::string> added = sim::Scenario::loadText(R"({"devices": [
      {"kind": "hidpp20", "name": "capi-leaving",
       "deviceProperties": {"values": {"5": "M1"}},
       "features": [{"id": "0x1e00", "index": 1, "hidden": true}, {"id": "0x1806", "index": 2, "hidden": true}],
       "knobs": {"immediateTimeouts": true, "leave": {"at": {"feature": "0x1806", "function": 5}}}},
      {"kind": "receiver", "name": "capi-link-down", "maxDevices": 1, "notificationFlags": "0x000100",
       "paired": [{"index": 1, "deviceProperties": {"values": {"5": "M1"}},
                   "features": [{"id": "0x1e00", "index": 1, "hidden": true},
                                {"id": "0x1806", "index": 2, "hidden": true}],
                   "knobs": {"leave": {"at": {"feature": "0x1806", "function": 1}}}}]}
    ]})",
                                                                   "leaving.json");
    // One operation per device: the read goes to the silent one, the write to the one behind the
    // receiver.
    struct Case
    {
        std::u16string path;
        uint8_t index;
        bool get;
    };
    for (const Case &c : {Case{u"sim:capi-leaving", 0xFF, true}, Case{u"sim:capi-link-down", 1, false}}) {
        SCOPED_TRACE(c.get ? "tavlo_get_device_property" : "tavlo_update_device_property");
        Properties info(tavlo_property_info_new());
        // For the write this is the field to be written; for the read it only fills a field that
        // the test does not look at.
        const std::u16string name = u"Desk";
        Error error(tavlo_property_info_set_string(info.get(), TAVLO_PROPERTY_DEVICE_NAME, units(name), length(name)));
        int32_t answer = -1;
        error.reset(c.get ? tavlo_get_device_property(units(c.path), length(c.path), c.index, info.get(), &answer)
                          : tavlo_update_device_property(units(c.path), length(c.path), c.index, info.get(), &answer));
        // A device that left gives no error object, only an answer of 0.
        EXPECT_EQ(error, nullptr);
        EXPECT_EQ(answer, 0);
        int32_t n = 0;
        // Absent after both: the read stores no model name when it fails, and the write was never
        // given one.
        EXPECT_EQ(text(tavlo_property_info_get_string(info.get(), TAVLO_PROPERTY_MODEL_NAME_1, &n), n), u"(absent)");
    }
    // Each device: the probe, the hidden features on (4), then for the read a
    // lookup and the property request it left at, for the write the lookup,
    // the name count and the first piece; then one lookup to switch off.
    auto *silent = dynamic_cast<sim::HidppModel *>(HID::VirtualBus::instance().find("sim:capi-leaving")->model());
    // The casts give null if a path holds another kind of model, which the ASSERT catches before
    // the counts are read.
    auto *receiver = dynamic_cast<sim::Receiver *>(HID::VirtualBus::instance().find("sim:capi-link-down")->model());
    ASSERT_TRUE(silent && receiver);
    // 8 requests for the read and 9 for the write. One more would mean that the operation went on
    // asking after the device had left.
    EXPECT_EQ(silent->requestCount(), 1u + 4u + 2u + 1u);
    EXPECT_EQ(receiver->pairedModel(1)->requestCount(), 1u + 4u + 3u + 1u);
    // Done last, because the plain model pointers above are used while their devices are on the
    // bus.
    for (const std::string &p : added)
        HID::VirtualBus::instance().remove(p);
}

// What the change callback is given, and a way to wait for it.
struct ChangeLog
{
    // Guards the lines: the callback may run on another thread than the test that waits for them.
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::u16string> lines; // "+PATH INDEX NAME"
    // When set, the callback frees this subscription, which is the one it is being called for.
    tavlo_subscription *freeInside = nullptr;

    // Static, as a C callback has no object: the log comes in through the context pointer.
    static void TAVLO_CALL record(void *context, int32_t type, const tavlo_char16 *path, int32_t pathLength,
                                  uint8_t index, const tavlo_device_info *device)
    {
        auto *log = static_cast<ChangeLog *>(context);
        int32_t n = 0;
        const tavlo_char16 *name = tavlo_device_get_name(device, &n);
        // The index is shown by its last digit: 0xFF is 255 and becomes 5, slot 2 stays 2.
        std::u16string line = (type == TAVLO_DEVICE_ADDED ? u"+" : u"-") + text(path, pathLength) + u" " +
                              std::u16string(1, char16_t(u'0' + index % 10)) + u" " + text(name, n);
        // Freed before the line is added, so a test woken by that line knows that the subscription
        // has already ended.
        if (log->freeInside)
            tavlo_subscription_free(log->freeInside);
        std::lock_guard<std::mutex> lock(log->mutex);
        log->lines.push_back(line);
        log->cv.notify_all();
    }

    // True as soon as that many lines are there, at once if they already are. After 10 seconds it
    // gives up, so a missing notification fails the test instead of hanging it.
    bool waitFor(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return lines.size() >= count; });
    }
};

// Adds nothing to its base; it gives the tests with callbacks a suite name of their own, which a
// test filter can select.
class CapiDeviceChangesThreads : public Capi
{
};

TEST_F(CapiDeviceChangesThreads, ArrivalsAndRemovalsReachTheCallbackWithItsContext)
{
    // The context of the subscription, so it has to live until that is freed.
    ChangeLog log;
    tavlo_subscription *subscription = nullptr;
    Error error(tavlo_subscribe_device_changes(&ChangeLog::record, &log, &subscription));
    ASSERT_FALSE(error) << std::string(messageOf(error.get()).begin(), messageOf(error.get()).end());
    ASSERT_NE(subscription, nullptr);

    // One removal, then one arrival; the log must show them in this order.
    HID::VirtualBus::instance().remove("sim:capi-dfu");
    std::vector<std::string> added = sim::Scenario::loadText(
        R"({"devices": [{"kind": "hidpp20", "name": "capi-late", "deviceName": "C Late"}]})", "late.json");
    ASSERT_TRUE(log.waitFor(2));
    // Freed before the late device is removed, so that its removal adds no third line and the
    // lines can be compared without the mutex.
    tavlo_subscription_free(subscription);
    HID::VirtualBus::instance().remove(added[0]);
    EXPECT_EQ(log.lines, (std::vector<std::u16string>{u"-sim:capi-dfu 5 C Headset", u"+sim:capi-late 5 C Late"}));
}

TEST_F(CapiDeviceChangesThreads, TheSubscriptionMayBeFreedFromInsideTheCallback)
{
    ChangeLog log;
    tavlo_subscription *subscription = nullptr;
    Error error(tavlo_subscribe_device_changes(&ChangeLog::record, &log, &subscription));
    ASSERT_FALSE(error);
    // Can be set only now, when the handle is known, and must be set before the removal that
    // triggers the callback.
    log.freeInside = subscription;
    HID::VirtualBus::instance().remove("sim:capi-dfu");
    ASSERT_TRUE(log.waitFor(1));
    // A second change after the subscription ended itself: it must add no line.
    HID::VirtualBus::instance().remove("sim:capi-receiver");
    EXPECT_EQ(log.lines.size(), 1u);
}

// One subscriber ending leaves the receiver's notifications on for the other.
TEST_F(CapiDeviceChangesThreads, TwoSubscribersOnOneReceiverKeepHearingUntilTheLastEnds)
{
    // Two devices share one receiver, and with it the one set of notification flags that both
    // subscriptions need.
    const std::vector<std::string> added = sim::Scenario::loadText(R"({"devices": [
        {"kind": "receiver", "name": "capi-shared", "maxDevices": 2, "knobs": {"immediateTimeouts": true},
         "paired": [{"index": 1, "deviceName": "C Stays"}, {"index": 2, "deviceName": "C Sleeps"}]}]})",
                                                                   "shared.json");
    auto device = HID::VirtualBus::instance().find(added[0]);
    // The scenario above makes this device a receiver, so no checked cast is used.
    auto *receiver = static_cast<sim::Receiver *>(device->model());
    ChangeLog first, second;
    tavlo_subscription *one = nullptr, *other = nullptr;
    Error error(tavlo_subscribe_device_changes(&ChangeLog::record, &first, &one));
    ASSERT_FALSE(error);
    error.reset(tavlo_subscribe_device_changes(&ChangeLog::record, &second, &other));
    ASSERT_FALSE(error);
    // The first subscriber goes while the second still listens; this is the moment at which the
    // flags could be lost.
    tavlo_subscription_free(one);
    // Changes the state of the model only. The message about it is fetched from the receiver and
    // queued by hand below.
    receiver->pairedModel(2)->setOnline(false);
    // Empty when the receiver's flags do not allow link messages, so it also tells whether they
    // are still on.
    auto notification = receiver->linkNotification(2);
    ASSERT_TRUE(notification) << "the notifications were switched off under the second subscriber";
    device->queueInput(*notification);
    ASSERT_TRUE(second.waitFor(1));
    tavlo_subscription_free(other);
    // With the last subscriber gone, the flags are back at 0.
    EXPECT_EQ(receiver->notificationFlags(), 0u);
    HID::VirtualBus::instance().remove(added[0]);
    EXPECT_EQ(second.lines, (std::vector<std::u16string>{u"-sim:capi-shared 2 C Sleeps"}));
}

TEST(CapiDeviceChanges, ANullCallbackOrOutputIsRefused)
{
    // Any value but null will do: it shows that a refused call clears the output. The pointer is
    // only compared, not followed.
    tavlo_subscription *subscription = reinterpret_cast<tavlo_subscription *>(&subscription);
    Error error(tavlo_subscribe_device_changes(nullptr, nullptr, &subscription));
    EXPECT_EQ(tavlo_error_get_kind(error.get()), TAVLO_ERROR_ARGUMENT);
    EXPECT_EQ(subscription, nullptr);
    // Now the callback is valid and the place for the handle is missing.
    error.reset(tavlo_subscribe_device_changes(&ChangeLog::record, nullptr, nullptr));
    EXPECT_EQ(tavlo_error_get_kind(error.get()), TAVLO_ERROR_ARGUMENT);
    tavlo_subscription_free(nullptr);
}

TEST_F(Capi, FeatureTableEntriesAndAnEmptyTableWithoutTheFeatureSet)
{
    tavlo_feature_table *table = nullptr;
    int32_t answer = 0;
    Error e(tavlo_get_feature_table(units(headset_), length(headset_), 0xFF, &table, &answer));
    ASSERT_FALSE(e) << std::string(messageOf(e.get()).begin(), messageOf(e.get()).end());
    EXPECT_EQ(answer, 1);
    // The scenario lists six features at indexes 1 to 6; the root feature at index 0 makes seven.
    ASSERT_EQ(tavlo_feature_table_count(table), 7);
    tavlo_feature_info entry{};
    // Entries stand at the place of their feature index, so position 3 is the feature with index
    // 3. The 0x40 comes from the scenario's "hidden": true.
    ASSERT_EQ(tavlo_feature_table_at(table, 3, &entry), 1);
    EXPECT_EQ(entry.id, 0x1e00);
    EXPECT_EQ(entry.index, 3);
    EXPECT_EQ(entry.type, 0x40);
    EXPECT_EQ(tavlo_feature_table_at(table, 7, &entry), 0);
    EXPECT_EQ(tavlo_feature_table_at(table, -1, &entry), 0);
    tavlo_feature_table_free(table);

    // The mouse has no feature 0x0001 to list the others with. That gives an empty table and an
    // answer of 1, not an error, and the table is freed like a full one.
    e.reset(tavlo_get_feature_table(units(receiver_), length(receiver_), 1, &table, &answer));
    ASSERT_FALSE(e);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(tavlo_feature_table_count(table), 0);
    tavlo_feature_table_free(table);

    e.reset(tavlo_get_feature_table(units(receiver_), length(receiver_), 1, nullptr, &answer));
    EXPECT_EQ(tavlo_error_get_kind(e.get()), TAVLO_ERROR_ARGUMENT);
}

TEST_F(Capi, RawFeatureCallAnswersErrorsAndRefusals)
{
    tavlo_feature_answer answer{};
    int32_t result = -1;
    const uint8_t params[] = {0x12, 0x34};
    // Feature 0x1001 has index 3 in the scenario, and the answer reports this index.
    Error e(tavlo_call_feature(units(receiver_), length(receiver_), 1, 0x1001, 0, params, 2, &answer, &result));
    ASSERT_FALSE(e);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(answer.featureIndex, 3);
    EXPECT_EQ(answer.errorCode, 0);
    ASSERT_GE(answer.length, 3);
    // The voltage, high byte first: 0x0F6E is 3950, the value in the scenario.
    EXPECT_EQ(answer.bytes[0], 0x0F);
    EXPECT_EQ(answer.bytes[1], 0x6E);

    // An error answer: the call works, the answer is 0 with the code.
    e.reset(tavlo_call_feature(units(receiver_), length(receiver_), 1, 0x1001, 9, nullptr, 0, &answer, &result));
    ASSERT_FALSE(e);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(answer.errorCode, 7);
    EXPECT_EQ(answer.length, 0);

    // A feature the device lacks is an error object with its id, unlike the error answer above,
    // where the device itself refused the function.
    e.reset(tavlo_call_feature(units(receiver_), length(receiver_), 1, 0x4242, 0, nullptr, 0, &answer, &result));
    EXPECT_EQ(tavlo_error_get_kind(e.get()), TAVLO_ERROR_UNSUPPORTED_FEATURE);
    EXPECT_EQ(tavlo_error_get_feature_id(e.get()), 0x4242);

    // One byte more than a request may carry.
    const uint8_t many[TAVLO_FEATURE_PARAMETERS_MAX + 1] = {};
    struct Case
    {
        uint8_t function;
        const uint8_t *params;
        int32_t length;
        tavlo_feature_answer *answer;
    };
    // One fault each: a function beyond the four bits HID++ has for it, too many parameters, a
    // length without parameters, a negative length, and no answer record.
    for (const Case &c : {Case{16, nullptr, 0, &answer}, Case{0, many, TAVLO_FEATURE_PARAMETERS_MAX + 1, &answer},
                          Case{0, nullptr, 2, &answer}, Case{0, many, -1, &answer}, Case{0, nullptr, 0, nullptr}}) {
        e.reset(tavlo_call_feature(units(receiver_), length(receiver_), 1, 0x1001, c.function, c.params, c.length,
                                   c.answer, &result));
        EXPECT_EQ(tavlo_error_get_kind(e.get()), TAVLO_ERROR_ARGUMENT) << int(c.function) << " " << c.length;
        // Zeroed in each round, although the calls before may have left another value.
        EXPECT_EQ(result, 0);
    }
}

// Needs no device: each accessor is given null in place of its object and must answer with its
// value for nothing.
TEST(CapiNull, AccessorsTakeNull)
{
    // A null error reads as success, so a caller can ask for the kind without testing the pointer
    // first.
    EXPECT_EQ(tavlo_error_get_kind(nullptr), TAVLO_OK);
    int32_t n = -1;
    EXPECT_EQ(tavlo_error_get_message(nullptr, &n), nullptr);
    // Changed from -1: the length is written even when there is no text.
    EXPECT_EQ(n, 0);
    // A missing list counts 0, while the transport ids of a missing record count -1, the value for
    // an absent map.
    EXPECT_EQ(tavlo_device_list_count(nullptr), 0);
    EXPECT_EQ(tavlo_device_list_at(nullptr, 0), nullptr);
    EXPECT_EQ(tavlo_device_get_name(nullptr, &n), nullptr);
    EXPECT_EQ(tavlo_device_get_unit_id(nullptr, &n), nullptr);
    EXPECT_EQ(tavlo_device_transport_id_count(nullptr), -1);
    EXPECT_EQ(tavlo_device_get_battery(nullptr, nullptr), 0);
    EXPECT_EQ(tavlo_property_info_get_string(nullptr, 0, &n), nullptr);
    // Freeing null is allowed, as with free(), so cleanup code needs no test.
    tavlo_error_free(nullptr);
    tavlo_device_list_free(nullptr);
    tavlo_property_info_free(nullptr);
    EXPECT_EQ(tavlo_feature_table_count(nullptr), 0);
    EXPECT_EQ(tavlo_feature_table_at(nullptr, 0, nullptr), 0);
    tavlo_feature_table_free(nullptr);
}

#ifndef _WIN32

// Waits for a child of this process and gives its exit code, or -1 if the wait fails or a signal
// ended it. The wait also reaps the child, so it works once for each process id.
int exitCodeOf(uint32_t pid)
{
    int status = 0;
    if (::waitpid(static_cast<pid_t>(pid), &status, 0) != static_cast<pid_t>(pid) || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Reading the descriptor's flags fails on a closed one and changes nothing on an open one.
bool isOpen(intptr_t fd)
{
    return ::fcntl(static_cast<int>(fd), F_GETFD) != -1;
}

TEST(CapiProcess, HandsTheHandlesToTheCaller)
{
    const std::u16string command = u"/bin/sh -c \"exit 3\"";
    tavlo_process_info pi{};
    // Not 0, so that the success code expected below must come from the call.
    uint32_t result = 99;
    Error error(tavlo_create_process(nullptr, 0, units(command), length(command), 0, 0, nullptr, 0, nullptr, &pi,
                                     &result));
    ASSERT_EQ(error, nullptr);
    ASSERT_EQ(result, 0u);
    // There is no separate thread id or thread handle here: the id repeats that of the process,
    // and the flag for the handle stays clear.
    EXPECT_EQ(pi.dwProcessId, pi.dwThreadId);
    EXPECT_EQ(pi.handlesPresent & TAVLO_THREAD_HANDLE_PRESENT, 0u);
    // The process handle is optional, so it is looked at only when the flag says that it is there.
    // Here it is a file descriptor.
    if (pi.handlesPresent & TAVLO_PROCESS_HANDLE_PRESENT) {
        EXPECT_TRUE(isOpen(pi.hProcess)) << "still open after the call: the caller owns it";
    }
    // The exit status is there while the handle is held.
    EXPECT_EQ(exitCodeOf(pi.dwProcessId), 3);
    if (pi.handlesPresent & TAVLO_PROCESS_HANDLE_PRESENT) {
        // The caller closes the handle itself; afterwards the descriptor must be gone.
        tavlo_close_handle(pi.hProcess);
        EXPECT_FALSE(isOpen(pi.hProcess));
    }
}

TEST(CapiProcess, StartupDataAndFailures)
{
    // Standard output into a pipe through the start-up record.
    int fds[2];
    // Both ends close when the child starts its program, so it keeps only the copy that becomes
    // its standard output.
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    // With the application given separately, the command line supplies the arguments, the first of
    // which is the program's own name.
    const std::u16string application = u"/bin/sh";
    const std::u16string command = u"sh -c \"printf hi\"";
    const std::u16string title = u"t";
    tavlo_startup_info si{};
    si.lpTitle = units(title);
    si.lpTitleLength = length(title);
    si.dwFlags = 0x100; // STARTF_USESTDHANDLES
    si.hStdOutput = fds[1];
    // Marks the one handle that is set; the others in the zeroed record do not count as given.
    si.handlesPresent = TAVLO_STD_OUTPUT_PRESENT;
    tavlo_process_info pi{};
    uint32_t result = 99;
    Error error(tavlo_create_process(units(application), length(application), units(command), length(command), 0,
                                     0, nullptr, 0, &si, &pi, &result));
    ::close(fds[1]);
    ASSERT_EQ(error, nullptr);
    ASSERT_EQ(result, 0u);
    char buffer[8] = {};
    // The test's copy of the writing end is closed by now, so if the child writes nothing, the
    // read returns 0 instead of waiting forever.
    EXPECT_EQ(::read(fds[0], buffer, sizeof buffer), 2);
    // The buffer was zeroed and is longer than the two bytes read, so the text is terminated.
    EXPECT_EQ(std::string(buffer), "hi");
    ::close(fds[0]);
    EXPECT_EQ(exitCodeOf(pi.dwProcessId), 0);
    if (pi.handlesPresent & TAVLO_PROCESS_HANDLE_PRESENT)
        tavlo_close_handle(pi.hProcess);

    // A program that cannot start: its error code, the record untouched.
    const std::u16string missing = u"/nonexistent/program";
    // A process id set by hand shows whether a failed start writes to the record.
    tavlo_process_info untouched{};
    untouched.dwProcessId = 12345;
    // Only the application is given; the command line is null with length 0.
    error.reset(tavlo_create_process(units(missing), length(missing), nullptr, 0, 0, 0, nullptr, 0, nullptr,
                                     &untouched, &result));
    EXPECT_EQ(error, nullptr);
    // A program that cannot start is reported in the result, while the error object stays null.
    EXPECT_NE(result, 0u);
    EXPECT_EQ(untouched.dwProcessId, 12345u);
    EXPECT_EQ(untouched.handlesPresent, 0u);
}

#endif

} // namespace

namespace {

// The project's one version number, MAJOR.MINOR.PATCH, zero-terminated in
// static storage.
TEST(CapiVersion, IsTheProjectVersion)
{
    int32_t length = -1;
    const tavlo_char16 *units = tavlo_version(&length);
    ASSERT_NE(units, nullptr);
    // Each unit is narrowed to a char, which is enough for digits and dots.
    const std::string text(units, units + length);
    EXPECT_EQ(units[length], 0);
    EXPECT_EQ(text, TAVLO_TEST_VERSION);
    // The length may be left out, and the same storage is returned each time, so the pointers are
    // equal.
    EXPECT_EQ(tavlo_version(nullptr), units);
}

} // namespace

namespace {

// Gives "(absent)" for an error that belongs to no device.
std::u16string pathOf(const tavlo_error *e)
{
    int32_t n = -1;
    const tavlo_char16 *p = tavlo_error_get_path(e, &n);
    return text(p, n);
}

std::u16string stepOf(const tavlo_error *e)
{
    int32_t n = -1;
    const tavlo_char16 *p = tavlo_error_get_step(e, &n);
    return text(p, n);
}

// After a refused property write the thread's failure names the refused
// field and the one written before it, the device and the step; a call
// that answers 1, or any other call, leaves none.
TEST_F(Capi, LastFailureNamesTheRefusedField)
{
    Properties update(tavlo_property_info_new());
    // The 15 units of the second text are accepted by the record; it is the write to the device
    // that refuses them.
    const std::u16string name = u"Renamed", tooLong = u"ABCDEFGHIJKLMNO";
    Error error(tavlo_property_info_set_string(update.get(), TAVLO_PROPERTY_DEVICE_NAME, units(name), length(name)));
    error.reset(tavlo_property_info_set_string(update.get(), TAVLO_PROPERTY_MODEL_NAME_1, units(tooLong),
                                               length(tooLong)));
    int32_t answer = -1;
    // The device name is written first and goes through, then the first model name is refused. The
    // call reports this as an answer of 0 without an error object.
    error.reset(tavlo_update_device_property(units(headset_), length(headset_), 0xFF, update.get(), &answer));
    ASSERT_EQ(error, nullptr);
    EXPECT_EQ(answer, 0);

    // Asked twice, it answers twice; the reading of the error is a call too.
    Error failure(tavlo_last_failure());
    ASSERT_NE(failure, nullptr);
    failure.reset(tavlo_last_failure());
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(tavlo_error_get_kind(failure.get()), TAVLO_ERROR_REFUSED);
    const std::u16string message = messageOf(failure.get());
    // Searching backwards from position 0 matches only at the start, so this tests the beginning
    // of the message; its end may vary.
    EXPECT_EQ(message.rfind(u"model name 1 was not written: ", 0), 0u) << std::string(message.begin(), message.end());
    EXPECT_NE(message.find(u"; written before it: the device name"), std::u16string::npos);
    EXPECT_EQ(pathOf(failure.get()), headset_);
    EXPECT_EQ(tavlo_error_get_index(failure.get()), 0xFF);
    EXPECT_EQ(stepOf(failure.get()), u"property write");
    // The accessors above were calls that succeeded, so the thread has no failure left, while the
    // object fetched earlier could still be read.
    EXPECT_EQ(Error(tavlo_last_failure()), nullptr);

    // A null text makes the field absent again, which leaves only the device name to write, and
    // the update succeeds.
    error.reset(tavlo_property_info_set_string(update.get(), TAVLO_PROPERTY_MODEL_NAME_1, nullptr, 0));
    error.reset(tavlo_update_device_property(units(headset_), length(headset_), 0xFF, update.get(), &answer));
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(Error(tavlo_last_failure()), nullptr);
}

// A returned error keeps its kind; the thread's failure has the same kind
// and says where it was met. A failure of the interface itself names no
// device.
TEST_F(Capi, LastFailureOfAReturnedError)
{
    uint8_t chunk[16] = {};
    int32_t answer = -1;
    Error error(tavlo_update_device_config(units(receiver_), length(receiver_), 1, chunk, 16, nullptr, nullptr,
                                           &answer));
    // Fetched before anything is read from the returned error, since any accessor would clear the
    // thread's failure.
    Error failure(tavlo_last_failure());
    ASSERT_EQ(tavlo_error_get_kind(error.get()), TAVLO_ERROR_UNSUPPORTED_FEATURE);
    EXPECT_EQ(tavlo_error_get_kind(failure.get()), TAVLO_ERROR_UNSUPPORTED_FEATURE);
    EXPECT_EQ(tavlo_error_get_feature_id(failure.get()), 0x00D0);
    EXPECT_EQ(pathOf(failure.get()), receiver_);
    // The slot of the mouse, not 0xFF: the failure names the device that was asked, behind the
    // receiver's path.
    EXPECT_EQ(tavlo_error_get_index(failure.get()), 1);
    EXPECT_EQ(stepOf(failure.get()), u"feature lookup");

    error.reset();
    failure.reset();
    // (Freeing an error is a call too: both go first.)
    Error argument(tavlo_get_battery_info(units(receiver_), -1, 1, nullptr, &answer));
    // The holder is empty at this point, so the reset frees nothing.
    failure.reset(tavlo_last_failure());
    EXPECT_EQ(tavlo_error_get_kind(argument.get()), TAVLO_ERROR_ARGUMENT);
    EXPECT_EQ(tavlo_error_get_kind(failure.get()), TAVLO_ERROR_ARGUMENT);
    // The arguments were refused before any device was involved, so path and step are absent and
    // the index is -1, which no device index can be.
    EXPECT_EQ(pathOf(failure.get()), u"(absent)");
    EXPECT_EQ(tavlo_error_get_index(failure.get()), -1);
    EXPECT_EQ(stepOf(failure.get()), u"(absent)");
}

// A device paired at a slot that never answers: the operation answers 0,
// and the failure is a time-out of the protocol probe at that slot.
TEST(CapiFailures, ATimeOutNamesTheProbeAndTheSlot)
{
    // There is no fixture here, so devices left by earlier tests are taken off first.
    HID::VirtualBus::instance().clear();
    auto silent = std::make_shared<sim::Hidpp20Device>(samples::mouse());
    sim::Knobs knobs;
    // The device answers no request at all, so the first one, the protocol probe, already runs
    // into its limit.
    knobs.drop.all = true;
    silent->setKnobs(knobs);
    // Six slots with the silent device in the second; the index expected in the failure is this
    // slot.
    BusDevice receiver(busDeviceInfo("capi-silent-receiver"), samples::receiver(6, {{2, silent}}));
    const std::u16string path = u"sim:capi-silent-receiver";
    tavlo_battery_info info{};
    int32_t answer = -1;
    Error error(tavlo_get_battery_info(units(path), length(path), 2, &info, &answer));
    // A time-out is no error object either: the reason can be had only from the thread's failure.
    ASSERT_EQ(error, nullptr);
    EXPECT_EQ(answer, 0);
    Error failure(tavlo_last_failure());
    EXPECT_EQ(tavlo_error_get_kind(failure.get()), TAVLO_ERROR_TIMEOUT);
    EXPECT_EQ(messageOf(failure.get()), u"no answer to the protocol probe within 2000 ms");
    EXPECT_EQ(tavlo_error_get_index(failure.get()), 2);
    EXPECT_EQ(stepOf(failure.get()), u"protocol probe");
}

// A device that leaves during its battery read is listed with the reset
// battery state, and its entry's battery failure names the platform error.
TEST(CapiFailures, AnEntryCarriesTheFailureOfItsBatteryRead)
{
    HID::VirtualBus::instance().clear();
    // The first device goes during its battery request; the second one works and shows that the
    // failure stays with its own entry.
    BusDevice leaving(busDeviceInfo("capi-leaving"),
                      std::make_shared<LeavingDevice>(samples::mouse("Leaving"), samples::Battery));
    BusDevice fine(busDeviceInfo("capi-fine"), std::make_shared<sim::Hidpp20Device>(samples::mouse("Fine")));
    tavlo_device_list *raw = nullptr;
    Error error(tavlo_enumerate_devices(1, &raw));
    List list(raw);
    ASSERT_EQ(error, nullptr);
    // The enumeration as a whole succeeded, so the thread has no failure; what went wrong is kept
    // in the entry.
    EXPECT_EQ(Error(tavlo_last_failure()), nullptr);

    const tavlo_device_info *left = findDevice(list.get(), u"sim:capi-leaving");
    ASSERT_NE(left, nullptr);
    // Each member starts at 9, so the reset values below must all have been written.
    tavlo_battery_info battery{9, 9, 9, 9};
    // The battery counts as present because it was asked for, even though reading it failed.
    ASSERT_EQ(tavlo_device_get_battery(left, &battery), 1);
    EXPECT_EQ(battery.chargeStatus, TAVLO_CHARGE_STATUS_UNKNOWN);
    EXPECT_EQ(battery.chargeSpeedStatus, TAVLO_CHARGE_SPEED_STATUS_UNKNOWN);
    EXPECT_EQ(battery.level, 0);
    EXPECT_EQ(battery.voltage, 0);
    // The caller owns the error returned here, so it is wrapped to be freed.
    Error failure(tavlo_device_get_battery_failure(left));
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(tavlo_error_get_kind(failure.get()), TAVLO_ERROR_PLATFORM);
    EXPECT_NE(messageOf(failure.get()).find(u"the device left"), std::u16string::npos);
    EXPECT_EQ(stepOf(failure.get()), u"battery-status request");
    EXPECT_EQ(pathOf(failure.get()), u"sim:capi-leaving");

    const tavlo_device_info *ok = findDevice(list.get(), u"sim:capi-fine");
    ASSERT_NE(ok, nullptr);
    // No failure for a battery that was read, nor for a null entry.
    EXPECT_EQ(Error(tavlo_device_get_battery_failure(ok)), nullptr);
    EXPECT_EQ(Error(tavlo_device_get_battery_failure(nullptr)), nullptr);
    HID::VirtualBus::instance().clear();
}

} // namespace

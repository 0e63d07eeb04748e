/*
 * Checks how enumeration turns the HID interfaces of an emulated device tree into a list of parent
 * device paths, and how its errors surface. Each test adds nodes and interfaces, may make a node
 * vanish or a call fail, then runs paths() and compares the result or the recorded calls. An
 * interface without a usable node is left out and the others still count, while a failing platform
 * call ends the enumeration with an exception.
 */
#include "Win32Fixture.h"
#include "hid/DeviceMonitor.h"
#include "hid/PlatformBackend.h"
#include "misc/Log.h"
#include "misc/windows/ErrorCategory.h"
#include "support/Descriptors.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <system_error>
#include <thread>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class Enumerate : public Win32Test
{
protected:
    // Keeps the paths in the order of the reports, duplicates included, so a parent reported twice
    // would show. Exceptions pass through to the test.
    std::vector<std::string> paths()
    {
        std::vector<std::string> out;
        HID::platform::enumerate([&](const std::string &path) { out.push_back(path); });
        return out;
    }

    // The two names are separate because they can differ: CM_Get_Device_IDW is expected in the
    // message without its W.
    void expectConfigManagerFailure(const std::string &function, const char *text)
    {
        emu().failCall(function, 0x1F); // any result but the expected ones
        try {
            paths();
            ADD_FAILURE() << "no exception";
        }
        catch (const std::system_error &e) {
            EXPECT_EQ(e.code().value(), 1287);
            EXPECT_EQ(&e.code().category(), &windows::category());
            // rfind with start position 0 can match only at the very beginning, so this is a
            // prefix test; the text after the colon is left open.
            EXPECT_EQ(std::string(e.what()).rfind(std::string(text) + ": ", 0), 0u) << e.what();
        }
    }
};

TEST_F(Enumerate, ReportsEachParentOnceInTheOrderOfItsFirstInterface)
{
    DEVINST receiver = emu().addNode(u"USB\\VID_1209&PID_5201&MI_02\\7&1");
    DEVINST mouse = emu().addNode(u"USB\\VID_1209&PID_5203\\5&2");
    emu().addInterface(receiver, spec(u"\\\\?\\hid#a1", u"HID\\A1"));
    emu().addInterface(mouse, spec(u"\\\\?\\hid#b1", u"HID\\B1"));
    // Comes after the mouse's interface, so comparing with just the preceding parent would report
    // the receiver twice.
    emu().addInterface(receiver, spec(u"\\\\?\\hid#a2", u"HID\\A2"));
    emu().addInterface(receiver, spec(u"\\\\?\\hid#a3", u"HID\\A3"));

    EXPECT_THAT(paths(), ElementsAre("USB\\VID_1209&PID_5201&MI_02\\7&1", "USB\\VID_1209&PID_5203\\5&2"));
    // Every call starts afresh.
    EXPECT_EQ(paths().size(), 2u);
    EXPECT_THAT(emu().calls("SetupDiGetClassDevsW"),
                ElementsAre("SetupDiGetClassDevsW(null, null, 12)", "SetupDiGetClassDevsW(null, null, 12)"));
}

TEST_F(Enumerate, NoInterfaceReportsNothing)
{
    EXPECT_THAT(paths(), IsEmpty());
    // The call for index 0 already ends the listing, so no second one is expected.
    EXPECT_THAT(emu().calls("SetupDiEnumDeviceInterfaces"),
                ElementsAre("SetupDiEnumDeviceInterfaces(null, 0)"));
}

TEST_F(Enumerate, SkipsAnInterfaceWhoseNodeVanishedAfterListing)
{
    DEVINST a = emu().addNode(u"USB\\A");
    DEVINST b = emu().addNode(u"USB\\B");
    // addInterface returns the interface's own node, not the parent: USB\A itself stays in the
    // tree and is still not reported.
    DEVINST gone = emu().addInterface(a, spec(u"\\\\?\\hid#a", u"HID\\A"));
    emu().addInterface(b, spec(u"\\\\?\\hid#b", u"HID\\B"));
    emu().vanishNode(gone);
    EXPECT_THAT(paths(), ElementsAre("USB\\B"));
}

TEST_F(Enumerate, SkipsAnInterfaceWhoseNodeHasNoParent)
{
    // As Wine's own virtual HID devices are; a node that vanishes right after
    // its status was read looks the same.
    emu().addInterface(0, spec(u"\\\\?\\hid#root", u"HID\\ROOT"));
    DEVINST b = emu().addNode(u"USB\\B");
    emu().addInterface(b, spec(u"\\\\?\\hid#b", u"HID\\B"));
    EXPECT_THAT(paths(), ElementsAre("USB\\B"));
}

TEST_F(Enumerate, FetchesTheInterfaceDetailInTwoCalls)
{
    DEVINST a = emu().addNode(u"USB\\A");
    emu().addInterface(a, spec(u"\\\\?\\hid#a", u"HID\\A"));
    paths();
    // The size query, then the fill with the size it gave: 4 + (9 + 1) * 2.
    EXPECT_THAT(emu().calls("SetupDiGetDeviceInterfaceDetailW"),
                ElementsAre("SetupDiGetDeviceInterfaceDetailW(null, 0, size, null)",
                            "SetupDiGetDeviceInterfaceDetailW(buffer, 24, null, device)"));
    // One ID is read, the parent's: length 6 is the five characters of USB\A and a terminator.
    EXPECT_THAT(emu().calls("CM_Get_Device_IDW"), ElementsAre("CM_Get_Device_IDW(1, 6, 0)"));
}

TEST_F(Enumerate, NonUtf16InstanceIdsFailTheEnumeration)
{
    // 0xD800 is a high surrogate with no low one after it, so the ID cannot be converted to UTF-8.
    emu().addInterface(emu().addNode(std::u16string(u"USB\\") + char16_t(0xD800)),
                       spec(u"\\\\?\\hid#a", u"HID\\A"));
    EXPECT_THROW(paths(), std::range_error);
}

TEST_F(Enumerate, PlatformFailuresCarryTheCallName)
{
    emu().failCall("SetupDiGetClassDevsW", ERROR_ACCESS_DENIED);
    try {
        paths();
        FAIL();
    }
    catch (const std::system_error &e) {
        EXPECT_EQ(e.code().value(), int(ERROR_ACCESS_DENIED));
        EXPECT_STREQ(e.what(), "SetupDiGetClassDevs: Access is denied.");
    }

    emu().addInterface(emu().addNode(u"USB\\A"), spec(u"\\\\?\\hid#a", u"HID\\A"));
    emu().failCall("SetupDiEnumDeviceInterfaces", ERROR_GEN_FAILURE);
    // The inner catch checks the text and throws again, since EXPECT_THROW must see the exception
    // itself.
    EXPECT_THROW(
        try { paths(); } catch (const std::system_error &e) {
            EXPECT_STREQ(e.what(), "SetupDiEnumDeviceInterfaces: A device attached to the system is not functioning.");
            throw;
        },
        std::system_error);

    // The first detail call is the size query; the 2 picks the second call, the fill, to fail.
    emu().failCall("SetupDiGetDeviceInterfaceDetailW", ERROR_GEN_FAILURE, 2);
    EXPECT_THROW(
        try { paths(); } catch (const std::system_error &e) {
            EXPECT_EQ(std::string(e.what()).rfind("SetupDiGetDeviceInterfaceDetail: ", 0), 0u);
            throw;
        },
        std::system_error);
}

TEST_F(Enumerate, ConfigurationManagerFailuresAreCode1287)
{
    emu().addInterface(emu().addNode(u"USB\\A"), spec(u"\\\\?\\hid#a", u"HID\\A"));
    // Each injected failure is used up by its own run, so the next run gets past that call and
    // reaches the later one.
    expectConfigManagerFailure("CM_Get_DevNode_Status", "CM_Get_DevNode_Status");
    expectConfigManagerFailure("CM_Get_Parent", "CM_Get_Parent");
    expectConfigManagerFailure("CM_Get_Device_ID_Size", "CM_Get_Device_ID_Size");
    expectConfigManagerFailure("CM_Get_Device_IDW", "CM_Get_Device_ID");
}

class Monitor : public HID::DeviceMonitor
{
public:
    std::vector<std::string> added;

protected:
    void addDevice(const char *path) override { added.push_back(path); }
    void removeDevice(const char *) override {}
};

TEST_F(Enumerate, StopBeforeRunLetsTheMonitorReturnAfterItsEnumeration)
{
    emu().addInterface(emu().addNode(u"USB\\A"), spec(u"\\\\?\\hid#a", u"HID\\A"));
    Monitor monitor;
    monitor.enumerate();
    EXPECT_THAT(monitor.added, ElementsAre("USB\\A"));

    LogCapture log;
    Log::init("");
    // Cleared so that the next check counts just what run() reports.
    monitor.added.clear();
    monitor.stop(); // before run(): run returns right after its enumeration
    monitor.run();
    EXPECT_THAT(monitor.added, ElementsAre("USB\\A"));
    // Hot plug is there: no warning that it is not.
    EXPECT_THAT(log.lines(), IsEmpty());
}

} // namespace

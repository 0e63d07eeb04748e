// Every HIDPPWrapper entry point picks up the scenario named by
// TAVLO_SIMULATE. Loading happens once per process, so each case runs in a
// fresh child process (the "threadsafe" death-test style re-executes the
// test program).
#include "native/HIDPPWrapper.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

using namespace TavloNative;

namespace {

const char *const Scenario = R"({
  "devices": [
    { "kind": "hidpp20", "name": "env-mouse", "deviceName": "Env Mouse", "deviceType": "mouse",
      "transports": ["usb"], "modelIds": ["0xc542"],
      "firmware": [ { "type": "firmware", "prefix": "ENV", "number": 1, "revision": 2, "build": 3,
                      "active": true, "transportId": "0xc542" } ],
      "battery": { "voltage": 3950, "flags": "0x00" },
      "features": [ { "id": "0x0003", "index": 1 }, { "id": "0x0005", "index": 2 },
                    { "id": "0x1001", "index": 3 } ] }
  ]
})";

// Names the parent's scenario file for the death test's child, which runs
// SetUp again.
const char *const FileVariable = "TAVLO_TEST_ENVIRONMENT_FILE";

void setVariable(const char *name, const std::string &value)
{
#ifdef _WIN32
    _putenv_s(name, value.c_str()); // an empty value removes it
#else
    if (value.empty())
        unsetenv(name);
    else
        setenv(name, value.c_str(), 1);
#endif
}

class Environment : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        if (const char *inherited = std::getenv(FileVariable)) {
            file_ = inherited;
            return;
        }
        // One file per process and test: test programs of several build
        // trees may run these cases at the same time.
        const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
        file_ = ::testing::TempDir() + "tavlo-env-" + test->name() + "-" + std::to_string(getpid()) + ".json";
        std::ofstream(file_) << Scenario;
        setVariable(FileVariable, file_);
        owner_ = true;
    }
    void TearDown() override
    {
        if (!owner_)
            return;
        setVariable(FileVariable, "");
        std::remove(file_.c_str());
    }

    void simulate() const { setVariable("TAVLO_SIMULATE", file_); }

    std::string file_;
    bool owner_ = false;
};

TEST_F(Environment, EnumerationLoadsTheScenario)
{
    EXPECT_EXIT(
        {
            simulate();
            auto list = HIDPPWrapper::EnumerateDevices(true);
            bool ok = list->Count() == 1 && (*list)[0]->Name.ToUtf8() == "Env Mouse" &&
                      (*list)[0]->BatteryInfo->Level == 76;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Environment, DeviceOperationsLoadTheScenario)
{
    EXPECT_EXIT(
        {
            simulate();
            auto info = std::make_shared<BatteryInfo>();
            std::exit(HIDPPWrapper::GetBatteryInfo(HostString(u"sim:env-mouse"), 0xFF, info) && info->Level == 76
                          ? 0
                          : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace

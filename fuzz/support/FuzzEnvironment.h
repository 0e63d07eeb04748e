#pragma once

// What every fuzz target sets up once: no real devices, no scenario file, and
// log output formatted (when switched on) but thrown away.

#include "hid/linux/HidrawSettings.h"
#include "misc/Log.h"

#include <cstdlib>
#include <iostream>
#include <streambuf>

namespace fuzz {

class NullBuffer : public std::streambuf
{
protected:
    int overflow(int c) override { return c == traits_type::eof() ? 0 : c; }
    std::streamsize xsputn(const char *, std::streamsize n) override { return n; }
};

inline void setUpEnvironment()
{
    // Only virtual devices: the fuzzer must never talk to real hardware.
    HID::HidrawSettings settings;
    settings.sysfsRoot.clear();
    HID::HidrawSettings::set(settings);
    ::unsetenv("TAVLO_SIMULATE");
    ::unsetenv("HIDPP_LOG");
    // libFuzzer and the sanitizers write to the descriptor, not to std::cerr.
    static NullBuffer sink;
    std::cerr.rdbuf(&sink);
}

// Every level and category on (all messages formatted), or the defaults.
inline void setLogging(bool all)
{
    Log::DebugLevel.reset(all);
    Log::InfoLevel.reset(all);
    Log::WarningLevel.reset(all);
    Log::ErrorLevel.reset(true);
}

} // namespace fuzz

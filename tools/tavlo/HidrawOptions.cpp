// tavlo hid --watch: the devices present, then every arrival and removal
// until Ctrl-C.
// tavlo hid --descriptor FILE [--json]: a raw report descriptor saved from a
// device (as sysfs shows it in report_descriptor) parsed into the model.

#include "CommandLine.h"
#include "DescriptorJson.h"
#include "HidText.h"
#include "HidrawOptions.h"
#include "TerminalText.h"

#include "hid/DescriptorParser.h"
#include "hid/DeviceMonitor.h"
#include "hid/RawDevice.h"
#include "hid/ReportDescriptor.h"

#include <csignal>
#include <exception>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <pthread.h>
#include <signal.h>
#include <time.h>
#endif

namespace {

int showDescriptorFile(const std::string &file, bool json)
{
    // readSmallFile names the file in its own errors; the parser does not.
    const std::vector<uint8_t> bytes = readSmallFile(file);
    if (bytes.empty())
        throw std::runtime_error(file + ": empty report descriptor");
    HID::ReportDescriptor descriptor;
    try {
        descriptor = HID::DescriptorParser::parse(bytes);
    }
    catch (const std::runtime_error &e) {
        throw std::runtime_error(file + ": " + e.what());
    }
    printDescriptorModel(std::cout, descriptor, json);
    return 0;
}

// One line per arrival ("+ path  vvvv:pppp  name  HID++ types") and
// removal ("- path"), flushed at once.
class Watcher : public HID::DeviceMonitor
{
protected:
    void addDevice(const char *path) override
    {
        std::string line = "+ " + terminalText(path);
        try {
            HID::RawDevice device(path);
            line += "  " + hex4(device.vendorID()) + ":" + hex4(device.productID()) + "  " +
                    terminalText(device.name()) + "  " +
                    hidppReportTypes(hidppFlagsQuietly(device.reportDescriptor()));
        }
        catch (const std::exception &e) {
            line += "  cannot open: " + terminalText(e.what());
        }
        print(line);
    }

    void removeDevice(const char *path) override { print("- " + terminalText(path)); }

private:
    void print(const std::string &line)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        std::cout << line << std::endl;
    }

    std::mutex _mutex;
};

#ifndef _WIN32

// The monitor runs on a thread of its own; this one waits for Ctrl-C (or
// SIGTERM), which every thread has blocked, or for the monitor to end.
int watch()
{
    sigset_t signals, previous;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGUSR1); // the monitor has ended by itself
    if (pthread_sigmask(SIG_BLOCK, &signals, &previous) != 0)
        throw std::runtime_error("pthread_sigmask failed");

    std::cout << "Watching HID devices; Ctrl-C stops." << std::endl;
    Watcher watcher;
    std::exception_ptr error;
    const pthread_t waiting = pthread_self();
    std::thread monitor([&] {
        try {
            watcher.run();
        }
        catch (...) {
            error = std::current_exception();
        }
        pthread_kill(waiting, SIGUSR1);
    });
    int received = 0;
    sigwait(&signals, &received);
    if (received != SIGUSR1)
        watcher.stop();
    monitor.join();
    // Whatever is still pending (the monitor's own signal, a second
    // Ctrl-C) is taken here, not delivered once the mask is back.
    const timespec now = {0, 0};
    while (sigtimedwait(&signals, nullptr, &now) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (error)
        std::rethrow_exception(error);
    return 0;
}

#else

// The console's Ctrl-C handler runs on a thread of its own, where stop()
// may be called.
Watcher *watching = nullptr;

extern "C" void stopWatching(int)
{
    if (watching)
        watching->stop();
}

int watch()
{
    std::cout << "Watching HID devices; Ctrl-C stops." << std::endl;
    Watcher watcher;
    watching = &watcher;
    auto previous = std::signal(SIGINT, stopWatching);
    try {
        watcher.run();
    }
    catch (...) {
        std::signal(SIGINT, previous);
        watching = nullptr;
        throw;
    }
    std::signal(SIGINT, previous);
    watching = nullptr;
    return 0;
}

#endif

} // namespace

bool runHidrawOptions(const CommandLine &args, int &exitCode)
{
    const bool watching = args.flag("--watch");
    const std::optional<std::string> file = args.option("--descriptor");
    if (!watching && !file)
        return false;
    if (watching && file)
        throw UsageError("--watch and --descriptor do not go together");
    if (watching) {
        args.finish();
        exitCode = watch();
        return true;
    }
    const bool json = args.flag("--json");
    args.finish();
    exitCode = showDescriptorFile(*file, json);
    return true;
}

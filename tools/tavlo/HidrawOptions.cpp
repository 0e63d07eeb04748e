// tavlo hid --watch: the devices present, then every arrival and removal
// until Ctrl-C or until the output fails.
// tavlo hid --descriptor FILE [--json]: a raw report descriptor saved from a
// device (as sysfs shows it in report_descriptor) parsed into the model.

#include "CommandLine.h"
#include "DescriptorJson.h"
#include "HidText.h"
#include "HidrawOptions.h"
#include "Interrupt.h"
#include "TerminalText.h"

#include "hid/DescriptorParser.h"
#include "hid/DeviceMonitor.h"
#include "hid/RawDevice.h"
#include "hid/ReportDescriptor.h"

#include <atomic>
#include <exception>
#include <functional>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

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
// removal ("- path"), flushed at once. A line that cannot be written ends
// the watch through `outputFailed`.
class Watcher : public HID::DeviceMonitor
{
public:
    explicit Watcher(std::function<void()> outputFailed) : _output_failed(std::move(outputFailed)) {}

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
        if (_failed)
            return;
        std::cout << line << std::endl;
        if (std::cout.fail()) {
            _failed = true;
            _output_failed();
        }
    }

    const std::function<void()> _output_failed;
    std::mutex _mutex;
    bool _failed = false;
};

// The monitor runs on a thread of its own; this one waits for Ctrl-C (or
// SIGTERM, SIGHUP), for the output to fail or for the monitor to end.
int watch()
{
    Interrupt interrupt;
    std::cout << "Watching HID devices; Ctrl-C stops." << std::endl;
    if (std::cout.fail())
        return 1;
    Watcher watcher([&interrupt] { interrupt.wake(); });
    std::exception_ptr error;
    std::atomic<bool> ended{false};
    std::thread monitor([&] {
        try {
            watcher.run();
        }
        catch (...) {
            error = std::current_exception();
        }
        ended = true;
        interrupt.wake();
    });
    interrupt.wait();
    if (!ended)
        watcher.stop();
    monitor.join();
    if (error)
        std::rethrow_exception(error);
    return 0;
}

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

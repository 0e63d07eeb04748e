// tavlo update-config PATH INDEX FILE: pushes a configuration image through
// the device's firmware-update feature, showing the progress.
//
// Once the first chunk is sent the update is what matters: a closed or
// failing standard output (update-config | head -1) ends only the progress
// output, and Ctrl-C stops the update between two chunks, never inside one.

#include "CommandLine.h"
#include "Commands.h"
#include "FailureText.h"
#include "HostArguments.h"
#include "HostOutput.h"
#include "InputFile.h"
#include "JsonOutput.h"
#include "ProgressBar.h"

#include "native/HIDPPWrapper.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <iterator>
#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define STDOUT_FILENO 1
#else
#include <unistd.h>
#endif

using namespace TavloNative;

namespace {

// Far above any real configuration image; a wrong FILE (/dev/zero, a disk
// image) is refused before it fills the memory.
constexpr std::size_t MaxImageSize = std::size_t(16) << 20;

ByteArray readImage(const std::string &file)
{
    return std::make_shared<std::vector<uint8_t>>(readSmallFile(file, MaxImageSize));
}

// Set by Ctrl-C, SIGTERM or SIGHUP; read by the progress callback between
// chunks.
std::atomic<bool> interruptRequested{false};

// The signals that stop an update between chunks: Ctrl-C, and the ones a
// closing terminal or a service manager sends.
const int StopSignals[] = {
    SIGINT,
    SIGTERM,
#ifdef SIGHUP
    SIGHUP,
#endif
};

extern "C" void requestInterruption(int signal)
{
    interruptRequested = true;
    // The same signal again ends the program at once.
    std::signal(signal, SIG_DFL);
}

// For the length of the update, the stop signals ask to stop after the chunk
// in flight; restored afterwards. (main() ignores SIGPIPE for this command,
// so that a write to a closed pipe fails instead of ending the program.)
class InterruptBetweenChunks
{
public:
    InterruptBetweenChunks()
    {
        interruptRequested = false;
        for (std::size_t i = 0; i < std::size(StopSignals); ++i)
            _previous[i] = std::signal(StopSignals[i], requestInterruption);
    }
    ~InterruptBetweenChunks()
    {
        for (std::size_t i = 0; i < std::size(StopSignals); ++i)
            std::signal(StopSignals[i], _previous[i]);
    }
    InterruptBetweenChunks(const InterruptBetweenChunks &) = delete;
    InterruptBetweenChunks &operator=(const InterruptBetweenChunks &) = delete;

private:
    void (*_previous[std::size(StopSignals)])(int);
};

// Thrown by the progress callback to stop the update; the library lets an
// exception of the callback through after the chunk it reported.
struct Interrupted
{
};

// The progress as people and scripts see it: a bar redrawn in place on a
// terminal, else a line each time the whole percent changes (at most 101
// lines, whatever the image's size), nothing with --json. A failed write
// ends the progress output and nothing else.
class ProgressOutput
{
public:
    enum class Style { Bar, Lines, None };

    explicit ProgressOutput(Style style) : _style(style) {}

    void show(double percent)
    {
        if (_style == Style::None || _broken || percent == _shown)
            return;
        _shown = percent;
        if (_style == Style::Bar) {
            // Measured at each redraw: the terminal may be resized meanwhile.
            std::fputs(progressBar(percent, terminalColumns()).c_str(), stdout);
            std::fflush(stdout);
        }
        else {
            std::cout << "progress " << percent << " %" << std::endl;
        }
        _broken = std::cout.fail() || std::ferror(stdout);
    }

    // Ends a bar that was drawn, so that what follows starts on a line of
    // its own; a failure before the first chunk leaves no empty line.
    void end()
    {
        if (_style == Style::Bar && _shown >= 0 && !_broken) {
            std::printf("\n");
            std::fflush(stdout);
        }
    }

    // Whether standard output still takes what is written to it.
    bool writable() const { return !_broken; }

private:
    Style _style;
    double _shown = -1;
    bool _broken = false;
};

} // namespace

int runUpdateConfigCommand(const CommandLine &args)
{
    bool json = args.flag("--json");
    DeviceAddress device = deviceAddress(args);
    std::string file = args.positional(2, "FILE");
    args.finish();

    ByteArray image = readImage(file);
    const std::size_t chunks = (image->size() + 15) / 16;
    ProgressOutput output(json ? ProgressOutput::Style::None
                               : isatty(STDOUT_FILENO) ? ProgressOutput::Style::Bar : ProgressOutput::Style::Lines);
    // A progress report follows each chunk the device accepted.
    std::size_t accepted = 0;
    auto progress = [&](double percent) {
        ++accepted;
        output.show(percent);
        // The last chunk is in: nothing left to stop.
        if (interruptRequested && accepted < chunks)
            throw Interrupted{};
    };

    bool ok = false;
    bool interrupted = false;
    {
        InterruptBetweenChunks interruption;
        try {
            ok = withAddressHint(device, [&] {
                return HIDPPWrapper::UpdateDeviceConfig(HostString::FromUtf8(device.path), device.index, image,
                                                        progress);
            });
        }
        catch (const Interrupted &) {
            interrupted = true;
        }
        catch (...) {
            // The error line goes below the bar, not onto it.
            output.end();
            throw;
        }
    }
    // The library reports each chunk's start offset; the whole image is in
    // once it answered true.
    if (ok)
        output.show(100);
    output.end();

    const std::string target = deviceText(device);
    nlohmann::json summary = {{"path", device.path},     {"index", hexId(device.index, 2)},
                              {"bytes", image->size()}, {"chunks", chunks},
                              {"chunksAccepted", accepted}};
    const FailureReason reason = LastFailure::get();
    if (interrupted) {
        summary["interrupted"] = true;
        return operationFailed("interrupted: the configuration update of " + target + " stopped after " +
                                   std::to_string(accepted) + " of " + std::to_string(chunks) +
                                   " chunks; the device may hold a partial image",
                               json, reason, summary);
    }
    if (!ok) {
        if (image->empty())
            return operationFailed(file + " is empty: nothing to send", json, reason, summary);
        if (accepted == 0)
            return operationFailed(failureLine("update-config", device), json, reason, summary);
        return operationFailed(failureLine("update-config", device) + "; " + std::to_string(accepted) + " of " +
                                   std::to_string(chunks) +
                                   " chunks were accepted: the device may hold a partial image",
                               json, reason, summary);
    }
    if (json)
        printJsonSuccess(summary);
    else if (output.writable())
        std::cout << "Configuration written: " << image->size() << " bytes in " << chunks << " chunks.\n";
    return 0;
}

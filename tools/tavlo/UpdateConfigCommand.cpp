// tavlo update-config PATH INDEX FILE: pushes a configuration image through
// the device's firmware-update feature, showing the progress.

#include "CommandLine.h"
#include "Commands.h"
#include "HostArguments.h"
#include "HostOutput.h"
#include "InputFile.h"

#include "native/HIDPPWrapper.h"

#include <cstdio>
#include <iostream>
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

void drawBar(double progress)
{
    constexpr int width = 40;
    int filled = static_cast<int>(progress * width / 100);
    std::printf("\r[%s%s] %3.0f %%", std::string(filled, '#').c_str(),
                std::string(width - filled, '.').c_str(), progress);
    std::fflush(stdout);
}

} // namespace

int runUpdateConfigCommand(const CommandLine &args)
{
    bool json = args.flag("--json");
    DeviceAddress device = deviceAddress(args);
    std::string file = args.positional(2, "FILE");
    args.finish();

    ByteArray image = readImage(file);
    bool bar = !json && isatty(STDOUT_FILENO);
    std::vector<double> reports;
    auto progress = [&](double p) {
        reports.push_back(p);
        if (bar)
            drawBar(p);
        else if (!json)
            std::cout << "progress " << p << " %" << std::endl;
    };

    bool ok;
    try {
        ok = HIDPPWrapper::UpdateDeviceConfig(HostString::FromUtf8(device.path), device.index, image, progress);
    }
    catch (...) {
        // The error line goes below the bar, not onto it.
        if (bar && !reports.empty())
            std::printf("\n");
        throw;
    }
    if (bar && ok)
        drawBar(100);
    // Only a bar that was drawn is ended; a failure before the first chunk
    // leaves no empty line.
    if (bar && (ok || !reports.empty()))
        std::printf("\n");
    std::size_t chunks = (image->size() + 15) / 16;
    if (json)
        std::cout << nlohmann::json{{"ok", ok}, {"bytes", image->size()}, {"chunks", chunks}, {"progress", std::vector<int>(reports.begin(), reports.end())}}
                         .dump(2)
                  << "\n";
    if (!ok) {
        if (image->empty())
            return operationFailed(file + " is empty: nothing to send");
        // The host API answers only false; a progress report follows each
        // chunk the device accepted. None: the device was not reached, lacks
        // the update feature or refused the first chunk.
        const std::string target = deviceText(device);
        if (reports.empty())
            return operationFailed("the configuration update of " + target +
                                   " failed: the device could not be reached or refused the update");
        return operationFailed("the configuration update of " + target + " failed after " +
                               std::to_string(reports.size()) + " of " + std::to_string(chunks) +
                               " chunks were accepted");
    }
    if (!json)
        std::cout << "Configuration written: " << image->size() << " bytes in " << chunks << " chunks.\n";
    return 0;
}

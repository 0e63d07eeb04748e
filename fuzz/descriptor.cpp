// A raw HID report descriptor, as a device or a saved file gives it, through
// the hidraw backend's parser, then through everything that reads the model:
// the HID++ collection check, the text dump, the JSON form and a virtual
// device opened with the collections found.
//
// Input: the descriptor bytes, nothing else.

#include "support/FuzzDevice.h"
#include "support/FuzzEnvironment.h"

#include "DescriptorJson.h"
#include "hid/DescriptorParser.h"
#include "hidpp/SimpleDispatcher.h"

#include <sstream>
#include <stdexcept>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::setUpEnvironment();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    fuzz::setLogging(true);
    HID::ReportDescriptor descriptor;
    try {
        descriptor = HID::DescriptorParser::parse(data, size);
    }
    catch (const std::runtime_error &e) {
        e.what();
        return 0;
    }

    std::ostringstream dump;
    HID::writeReportDescriptor(dump, descriptor);
    const HIDPP::Dispatcher::ReportInfo info = HIDPP::Dispatcher::findHIDPPReports(descriptor);
    if (info.flags & ~7u)
        fuzz::finding("HID++ flags beyond short, long and very long");
    if (hidppFlagsQuietly(descriptor) != info.flags)
        fuzz::finding("quiet check differs");
    descriptorJson(descriptor, info.flags).dump();

    // A device with these collections, as the dispatcher would open it.
    std::vector<HID::VirtualCollection> collections;
    for (const auto &c : descriptor)
        collections.push_back({c});
    fuzz::Device device("fuzz-descriptor", std::move(collections), nullptr);
    try {
        HIDPP::SimpleDispatcher dispatcher(device.path().c_str());
        if (dispatcher.reportInfo().flags != info.flags)
            fuzz::finding("dispatcher and check disagree");
    }
    catch (const HIDPP::Dispatcher::NoHIDPPReportException &) {
        if (info.flags)
            fuzz::finding("HID++ reports found but refused");
    }
    catch (const std::runtime_error &) {
        // "Same Report ID on different handle."
    }
    return 0;
}

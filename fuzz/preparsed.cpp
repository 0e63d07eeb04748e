// A preparsed-data blob of the size given, as the Windows HID driver or a
// saved file hands it out, through the reconstruction of its collection and
// everything that reads the result: the HID++ collection check, the text
// dump, the JSON form, and the builder that turns a model back into a blob.
//
// Input: the blob, nothing else. The reconstruction gets a copy of exactly
// that size, so any read past it is an AddressSanitizer finding.

#include "support/FuzzEnvironment.h"

#include "DescriptorJson.h"
#include "hid/preparsed/PreparsedData.h"
#include "hid/preparsed/PreparsedDataBuilder.h"
#include "hidpp/Dispatcher.h"

#include <memory>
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
    // A heap block of exactly the blob's size (libFuzzer's own buffer is one).
    std::unique_ptr<uint8_t[]> blob(new uint8_t[size ? size : 1]);
    std::copy(data, data + size, blob.get());

    HID::ReportDescriptor descriptor;
    try {
        descriptor.push_back(HID::reconstructCollection(blob.get(), size));
    }
    catch (const std::runtime_error &e) {
        e.what();
        return 0;
    }

    std::ostringstream dump;
    HID::writeReportDescriptor(dump, descriptor);
    const uint32_t flags = HIDPP::Dispatcher::findHIDPPReports(descriptor).flags;
    descriptorJson(descriptor, flags).dump();

    // The model back into a blob and read again: the builder must cope with
    // whatever the reconstruction made.
    HID::PreparsedDataBuilder builder;
    builder.unusedEntries = size % 3;
    std::vector<uint8_t> again = builder.build(descriptor.front());
    try {
        HID::reconstructCollection(again.data(), again.size());
    }
    catch (const std::runtime_error &) {
        // A model with more entries than the layout can count.
    }
    return 0;
}

/*
 * Turns HID ids, report flags and parsed descriptors into text; printDescriptorModel gets the
 * flags once and hands them either to the JSON object or to hidppReportTypes.
 */
#include "HidText.h"

#include "DescriptorJson.h"

#include "hidpp/Dispatcher.h"

#include <cstdio>

std::string hex4(unsigned value)
{
    char text[8];
    // The mask keeps the result at four digits: 0x12345 gives "2345".
    std::snprintf(text, sizeof text, "%04x", value & 0xFFFF);
    return text;
}

std::string hidppReportTypes(uint32_t flags)
{
    using Info = HIDPP::Dispatcher::ReportInfo;
    std::string types;
    auto add = [&](uint32_t flag, const char *name) {
        if (flags & flag)
            types += (types.empty() ? "" : ", ") + std::string(name);
    };
    add(Info::ShortReport, "short");
    add(Info::LongReport, "long");
    add(Info::VeryLongReport, "very long");
    return types.empty() ? "no HID++ reports" : "HID++ reports: " + types;
}

void printDescriptorModel(std::ostream &out, const HID::ReportDescriptor &descriptor, bool json)
{
    const uint32_t flags = hidppFlagsQuietly(descriptor);
    if (json) {
        nlohmann::ordered_json object = {{"ok", true}};
        object.update(descriptorJson(descriptor, flags));
        // With the replace handler, a string that is not valid UTF-8 is written with replacement
        // characters; the default handler would throw.
        out << object.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
        return;
    }
    HID::writeReportDescriptor(out, descriptor);
    out << hidppReportTypes(flags) << "\n";
}

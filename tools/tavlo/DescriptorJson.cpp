/*
 * Turns a report descriptor model into ordered JSON, walking from collections through reports to
 * fields and finishing each inner array before the object that holds it. Usages, pages and report
 * ids pass through one helper, so the notation argument decides their form throughout. The HID++
 * flags are not worked out on that path: the caller supplies them, and the second entry point gets
 * them from the dispatcher's check with warnings switched off.
 */
#include "DescriptorJson.h"

#include "JsonOutput.h"

#include "hidpp/Dispatcher.h"
#include "misc/Log.h"

namespace {

using Json = nlohmann::ordered_json;

Json idJson(uint32_t value, int digits, IdNotation notation)
{
    // The digit count matters only for Hex: page 0xFF00 becomes "FF00" there and 65280 as a plain
    // number.
    return notation == IdNotation::Hex ? Json(hexId(value, digits)) : Json(value);
}

Json usageJson(const HID::Usage &usage, IdNotation notation)
{
    return Json::array({idJson(usage.usage_page, 4, notation), idJson(usage.usage, 4, notation)});
}

Json fieldJson(const HID::ReportField &field, IdNotation notation)
{
    Json json = {{"flags", field.flags.bits}, {"count", field.count}, {"size", field.size}};
    // Only one of the two keys is written, and a range keeps just its two ends instead of being
    // expanded.
    if (field.hasUsageRange()) {
        json["range"] = Json::array(
            {usageJson(field.usageRange().first, notation), usageJson(field.usageRange().last, notation)});
    }
    else {
        // Made an array explicitly: a default Json is null, which an empty usage list would
        // otherwise leave in the output.
        Json usages = Json::array();
        for (const HID::Usage &usage : field.usageList())
            usages.push_back(usageJson(usage, notation));
        json["usages"] = std::move(usages);
    }
    return json;
}

// Restores the warning level however the check leaves.
class WarningsOff
{
public:
    // The old level is saved in the initializer, before the body switches it off.
    WarningsOff() : _was(Log::WarningLevel.isEnabled(nullptr)) { Log::WarningLevel.setEnabled(false); }
    ~WarningsOff() { Log::WarningLevel.setEnabled(_was); }
    WarningsOff(const WarningsOff &) = delete;
    WarningsOff &operator=(const WarningsOff &) = delete;

private:
    bool _was;
};

} // namespace

nlohmann::ordered_json descriptorJson(const HID::ReportDescriptor &descriptor, uint32_t hidppFlags,
                                      IdNotation notation)
{
    Json collections = Json::array();
    for (const HID::ReportCollection &collection : descriptor) {
        Json reports = Json::array();
        for (const auto &report : collection.reports) {
            Json fields = Json::array();
            for (const HID::ReportField &field : report.second)
                fields.push_back(fieldJson(field, notation));
            reports.push_back({{"type", HID::ReportID::typeName(report.first.type)},
                               {"id", idJson(report.first.id, 2, notation)},
                               {"fields", std::move(fields)}});
        }
        collections.push_back({{"usage_page", idJson(collection.usage.usage_page, 4, notation)},
                               {"usage", idJson(collection.usage.usage, 4, notation)},
                               {"reports", std::move(reports)}});
    }
    return {{"collections", std::move(collections)}, {"hidpp_flags", hidppFlags}};
}

uint32_t hidppFlagsQuietly(const HID::ReportDescriptor &descriptor)
{
    // Must be a named object: it lives until the return value has been computed, while a temporary
    // would restore the level before the check ran.
    WarningsOff quiet;
    return HIDPP::Dispatcher::findHIDPPReports(descriptor).flags;
}

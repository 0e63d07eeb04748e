/*
 * Renders a parsed descriptor as indented text, walking the collections, then their reports in map
 * order, then the fields, with writeUsages() finishing each field. Usages and flags are in hex;
 * ids, counts and sizes are decimal.
 */
#include "hid/ReportDescriptor.h"

#include <cstdio>

namespace HID {

namespace {

void writeUsages(std::ostream &out, const ReportField &field)
{
    out << "    Usages:" << std::hex;
    if (field.hasUsageRange()) {
        const auto &range = field.usageRange();
        out << " [" << range.first.value() << ", " << range.last.value() << "]";
    }
    else {
        for (const Usage &usage : field.usageList())
            out << " " << usage.value();
    }
    // std::hex stays set on a stream, so it is switched back before the caller writes on.
    out << std::dec << std::endl;
}

} // namespace

void writeReportDescriptor(std::ostream &out, const ReportDescriptor &descriptor)
{
    char line[128];
    for (const ReportCollection &collection : descriptor) {
        // Usage page 1 with usage 6 prints as 10006.
        out << "Collection: " << std::hex << collection.usage.value() << std::dec << std::endl;
        for (const auto &report : collection.reports) {
            std::snprintf(line, sizeof line, "- Report %s %d", ReportID::typeName(report.first.type),
                          static_cast<int>(report.first.id));
            out << line << std::endl;
            for (const ReportField &field : report.second) {
                // Bits 0x2, count 8 and size 1 give "Flags: 2 (Data, Variable), Size: 8*1".
                std::snprintf(line, sizeof line, "  - Flags: %x (%s, %s), Size: %u*%u",
                              field.flags.bits, field.flags.constant() ? "Constant" : "Data",
                              field.flags.variable() ? "Variable" : "Array",
                              static_cast<unsigned>(field.count), static_cast<unsigned>(field.size));
                out << line << std::endl;
                writeUsages(out, field);
            }
        }
    }
}

} // namespace HID

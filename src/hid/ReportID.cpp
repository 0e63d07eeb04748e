/*
 * Turns a report type into its fixed English name, or "Unknown" for other values.
 */
#include "hid/ReportID.h"

namespace HID {

const char *ReportID::typeName(Type type)
{
    switch (type) {
    case Type::Input:
        return "Input";
    case Type::Output:
        return "Output";
    case Type::Feature:
        return "Feature";
    }
    return "Unknown";
}

} // namespace HID

/*
 * Works out which request a report answers, trying both error formats before falling back on the
 * report's own bytes.
 */
#include "hidpp/ResponseMatch.h"

namespace HIDPP {

ResponseKey answerKey(const Report &report)
{
    const uint8_t index = report.deviceIndex();
    uint8_t subID, address;
    if (report.isHIDPP10Error(&subID, &address, nullptr))
        return {index, subID, address};
    uint8_t featureIndex;
    unsigned function, softwareID;
    // Function and software id are packed back into one byte as in the request: 2 and 7 give 0x27.
    if (report.isHIDPP20Error(&featureIndex, &function, &softwareID, nullptr, nullptr))
        return {index, featureIndex, static_cast<uint8_t>(function << 4 | softwareID)};
    return {index, report.subID(), report.address()};
}

} // namespace HIDPP

#pragma once

// tavlo record's reading of one HID++ 2.0 device: its feature table, the
// features the library reads, each function's refusal or silence, into the
// fields of a scenario device.

#include "DeviceRecorder.h"
#include "RecordReads.h"

#include <map>
#include <set>
#include <vector>

namespace HIDPP20 {
class Device;
}

namespace record {

class Hidpp20Recorder
{
public:
    Hidpp20Recorder(HIDPP20::Device &device, const RecordOptions &options);

    // The HID++ 2.0 fields of a scenario device, into `out`.
    void record(Json &out);

private:
    struct Feature
    {
        uint16_t id = 0;
        uint8_t index = 0;
        uint8_t type = 0;
        uint8_t version = 0;
        std::map<uint8_t, uint8_t> errors;
        std::set<uint8_t> ignored;
    };

    Feature *feature(uint16_t id);
    // Function `function` of feature `id`; nothing when the device lacks the
    // feature. A refusal or silence is noted on the feature.
    std::optional<Bytes> call(uint16_t id, uint8_t function, const Bytes &params = {});
    void add(uint16_t id, uint8_t index, uint8_t type, uint8_t version);

    void readLibraryView();
    void readFeatureTable();
    void readName(Json &out);
    void readFirmware(Json &out);
    void readBattery(Json &out);
    void readHiddenFeatures(Json &out);
    void readProperties(Json &out);
    Json featuresJson() const;

    HIDPP20::Device &_device;
    const RecordOptions &_options;
    std::vector<Feature> _features;
    bool _has_extended_model_id = false;
};

} // namespace record

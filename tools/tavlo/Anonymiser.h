#pragma once

// tavlo record's anonymisation: the values that identify one physical unit
// (unit ids, serials, serial numbers) replaced by random ones, the same
// original always by the same replacement within one file, so that what
// matched on the device still matches in the file.

#include "ExchangeLog.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

class Anonymiser
{
public:
    explicit Anonymiser(uint32_t seed);

    // The device's "unitId", "serial" and "serialNumber", and those of its
    // paired devices; `where` names the device in the list of replaced
    // fields ("devices[0]"). Zero ids and empty texts stay: they identify
    // nothing.
    void anonymiseDevice(nlohmann::ordered_json &device, const std::string &where);
    // The same values wherever they stand in the parameters of a recorded
    // answer (bytes 4 onward): the ids big-endian, the texts as their bytes;
    // and a receiver's own serial, which only its information register
    // holds. Call it after every anonymiseDevice, which finds the values.
    void anonymiseExchange(std::vector<ExchangeLog::Entry> &entries, const std::string &where);

    // "devices[0].paired[1].unitId", ... in the order replaced.
    const std::vector<std::string> &replaced() const { return _replaced; }

private:
    void replaceNumber(nlohmann::ordered_json &object, const char *key, const std::string &where);
    void replaceText(nlohmann::ordered_json &object, const char *key, const std::string &where);
    uint32_t numberFor(uint32_t original);
    std::string textFor(const std::string &original);

    std::mt19937 _random;
    std::map<uint32_t, uint32_t> _numbers;
    std::map<std::string, std::string> _texts;
    std::vector<std::string> _replaced;
};

/*
 * Replaces identifying ids and serials in a device's JSON and in its logged answers with random
 * values. The device pass walks the JSON, replaces the fields and remembers each original with its
 * replacement in two maps; the exchange pass then searches the answers for those originals as raw
 * bytes. Both share the maps and the random generator, so the device pass has to come first.
 */
#include "Anonymiser.h"

#include "RecordReads.h"

#include "misc/Hex.h"

#include <algorithm>
#include <set>
#include <string_view>

namespace {

// Every occurrence of `from` in `bytes` from `start` on becomes `to` (of the
// same length).
void replaceBytes(std::vector<uint8_t> &bytes, std::size_t start, const std::vector<uint8_t> &from,
                  const std::vector<uint8_t> &to)
{
    // Keeps begin() + start inside the vector for a report shorter than that; an empty pattern
    // would match without ever advancing the loop.
    if (from.empty() || bytes.size() < start + from.size())
        return;
    // Each search resumes after the bytes just written, so a replacement is not searched again for
    // the same pattern.
    for (auto it = bytes.begin() + std::ptrdiff_t(start);
         (it = std::search(it, bytes.end(), from.begin(), from.end())) != bytes.end();
         it += std::ptrdiff_t(from.size()))
        std::copy(to.begin(), to.end(), it);
}

std::vector<uint8_t> bigEndian(uint32_t value)
{
    // 0x12345678 gives 12 34 56 78.
    return {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
}

} // namespace

Anonymiser::Anonymiser(uint32_t seed) : _random(seed) {}

uint32_t Anonymiser::numberFor(uint32_t original)
{
    auto found = _numbers.find(original);
    if (found != _numbers.end())
        return found->second;
    std::set<uint32_t> taken;
    for (const auto &entry : _numbers)
        taken.insert(entry.second);
    // Zero is refused because it counts as no id, the original because nothing would change, a
    // value already given out because two units would merge, and a known original because the
    // exchange pass applies the pairs one after another and could replace it twice.
    uint32_t value;
    do
        value = uint32_t(_random());
    while (value == 0 || value == original || taken.count(value) || _numbers.count(value));
    _numbers[original] = value;
    return value;
}

std::string Anonymiser::textFor(const std::string &original)
{
    auto found = _texts.find(original);
    if (found != _texts.end())
        return found->second;
    // Digits stay digits and letters letters, so that the text still reads
    // like a serial number of its kind.
    std::string value;
    // Draws again only if the text came out unchanged although it has an ASCII letter or digit;
    // without that second condition "--" would loop forever. Other characters and the length stay,
    // as replaceBytes needs: "AB-12" may become "QK-70".
    do {
        value = original;
        for (char &c : value) {
            if (c >= '0' && c <= '9')
                c = char('0' + _random() % 10);
            else if (c >= 'A' && c <= 'Z')
                c = char('A' + _random() % 26);
            else if (c >= 'a' && c <= 'z')
                c = char('a' + _random() % 26);
        }
    } while (value == original && std::any_of(original.begin(), original.end(), [](char c) {
                 return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
             }));
    _texts[original] = value;
    return value;
}

void Anonymiser::replaceNumber(nlohmann::ordered_json &object, const char *key, const std::string &where)
{
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return;
    const std::string text = it->get<std::string>();
    std::optional<uint64_t> value;
    if (text.size() > 2 && Hex::prefixed(text))
        value = Hex::parse(std::string_view(text).substr(2));
    // Text that is not prefixed hex, zero and values beyond 32 bits stay as they are and are not
    // listed as replaced.
    if (!value || *value == 0 || *value > 0xFFFFFFFF)
        return;
    // In the notation the recorder wrote it in.
    *it = record::hex(numberFor(uint32_t(*value)), 8);
    _replaced.push_back(where + "." + key);
}

void Anonymiser::replaceText(nlohmann::ordered_json &object, const char *key, const std::string &where)
{
    auto it = object.find(key);
    if (it == object.end() || !it->is_string() || it->get<std::string>().empty())
        return;
    *it = textFor(it->get<std::string>());
    _replaced.push_back(where + "." + key);
}

void Anonymiser::anonymiseDevice(nlohmann::ordered_json &device, const std::string &where)
{
    replaceNumber(device, "unitId", where);
    replaceNumber(device, "serial", where);
    replaceText(device, "serialNumber", where);
    auto paired = device.find("paired");
    if (paired == device.end() || !paired->is_array())
        return;
    for (std::size_t i = 0; i < paired->size(); ++i)
        anonymiseDevice((*paired)[i], where + ".paired[" + std::to_string(i) + "]");
}

void Anonymiser::anonymiseExchange(std::vector<ExchangeLog::Entry> &entries, const std::string &where)
{
    constexpr std::size_t Parameters = 4;
    bool changed = false;
    for (ExchangeLog::Entry &entry : entries) {
        for (ExchangeLog::Answer &answer : entry.answers) {
            const std::vector<uint8_t> before = answer.report;
            // A receiver's information (register 0xB5, type 0x03) starts
            // with the receiver's own serial, which the scenario has no
            // field for: it is found here.
            std::vector<uint8_t> &r = answer.report;
            // The serial fills bytes 5 to 8, hence the minimum of 9. numberFor is called for its
            // side effect: it adds the pair to _numbers, which the loop below applies to this same
            // answer.
            if (r.size() >= 9 && r[2] == 0x83 && r[3] == 0xB5 && r[4] == 0x03) {
                const uint32_t serial = record::be32(r, 5);
                if (serial != 0)
                    numberFor(serial);
            }
            for (const auto &number : _numbers)
                replaceBytes(answer.report, Parameters, bigEndian(number.first), bigEndian(number.second));
            for (const auto &text : _texts)
                replaceBytes(answer.report, Parameters, {text.first.begin(), text.first.end()},
                             {text.second.begin(), text.second.end()});
            changed = changed || answer.report != before;
        }
    }
    if (changed)
        _replaced.push_back(where + ".exchange");
}

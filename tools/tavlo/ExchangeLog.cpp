/*
 * Turns the stream of reports to and from a device into a list of requests, each with the answers
 * that followed it. A written report opens an entry and restarts the clock; a read one joins the
 * newest entry. The mutex guards both, while the JSON step works on a copy.
 */
#include "ExchangeLog.h"

#include "misc/Hex.h"

void ExchangeLog::written(const uint8_t *report, std::size_t size)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _entries.push_back({{report, report + size}, {}});
    _last_request = Clock::now();
}

void ExchangeLog::read(const uint8_t *report, std::size_t size)
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (_entries.empty())
        return;
    // Counted from the request, not from the previous answer, and cut to whole milliseconds.
    const auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - _last_request);
    _entries.back().answers.push_back({{report, report + size}, delay});
}

std::vector<ExchangeLog::Entry> ExchangeLog::entries() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _entries;
}

nlohmann::ordered_json ExchangeLog::toJson(const std::vector<Entry> &entries)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Entry &entry : entries) {
        nlohmann::ordered_json answers = nlohmann::ordered_json::array();
        for (const Answer &answer : entry.answers) {
            nlohmann::ordered_json a = {{"report", Hex::bytes(answer.report)}};
            // An answer after 0.6 ms counts as 0 and gets no delayMs.
            if (answer.delay.count() > 0)
                a["delayMs"] = answer.delay.count();
            answers.push_back(a);
        }
        nlohmann::ordered_json e = {{"request", Hex::bytes(entry.request)}};
        if (!answers.empty())
            e["answers"] = answers;
        list.push_back(e);
    }
    return list;
}

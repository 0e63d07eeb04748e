// The "knobs" of a device: its faults and delays.

#include "sim/ScenarioReaders.h"

namespace sim {

namespace {

// true, false, [2, 5] or {"every": 3, "requests": [2, 5]}.
RequestSet readRequestSet(const ScenarioNode &node)
{
    RequestSet set;
    const ScenarioNode::json &v = node.value();
    // A boolean stands for every request or none: false leaves the set at its defaults, which
    // means the same as leaving the knob out.
    if (v.is_boolean()) {
        set.all = node.boolean();
        return set;
    }
    // Shared by the bare list and the "requests" member; a number given twice is stored once.
    auto addList = [&set](const ScenarioNode &list) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            const ScenarioNode n = list.element(i);
            const unsigned request = unsigned(n.number(0xFFFFFFFF));
            if (request == 0)
                n.fail("requests are counted from 1");
            set.requests.insert(request);
        }
    };
    if (v.is_array()) {
        addList(node);
        return set;
    }
    if (!v.is_object())
        node.fail("expected true, false, a list of request numbers or {\"every\": N}");
    node.allowOnly({"every", "requests"});
    // Without "every" the value is 0, which contains() tests before its modulo, so nothing divides
    // by zero. With every 3 and requests [2, 5] the set holds 2, 3, 5, 6, 9 and so on.
    set.every = node.numberOr<unsigned>("every", 0, 0xFFFFFFFF);
    if (auto list = node.optional("requests"))
        addList(*list);
    return set;
}

} // namespace

Knobs readKnobs(const ScenarioNode &node)
{
    node.allowOnly({"latencyMs", "drop", "wrongLength", "wrongReportId", "shortAnswer",
                    "interleave", "immediateTimeouts"});
    // Keys left out keep the defaults of Knobs, so an empty object gives a device without faults
    // or delays.
    Knobs knobs;
    knobs.latency = std::chrono::milliseconds(node.numberOr<unsigned>("latencyMs", 0, 600000));
    if (auto n = node.optional("drop"))
        knobs.drop = readRequestSet(*n);
    if (auto n = node.optional("wrongLength"))
        knobs.wrongLength = readRequestSet(*n);
    // The scenario key ends in "Id", the field in "ID".
    if (auto n = node.optional("wrongReportId"))
        knobs.wrongReportID = readRequestSet(*n);
    if (auto n = node.optional("shortAnswer"))
        knobs.shortAnswer = readRequestSet(*n);
    knobs.interleave = node.numberOr<unsigned>("interleave", 0, 100);
    if (auto n = node.optional("immediateTimeouts"))
        knobs.immediateTimeouts = n->boolean();
    return knobs;
}

} // namespace sim

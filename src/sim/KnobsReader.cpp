// The "knobs" of a device: its faults and delays.

#include "sim/ScenarioReaders.h"

namespace sim {

namespace {

// true, false, [2, 5] or {"every": 3, "requests": [2, 5], "feature": "0x1806",
// "function": 5}.
RequestSet readRequestSet(const ScenarioNode &node)
{
    RequestSet set;
    const ScenarioNode::json &v = node.value();
    // A bare boolean settles the whole set: true picks out every request through `all`, false
    // leaves `all` false, and no other field is touched.
    if (v.is_boolean()) {
        set.all = node.boolean();
        return set;
    }
    // Shared by the bare list and the "requests" member, so request number 0 is refused in both
    // forms.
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
    // The members are independent and may be combined; a missing "every" is stored as 0.
    node.allowOnly({"every", "requests", "feature", "function"});
    set.every = node.numberOr<unsigned>("every", 0, 0xFFFFFFFF);
    if (auto list = node.optional("requests"))
        addList(*list);
    if (auto feature = node.optional("feature"))
        set.feature = uint16_t(feature->number(0xFFFF));
    if (auto function = node.optional("function")) {
        // This check looks at what the block above stored, so "feature" has to be read before
        // "function".
        if (!set.feature)
            function->fail("a function needs its \"feature\"");
        // A HID++ 2.0 function number is four bits wide, hence the 15.
        set.function = uint8_t(function->number(15));
    }
    return set;
}

} // namespace

// A knob that is left out keeps the default of Knobs, except latency and interleave, which are set
// to 0 here.
Knobs readKnobs(const ScenarioNode &node)
{
    node.allowOnly({"latencyMs", "drop", "wrongLength", "wrongReportId", "shortAnswer",
                    "interleave", "immediateTimeouts", "leave", "late"});
    Knobs knobs;
    knobs.latency = std::chrono::milliseconds(node.numberOr<unsigned>("latencyMs", 0, 600000));
    // Presence is tested, not the value: "drop": false still goes through readRequestSet() and
    // assigns a set without `all`.
    if (auto n = node.optional("drop"))
        knobs.drop = readRequestSet(*n);
    if (auto n = node.optional("wrongLength"))
        knobs.wrongLength = readRequestSet(*n);
    if (auto n = node.optional("wrongReportId"))
        knobs.wrongReportID = readRequestSet(*n);
    if (auto n = node.optional("shortAnswer"))
        knobs.shortAnswer = readRequestSet(*n);
    // "at" says at which requests the device leaves. "as" may be left out, and `leaving` then
    // keeps its default.
    if (auto leave = node.optional("leave")) {
        leave->allowOnly({"at", "as"});
        knobs.leaveAt = readRequestSet(leave->member("at"));
        if (auto as = leave->optional("as"))
            knobs.leaving = as->choice<Leaving>({{"switched-off", Leaving::SwitchedOff},
                                                 {"unplugged", Leaving::Unplugged}});
    }
    // Both members belong together: which answers are late, and by how many milliseconds.
    if (auto late = node.optional("late")) {
        late->allowOnly({"at", "byMs"});
        knobs.late = readRequestSet(late->member("at"));
        knobs.lateBy = std::chrono::milliseconds(late->member("byMs").number(600000));
    }
    knobs.interleave = node.numberOr<unsigned>("interleave", 0, 100);
    if (auto n = node.optional("immediateTimeouts"))
        knobs.immediateTimeouts = n->boolean();
    return knobs;
}

} // namespace sim

#pragma once

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace HID {

// What a hot-plug source knows of the devices behind the nodes the platform
// reports (hidraw nodes, HID interfaces; `Path` is the platform's string): a
// device is added once its nodes have stopped arriving for the settle time
// (one per top-level collection, one after the other), and removed when its
// last node has gone. The source's thread alone uses it.
template <typename Path>
class HotplugDevices
{
public:
    using Clock = std::chrono::steady_clock;

    explicit HotplugDevices(std::chrono::milliseconds settle)
        : _settle(std::max(settle, std::chrono::milliseconds(0)))
    {
    }

    // A node present at the start: its device counts as reported. True when
    // the device is new.
    bool present(const Path &node, const Path &device)
    {
        _nodes[node] = device;
        return _reported.insert(device).second;
    }

    bool knows(const Path &node) const { return _nodes.count(node) != 0; }

    // Every node that comes starts its device's settle time again; a node
    // known already changes nothing.
    void nodeAdded(const Path &node, const Path &device)
    {
        if (!_nodes.emplace(node, device).second)
            return;
        if (!_reported.count(device))
            _pending[device] = Clock::now() + _settle;
    }

    // The device to report removed: its last node has gone and it was
    // reported (one that came and went while settling is not).
    std::optional<Path> nodeRemoved(const Path &node)
    {
        auto found = _nodes.find(node);
        if (found == _nodes.end())
            return std::nullopt;
        const Path device = found->second;
        _nodes.erase(found);
        if (hasNodes(device) || _pending.erase(device) || !_reported.erase(device))
            return std::nullopt;
        return device;
    }

    // Takes the whole list of nodes again (after lost notifications) and
    // returns the devices to report removed: those reported none of whose
    // nodes is left, even when they are back with new nodes (plugged in
    // again meanwhile), since an open device holds the old ones. Devices
    // with new nodes only start settling.
    std::vector<Path> resync(std::map<Path, Path> nodes)
    {
        std::vector<Path> gone;
        for (const Path &device : _reported) {
            bool kept = false;
            for (const auto &entry : _nodes)
                kept = kept || (entry.second == device && nodes.count(entry.first) != 0);
            if (!kept)
                gone.push_back(device);
        }
        _nodes = std::move(nodes);
        for (const Path &device : gone)
            _reported.erase(device);
        for (auto it = _pending.begin(); it != _pending.end();)
            it = hasNodes(it->first) ? std::next(it) : _pending.erase(it);
        for (const auto &entry : _nodes)
            if (!_reported.count(entry.second) && !_pending.count(entry.second))
                _pending[entry.second] = Clock::now() + _settle;
        return gone;
    }

    // When the next settling device is due; none when none settles.
    std::optional<Clock::time_point> nextSettled() const
    {
        std::optional<Clock::time_point> next;
        for (const auto &entry : _pending)
            if (!next || entry.second < *next)
                next = entry.second;
        return next;
    }

    // Calls `added` for every device whose settle time has passed.
    template <typename Added> void deliverSettled(const Added &added)
    {
        const Clock::time_point now = Clock::now();
        for (auto it = _pending.begin(); it != _pending.end();) {
            if (it->second > now) {
                ++it;
                continue;
            }
            const Path device = it->first;
            it = _pending.erase(it);
            _reported.insert(device);
            added(device);
        }
    }

private:
    bool hasNodes(const Path &device) const
    {
        for (const auto &entry : _nodes)
            if (entry.second == device)
                return true;
        return false;
    }

    std::chrono::milliseconds _settle;
    std::map<Path, Path> _nodes;                       // node -> its device
    std::set<Path> _reported;                          // devices known to the listener
    std::map<Path, Clock::time_point> _pending;        // arrivals still settling
};

} // namespace HID

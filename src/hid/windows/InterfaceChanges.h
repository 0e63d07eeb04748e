#pragma once

#include "misc/windows/Utf16.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace HID {

// HID interfaces that arrived or left, as the platform's notification
// source reports them (on a thread of its own), for Win32Hotplug::run to
// take in order.
class InterfaceChanges
{
public:
    struct Change
    {
        bool arrived;
        windows::WString path; // the interface path, as CreateFileW takes it
    };
    using Clock = std::chrono::steady_clock;

    void push(Change change);
    // Ends every take(), now and later.
    void close();

    // Waits until a change is queued, `until` has passed (none: no limit) or
    // the queue is closed. False once it is closed; otherwise `changes`
    // receives what was queued (perhaps nothing, at the time limit).
    bool take(std::optional<Clock::time_point> until, std::deque<Change> &changes);

private:
    std::mutex _mutex;
    std::condition_variable _cv;
    std::deque<Change> _queue;
    bool _closed = false;
};

} // namespace HID

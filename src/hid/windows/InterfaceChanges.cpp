/*
 * A queue between the notification thread and its consumer: push() and close() wake take(), which
 * hands over the whole backlog at once.
 */
#include "hid/windows/InterfaceChanges.h"

namespace HID {

void InterfaceChanges::push(Change change)
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_closed)
            return;
        _queue.push_back(std::move(change));
    }
    _cv.notify_all();
}

void InterfaceChanges::close()
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _closed = true;
    }
    _cv.notify_all();
}

bool InterfaceChanges::take(std::optional<Clock::time_point> until, std::deque<Change> &changes)
{
    std::unique_lock<std::mutex> lock(_mutex);
    auto ready = [this] { return _closed || !_queue.empty(); };
    if (until)
        _cv.wait_until(lock, *until, ready);
    else
        _cv.wait(lock, ready);
    // Closing wins over queued changes, which are then not delivered.
    if (_closed)
        return false;
    // Emptied first, or the caller's old entries would be swapped into the queue.
    changes.clear();
    changes.swap(_queue);
    return true;
}

} // namespace HID

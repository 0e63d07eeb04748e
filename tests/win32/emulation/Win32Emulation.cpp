// The side of the emulation that tests drive: building the tree, delivering
// reports, injecting faults and reading the logs.

#include "emulation/EmulatedTree.h"

namespace win32emu {

// Tests use this side to shape the state that the emulated calls work on, all of it behind one
// mutex. Interfaces are added or removed first and announced only after the lock is released,
// since the receivers call back into the emulation. Delivered reports complete pending reads or
// wait in the files' queues. Logs are returned as copies, so a test can look through them while
// other threads go on.
GUID hidGuid() { return GUID{0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}}; }

Emulation &Emulation::get()
{
    static Emulation instance;
    return instance;
}

Emulation::Emulation() : _impl(std::make_unique<Impl>()) {}

void Emulation::reset()
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    // Reads still pending belong to objects that are gone: nothing is written
    // into them.
    _impl->objects.clear();
    _impl->preparsed.clear();
    _impl->nodes.clear();
    _impl->ifaces.clear();
    _impl->faults.clear();
    _impl->calls.clear();
    _impl->classes.clear();
    _impl->queues.clear();
    _impl->configManagerNotifications = true;
    _impl->waitHook = nullptr;
    _impl->writeHook = nullptr;
    _impl->immediateTimeouts = true;
    _impl->writesPend = false;
    _impl->controlsPend = false;
    _impl->badReleases = 0;
    _impl->abandonedReads = 0;
    _impl->ambiguousWaits = 0;
}

DEVINST Emulation::addNode(const std::u16string &instanceId, DEVINST parent)
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    _impl->nodes.push_back(Node{instanceId, parent, true});
    // The number is the position plus one: the first node is 1, which leaves 0 free to mean none.
    return DEVINST(_impl->nodes.size());
}

DEVINST Emulation::addInterface(DEVINST parent, InterfaceSpec spec)
{
    // Called before the lock is taken, because addNode takes it itself.
    DEVINST node = addNode(spec.instanceId, parent);
    // Copied because the specification is moved into the list before the path is announced.
    const std::u16string path = spec.path;
    {
        std::lock_guard<std::mutex> lock(_impl->mutex);
        _impl->ifaces.push_back(Iface{std::move(spec), node, {}});
    }
    notifyConfigManager(true, path);
    // Returns only when the windows have handled the message, so a test can check the effect right
    // after adding the interface.
    notifyWindows(true, path);
    return node;
}

void Emulation::removeInterface(const std::u16string &path)
{
    {
        std::lock_guard<std::mutex> lock(_impl->mutex);
        for (Iface &iface : _impl->ifaces) {
            if (iface.removed || !sameName(iface.spec.path, path))
                continue;
            // Marked and not erased: open files and device sets hold indexes into this list, and
            // its writes must stay readable.
            iface.removed = true;
            if (Node *node = _impl->node(iface.node))
                node->present = false;
        }
    }
    notifyConfigManager(false, path);
    notifyWindows(false, path);
}

void Emulation::setConfigManagerNotifications(bool available)
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    _impl->configManagerNotifications = available;
}

// Unlike removeInterface, this tells nobody and leaves the interface listed, so a caller meets a
// device that is gone only when it tries to use it.
void Emulation::vanishNode(DEVINST devinst)
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    if (Node *node = _impl->node(devinst))
        node->present = false;
}

void Emulation::deliverInput(const std::u16string &path, const std::vector<uint8_t> &report)
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    // Every file open on the path gets the report, each at most once: a file with two pending
    // reads completes the older one, and a file with none queues the report.
    for (auto &[handle, object] : _impl->objects) {
        auto *file = dynamic_cast<FileObject *>(object.get());
        if (!file || !sameName(_impl->ifaces[file->iface].spec.path, path))
            continue;
        if (file->pending.empty())
            file->queue.push_back(report);
        else {
            _impl->complete(file->pending.front(), report);
            file->pending.pop_front();
        }
    }
    // Wakes threads waiting in GetOverlappedResult for a read that has just completed.
    _impl->cv.notify_all();
}

void Emulation::onWait(std::function<void()> hook)
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    _impl->waitHook = std::move(hook);
}

void Emulation::onWrite(WriteHook hook)
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    _impl->writeHook = std::move(hook);
}

void Emulation::setImmediateTimeouts(bool on)
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    _impl->immediateTimeouts = on;
}

void Emulation::waitUntilBlocked()
{
    std::unique_lock<std::mutex> lock(_impl->mutex);
    // Infinite waits on events and waits in GetOverlappedResult both count. If a thread is blocked
    // already, this returns at once.
    _impl->cv.wait(lock, [&] { return _impl->blocked > 0; });
}

void Emulation::setWritesPend(bool on)
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    _impl->writesPend = on;
}

void Emulation::setControlsPend(bool on)
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    _impl->controlsPend = on;
}

void Emulation::failCall(const std::string &function, DWORD error, int nth)
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    _impl->faults[function].emplace_back(nth, error);
}

void Emulation::forceWaitResult(DWORD result, int nth)
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    // Kept under a key of its own, apart from failures injected for WaitForMultipleObjects by
    // name, because this value is the call's result and not an error code.
    _impl->faults[ForcedWaitResult].emplace_back(nth, result);
}

std::vector<std::string> Emulation::calls() const
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    return _impl->calls;
}

std::vector<std::string> Emulation::calls(const std::string &function) const
{
    std::vector<std::string> out;
    // No lock is taken here, since calls() takes it. The opening parenthesis is part of the
    // comparison, so a name that merely begins a longer one does not match.
    for (const std::string &call : calls())
        if (call.compare(0, function.size() + 1, function + "(") == 0)
            out.push_back(call);
    return out;
}

std::vector<std::vector<uint8_t>> Emulation::writes(const std::u16string &path) const
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    for (const auto &iface : _impl->ifaces)
        if (sameName(iface.spec.path, path))
            return iface.writes;
    return {};
}

std::size_t Emulation::liveHandles() const
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    // Window classes have no handle but must be released as well, so they count too. The sum is 0
    // once everything has been given back.
    return _impl->objects.size() + _impl->classes.size();
}

std::size_t Emulation::livePreparsed() const
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    return _impl->preparsed.size();
}

int Emulation::badReleases() const
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    return _impl->badReleases;
}

int Emulation::abandonedReads() const
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    return _impl->abandonedReads;
}

int Emulation::ambiguousWaits() const
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    return _impl->ambiguousWaits;
}

} // namespace win32emu

// cfgmgr32: device nodes, their status, parents and instance ids.

#include "emulation/EmulatedTree.h"

using win32emu::Emulation;
using win32emu::emu;
using win32emu::Lock;

namespace {

// The start of every Configuration Manager call: it is recorded, an injected
// fault is returned, and otherwise the node is looked up.
CONFIGRET configManagerCall(win32emu::Emulation::Impl &e, const char *name, const std::string &args,
                            DEVINST devinst, win32emu::Node *&node)
{
    // The call is logged before the fault check and the lookup, so a call that fails in either
    // still appears in the call log.
    e.record(std::string(name) + "(" + args + ")");
    DWORD fault = 0;
    // Each call counts down the faults set for its name, even when `devinst` turns out to be bad.
    // An injected fault therefore wins over CrInvalidDevnode, and `node` keeps the null its caller
    // gave it.
    if (e.fault(name, fault))
        return fault;
    // Node numbers start at 1: devinst 1 is nodes[0], while 0 and numbers past the end give null.
    // The pointer leads into the `nodes` vector, so callers keep the lock for as long as they use
    // it.
    node = e.node(devinst);
    return node ? CR_SUCCESS : win32emu::CrInvalidDevnode;
}

// Joins the arguments for the log entry. The separator goes in only once `out` holds something, so
// {3, 0} becomes "3, 0" and an empty list an empty string.
std::string numbers(std::initializer_list<unsigned long> values)
{
    std::string out;
    for (unsigned long value : values)
        out += (out.empty() ? "" : ", ") + std::to_string(value);
    return out;
}

} // namespace

CONFIGRET CM_Get_DevNode_Status(ULONG *status, ULONG *problem, DEVINST devinst, ULONG flags)
{
    auto &e = emu();
    Lock lock(e.mutex);
    win32emu::Node *node = nullptr;
    if (CONFIGRET result = configManagerCall(e, "CM_Get_DevNode_Status", numbers({devinst, flags}),
                                             devinst, node))
        return result;
    // A node that is gone still has its entry and its number, so the lookup succeeds and `present`
    // has to be tested separately. Both outputs stay untouched on this path.
    if (!node->present)
        return CR_NO_SUCH_DEVNODE;
    *status = 0x0180200A;
    *problem = 0;
    return CR_SUCCESS;
}

CONFIGRET CM_Get_Parent(DEVINST *parent, DEVINST devinst, ULONG flags)
{
    auto &e = emu();
    Lock lock(e.mutex);
    win32emu::Node *node = nullptr;
    if (CONFIGRET result = configManagerCall(e, "CM_Get_Parent", numbers({devinst, flags}),
                                             devinst, node))
        return result;
    // Parent 0 marks the top of the tree, since no node has the number 0. A root and a node that
    // is gone give the caller the same result.
    if (!node->present || node->parent == 0)
        return CR_NO_SUCH_DEVNODE;
    *parent = node->parent;
    return CR_SUCCESS;
}

// The length is in characters and leaves out the terminating null, so a caller that wants a
// terminated id must give CM_Get_Device_IDW one character more than this.
CONFIGRET CM_Get_Device_ID_Size(ULONG *length, DEVINST devinst, ULONG flags)
{
    auto &e = emu();
    Lock lock(e.mutex);
    win32emu::Node *node = nullptr;
    if (CONFIGRET result = configManagerCall(e, "CM_Get_Device_ID_Size", numbers({devinst, flags}),
                                             devinst, node))
        return result;
    *length = ULONG(node->id.size());
    return CR_SUCCESS;
}

CONFIGRET CM_Get_Device_IDW(DEVINST devinst, WCHAR *buffer, ULONG length, ULONG flags)
{
    auto &e = emu();
    Lock lock(e.mutex);
    win32emu::Node *node = nullptr;
    if (CONFIGRET result = configManagerCall(e, "CM_Get_Device_IDW", numbers({devinst, length, flags}),
                                             devinst, node))
        return result;
    // An id of 10 characters is refused with length 9, copied without a terminator with length 10,
    // and terminated from length 11 on. A buffer of exactly the reported size is thus a success
    // whose text must not be read as a null-terminated string.
    if (length < node->id.size())
        return win32emu::CrBufferSmall;
    std::copy(node->id.begin(), node->id.end(), buffer);
    if (length > node->id.size())
        buffer[node->id.size()] = 0;
    return CR_SUCCESS;
}

// CM_Register_Notification and CM_Unregister_Notification: not exported by
// name here (not every system has them), only found through GetProcAddress.

namespace win32emu {

namespace {

constexpr CONFIGRET CrInvalidData = 0x1F;
constexpr CONFIGRET CrInvalidPointer = 0x3;

} // namespace

CONFIGRET registerNotification(windows::CmNotifyFilter *filter, void *context,
                               windows::CmNotifyCallback callback,
                               windows::HCMNOTIFICATION *notification)
{
    auto &e = emu();
    Lock lock(e.mutex);
    // Logging comes before the null check, so the filter is read only when there is one; a null
    // filter is logged as "CM_Register_Notification(null, )".
    e.record("CM_Register_Notification(" + std::string(filter ? std::to_string(filter->cbSize) : "null") +
             ", " + (filter ? std::to_string(DWORD(filter->FilterType)) : "") + ")");
    DWORD fault = 0;
    if (e.fault("CM_Register_Notification", fault))
        return fault;
    if (!filter || !callback || !notification)
        return CrInvalidPointer;
    if (filter->cbSize != sizeof(windows::CmNotifyFilter) || filter->Flags != 0 ||
        filter->FilterType != windows::CmNotifyFilterType::DeviceInterface)
        return CrInvalidData;
    // The object's address becomes the handle, and `e.objects` owns it until
    // unregisterNotification erases it. The lock is held throughout, so notifyConfigManager cannot
    // come across a half-filled registration.
    auto registration = std::make_unique<CmRegistration>();
    registration->interfaceClass = filter->u.interfaceClass;
    registration->context = context;
    registration->callback = callback;
    *notification = static_cast<windows::HCMNOTIFICATION>(e.add(std::move(registration)));
    return CR_SUCCESS;
}

CONFIGRET unregisterNotification(windows::HCMNOTIFICATION notification)
{
    auto &e = emu();
    Lock lock(e.mutex);
    e.record("CM_Unregister_Notification()");
    // The handle is looked up in the map before anything is read through it, so one already
    // unregistered, or one of another kind, yields null. It then counts as a bad release, which
    // Win32Test checks for at the end of a test.
    auto *registration = e.object<CmRegistration>(notification);
    if (!registration) {
        ++e.badReleases;
        return CrInvalidPointer;
    }
    // As the system does: callbacks in progress end first.
    registration->active = false;
    // Waiting gives up the mutex, which notifyConfigManager needs in order to lower `running`.
    // With `active` already false, no new notification picks this registration meanwhile. A
    // callback must not unregister its own registration: its count would stay above 0 and the wait
    // would not end.
    e.cv.wait(lock, [&] { return registration->running == 0; });
    e.objects.erase(notification);
    return CR_SUCCESS;
}

// Works in two phases: the registrations are chosen under the lock, then called without it,
// because a callback may call emulated functions that take the same non-recursive mutex.
void notifyConfigManager(bool arrived, const std::u16string &path)
{
    auto &e = emu();
    std::vector<std::pair<HANDLE, CmRegistration *>> to;
    {
        Lock lock(e.mutex);
        for (auto &[handle, object] : e.objects) {
            auto *registration = dynamic_cast<CmRegistration *>(object.get());
            if (registration && registration->active && sameGuid(registration->interfaceClass, hidGuid())) {
                // Counted here for every chosen registration, before the first callback runs, so
                // that unregisterNotification cannot free one that is still waiting its turn in
                // `to`.
                ++registration->running;
                to.emplace_back(handle, registration);
            }
        }
    }
    // The event data as the system lays it out: the link follows the class.
    const std::size_t offset = offsetof(windows::CmNotifyInterfaceEvent, symbolicLink);
    const std::size_t size = offset + (path.size() + 1) * sizeof(WCHAR);
    // Elements of uint64_t give the event structure its alignment, and the size is rounded up to
    // whole elements: 46 bytes take (46 + 7) / 8 = 6 elements, or 48 bytes. The zero fill also
    // supplies the link's terminator, which the copy below does not write.
    std::vector<uint64_t> buffer((size + 7) / 8, 0);
    auto *data = reinterpret_cast<windows::CmNotifyInterfaceEvent *>(buffer.data());
    data->FilterType = windows::CmNotifyFilterType::DeviceInterface;
    data->interfaceClass = hidGuid();
    std::copy(path.begin(), path.end(), data->symbolicLink);
    for (auto &[handle, registration] : to) {
        registration->callback(static_cast<windows::HCMNOTIFICATION>(handle), registration->context,
                               arrived ? windows::CmNotifyAction::DeviceInterfaceArrival
                                       : windows::CmNotifyAction::DeviceInterfaceRemoval,
                               data, DWORD(size));
        // Taken again only after the callback has returned, and released at the end of each pass,
        // before the next callback. The wake-up lets a waiting unregisterNotification test its own
        // count again.
        Lock lock(e.mutex);
        --registration->running;
        e.cv.notify_all();
    }
}

} // namespace win32emu

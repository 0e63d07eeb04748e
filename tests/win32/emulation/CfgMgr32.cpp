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
    e.record(std::string(name) + "(" + args + ")");
    DWORD fault = 0;
    if (e.fault(name, fault))
        return fault;
    node = e.node(devinst);
    return node ? CR_SUCCESS : win32emu::CrInvalidDevnode;
}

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
    if (!node->present || node->parent == 0)
        return CR_NO_SUCH_DEVNODE;
    *parent = node->parent;
    return CR_SUCCESS;
}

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
    if (length < node->id.size())
        return win32emu::CrBufferSmall;
    std::copy(node->id.begin(), node->id.end(), buffer);
    if (length > node->id.size())
        buffer[node->id.size()] = 0;
    return CR_SUCCESS;
}

#include "misc/ProcessExit.h"

#include "misc/windows/Win32Api.h"

// A program's own statics go in exit(), before the system ends its threads;
// a DLL's go after, when the system unloads it.
bool threadsRunWhileStaticsGo()
{
    HMODULE module = nullptr;
    const auto *address = reinterpret_cast<const WCHAR *>(&threadsRunWhileStaticsGo);
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            address, &module))
        return false;
    return module == GetModuleHandleW(nullptr);
}

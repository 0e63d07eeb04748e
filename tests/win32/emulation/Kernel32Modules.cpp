// kernel32: the loaded modules and the functions found in them at run time.

#include "emulation/EmulatedTree.h"

using win32emu::Emulation;
using win32emu::emu;
using win32emu::Lock;

namespace {

// Handles of the modules the emulation knows: the program and cfgmgr32.
HMODULE programModule() { return reinterpret_cast<HMODULE>(intptr_t(0x400000)); }
HMODULE configManagerModule() { return reinterpret_cast<HMODULE>(intptr_t(0x7ff10000)); }

template <typename Function>
FARPROC procedure(Function function)
{
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

} // namespace

HMODULE GetModuleHandleW(const WCHAR *name)
{
    auto &e = emu();
    Lock lock(e.mutex);
    const std::u16string module = name ? std::u16string(name) : u"";
    e.record("GetModuleHandleW(" + (name ? win32emu::narrow(module) : std::string("null")) + ")");
    if (!name)
        return programModule();
    if (win32emu::sameName(module, u"cfgmgr32.dll"))
        return configManagerModule();
    SetLastError(win32emu::ErrorModuleNotFound);
    return nullptr;
}

// Every address is the program's: the emulated library is linked into it.
BOOL GetModuleHandleExW(DWORD flags, const WCHAR *, HMODULE *module)
{
    auto &e = emu();
    Lock lock(e.mutex);
    e.record("GetModuleHandleExW(" + std::to_string(flags) + ")");
    *module = programModule();
    return TRUE;
}

FARPROC GetProcAddress(HMODULE module, const char *name)
{
    auto &e = emu();
    Lock lock(e.mutex);
    const std::string function = name ? name : "";
    e.record("GetProcAddress(" + function + ")");
    // Windows 7 and Wine have no such functions.
    if (module == configManagerModule() && e.configManagerNotifications) {
        if (function == "CM_Register_Notification")
            return procedure(&win32emu::registerNotification);
        if (function == "CM_Unregister_Notification")
            return procedure(&win32emu::unregisterNotification);
    }
    SetLastError(win32emu::ErrorProcedureNotFound);
    return nullptr;
}

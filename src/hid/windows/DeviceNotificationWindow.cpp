/*
 * Runs a hidden window on its own thread and turns the device messages it receives into queue
 * entries. The constructor starts the thread and waits on a promise until open() has succeeded or
 * failed there. From then on loop() dispatches messages to windowProcedure(), which hands device
 * changes to deviceChange(). close() posts WM_CLOSE, whose handling leads through WM_DESTROY to
 * WM_QUIT, ends the loop and lets the thread be joined.
 */
#include "hid/windows/DeviceNotificationWindow.h"

#include "misc/Log.h"
#include "misc/windows/ErrorCategory.h"

#include <atomic>
#include <cstddef>
#include <exception>

namespace HID {

namespace {

// The window of the thread the procedure runs on: each window has a thread
// of its own, which sets it before the window is made.
thread_local DeviceNotificationWindow *currentWindow = nullptr;

// Class names are process-wide: one per window.
windows::WString uniqueClassName()
{
    // Atomic, since windows may be made on several threads at once.
    static std::atomic<unsigned> next{0};
    return windows::toUtf16("TavloDeviceNotifications" + std::to_string(next++));
}

} // namespace

DeviceNotificationWindow::DeviceNotificationWindow(const GUID &interfaceClass, InterfaceChanges &changes)
    : _interfaceClass(interfaceClass), _changes(changes), _className(uniqueClassName())
{
    std::promise<void> ready;
    std::future<void> opened = ready.get_future();
    // The thread borrows the local promise, so the constructor has to wait for the result before
    // it returns.
    _thread = std::thread([this, &ready] { loop(ready); });
    try {
        opened.get();
    }
    catch (...) {
        // The destructor does not run when the constructor throws, and destroying a joinable
        // std::thread would terminate the process.
        _thread.join();
        throw;
    }
}

DeviceNotificationWindow::~DeviceNotificationWindow() { close(); }

void DeviceNotificationWindow::close()
{
    // Joining leaves the thread not joinable, so the destructor does nothing after an earlier
    // close().
    if (!_thread.joinable())
        return;
    // The window's own thread unregisters and destroys it.
    if (!PostMessageW(_window, WM_CLOSE, 0, 0))
        Log::error() << "Cannot close the device notification window: "
                     << windows::category().message(int(GetLastError())) << std::endl;
    // Changes are pushed only on that thread, so none reaches the queue after the join.
    _thread.join();
}

void DeviceNotificationWindow::loop(std::promise<void> &ready)
{
    currentWindow = this;
    try {
        open();
    }
    catch (...) {
        // Set when only the notification registration failed. A window can be destroyed only by
        // the thread that made it, and its class can be unregistered only once the window is gone.
        if (_window)
            DestroyWindow(_window);
        UnregisterClassW(_className.c_str(), GetModuleHandleW(nullptr));
        ready.set_exception(std::current_exception());
        return;
    }
    ready.set_value();
    MSG message;
    // Ends with WM_QUIT, after close(); -1 is a failure, which would repeat.
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    UnregisterClassW(_className.c_str(), GetModuleHandleW(nullptr));
}

void DeviceNotificationWindow::open()
{
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &DeviceNotificationWindow::windowProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = _className.c_str();
    if (!RegisterClassExW(&windowClass))
        throw windows::systemError(GetLastError(), "RegisterClassEx");
    // A message-only window receives no broadcasts, so device changes reach it only through the
    // registration made below.
    _window = CreateWindowExW(0, _className.c_str(), _className.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE,
                              nullptr, windowClass.hInstance, nullptr);
    if (!_window)
        throw windows::systemError(GetLastError(), "CreateWindowEx");
    DEV_BROADCAST_DEVICEINTERFACE_W filter = {};
    filter.dbcc_size = sizeof(filter);
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = _interfaceClass;
    _notification = RegisterDeviceNotificationW(_window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    if (!_notification)
        throw windows::systemError(GetLastError(), "RegisterDeviceNotification");
}

LRESULT CALLBACK DeviceNotificationWindow::windowProcedure(HWND window, UINT message, WPARAM wParam,
                                                           LPARAM lParam)
{
    // The platform calls a plain function without an object, hence the lookup through the thread.
    DeviceNotificationWindow *self = currentWindow;
    switch (message) {
    case WM_DEVICECHANGE:
        if (self)
            self->deviceChange(wParam, lParam);
        return TRUE;
    case WM_CLOSE:
        // Unregistered while the window still exists, as the registration names it as the
        // recipient.
        if (self && self->_notification) {
            UnregisterDeviceNotification(self->_notification);
            self->_notification = nullptr;
        }
        // Sends WM_DESTROY to this procedure before it returns.
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        // Makes GetMessageW return 0, which ends loop().
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

void DeviceNotificationWindow::deviceChange(WPARAM event, LPARAM data)
{
    // Other events, such as a general change of the device tree, name no interface.
    if ((event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE) || !data)
        return;
    const auto *header = reinterpret_cast<const DEV_BROADCAST_HDR *>(data);
    // The name starts at byte 28, so a broadcast of 128 bytes has room for (128 - 28) / 2 = 50
    // characters. A size below the offset would make that unsigned subtraction wrap, so it is
    // refused first.
    const std::size_t offset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name);
    if (header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE || header->dbch_size < offset)
        return;
    const auto *broadcast = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W *>(data);
    // The name runs to its NUL, never past the size the broadcast gives.
    const std::size_t capacity = (header->dbch_size - offset) / sizeof(WCHAR);
    std::size_t length = 0;
    while (length < capacity && broadcast->dbcc_name[length] != 0)
        ++length;
    // Queueing allocates and may throw, and no exception may pass through the system code that
    // calls the window procedure.
    try {
        _changes.push({event == DBT_DEVICEARRIVAL, windows::WString(broadcast->dbcc_name, length)});
    }
    catch (const std::exception &e) {
        Log::error() << "Device interface change lost: " << e.what() << std::endl;
    }
}

} // namespace HID

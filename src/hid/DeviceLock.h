#pragma once

#include <memory>
#include <string>

namespace HID {

// Holds one physical device, for the whole process, while it lives: a second
// DeviceLock on the same device (the same canonical path) waits until the
// first is gone, while locks on other devices are taken at once. The thread
// that holds a device may take it again, so a callback running inside an
// operation may call another operation on the same device.
//
//   HID::DeviceLock lock(path);           // one operation at a time per device
//   HIDPP::SimpleDispatcher dispatcher(path.c_str());
class DeviceLock
{
public:
    explicit DeviceLock(const std::string &path);
    DeviceLock(const DeviceLock &) = delete;
    DeviceLock &operator=(const DeviceLock &) = delete;
    ~DeviceLock();

    // The key of a device: two paths name the same device exactly when their
    // canonical paths are equal.
    static std::string canonicalPath(const std::string &path);

private:
    struct Entry;
    struct Registry;
    std::shared_ptr<Entry> _entry;
    std::string _key;
};

} // namespace HID

#pragma once

#include "hidpp/DeviceIndex.h"
#include "hidpp10/IReceiver.h"
#include "native/BatteryInfo.h"
#include "native/DeviceChangedCallbackType.h"
#include "native/DeviceEnumeration.h"
#include "native/DeviceInfo.h"

#include <exception>
#include <functional>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace HIDPP {
class Dispatcher;
}
namespace HIDPP10 {
class Device;
class IReceiver;
}
namespace HIDPP20 {
class Device;
}

namespace TavloNative {

class WorkerPool;
class WorkBatch;

// Lists every HID++ 2.0 device reachable now: attached directly or paired to a
// HID++ 1.0 receiver. One object per enumeration; reached through
// HIDPPWrapper::EnumrateDevices. Also holds the collectors that fill the
// host records from an open device.
class HIDPPDeviceManager
{
public:
    HIDPPDeviceManager();
    HIDPPDeviceManager(const HIDPPDeviceManager &) = delete;
    HIDPPDeviceManager &operator=(const HIDPPDeviceManager &) = delete;

    // Every device, in the order the monitor reports paths and, behind one
    // receiver, by ascending index. The physical devices are probed side by
    // side, and so are the devices behind one receiver, on the library's
    // worker pool (WorkerPool) or, when no worker is free, on the calling
    // thread; a thread that holds a device session probes them all itself.
    // Behind a receiver only the devices whose link is up are probed, when
    // it can tell. Devices that cannot be opened, do not answer or fail on
    // the way are skipped with a warning naming the path, the index and the
    // reason, and so are candidates below HID++ 2.0 or without the name or
    // firmware feature. With getBatteryInfo, a device whose battery read
    // fails is listed with the reset record and the failure in
    // BatteryFailure.
    std::shared_ptr<DeviceInfoList> EnumrateDevices(bool getBatteryInfo);
    // The devices behind one path, as EnumrateDevices lists them, without
    // battery state; failures as there.
    std::shared_ptr<DeviceInfoList> EnumeratePath(const char *path);
    // EnumrateDevices (or, with a path, EnumeratePath with battery state when
    // asked) together with what it met on the way: a detail per device, the
    // receivers with all their paired slots (read from the receiver's
    // registers, a switched-off device's too) and the candidates left out,
    // which are returned, not logged. Failures as EnumrateDevices.
    std::shared_ptr<DeviceEnumeration> EnumerateWithDetails(bool getBatteryInfo, const char *path = nullptr);

    // Name and device type. False after a platform failure or a malformed
    // answer (members written so far keep their values); device errors and
    // time-outs pass on, as does UnsupportedFeature.
    static bool GetDeviceTypeName(HIDPP20::Device *dev, const std::shared_ptr<DeviceInfo> &info);
    // Unit id, model ids, extended model id, transports, connection type,
    // every firmware entity, and the versions of the application, boot
    // loader and radio stack; failures as GetDeviceTypeName.
    static bool GetFirmwareInfo(HIDPP20::Device *dev, const std::shared_ptr<DeviceInfo> &info);
    // Battery state through the first battery feature the device has, of
    // 0x1001 (voltage), 0x1004 (state of charge), 0x1000 (level) and 0x1F20
    // (measured voltage); false (record reset) when it has none, or when
    // 0x1F20 has no measurement now.
    static bool GetBatteryVoltage(HIDPP20::Device *dev, const std::shared_ptr<BatteryInfo> &info);

private:
    using DelegateOnDeviceChanged = std::function<void(DeviceChangedCallbackType, const char *)>;

    static void invokeDeviceChanged(void *context, DeviceChangedCallbackType type, const char *path);
    void onDeviceChanged(DeviceChangedCallbackType type, const char *path);
    // What the probe of one path found: its devices in the order of their
    // indexes, and the warnings for candidates left out, written when the
    // path's turn comes so that the log keeps the monitor's order.
    struct Skip
    {
        std::string path;
        HIDPP::DeviceIndex index;
        std::string reason;
    };
    struct Found
    {
        std::vector<std::shared_ptr<DeviceInfo>> devices;
        std::vector<Skip> skipped;
        // Only when details are asked for (EnumerateWithDetails).
        std::vector<std::shared_ptr<DeviceDetail>> details;
        std::shared_ptr<ReceiverInfo> receiver;
    };
    // What receiverSlots read of a receiver, for the details.
    struct ReceiverState
    {
        uint8_t capacity = 0;
        std::optional<std::vector<HIDPP10::IReceiver::Connection>> connections;
    };
    // One path's probe, run on a worker or the enumerating thread.
    struct Probe
    {
        std::string path;
        Found found;
        std::exception_ptr failure;
    };

    // The library's pool, or none on a thread that holds a device session.
    static WorkerPool *workers();
    // Probes one physical device; runs on a worker of the enumeration.
    Found addDevice(const char *path);
    // The indexes of a receiver's devices to probe; `reported` tells whether
    // the receiver said which are connected, and `receiver` keeps what it
    // said. With `state`, what it read is kept there too.
    static std::vector<HIDPP::DeviceIndex> receiverSlots(HIDPP10::IReceiver &receiver, bool &reported,
                                                         ReceiverState *state = nullptr);
    // A receiver's paired slots, for the details; a slot's link is known
    // only when the receiver told it (else set once its devices are probed).
    static std::shared_ptr<ReceiverInfo> describeReceiver(HIDPP10::Device &receiver, const ReceiverState &state,
                                                          const char *path);
    void parseDeviceInfo(HIDPP::Dispatcher *dispatcher, HIDPP::DeviceIndex index,
                         HIDPP10::IReceiver *receiver, const char *path, const HostString &hostPath,
                         Found &found);
    static void skipCandidate(const char *path, HIDPP::DeviceIndex index, const std::string &why,
                              Found &found);
    // Writes the path's warnings and appends its devices; when details are
    // asked for, keeps the warnings and the details in collected_ instead.
    void take(const Found &found, DeviceInfoList &devices);

    DelegateOnDeviceChanged device_changed_;
    bool get_battery_info_ = false;
    // While an enumeration runs: its jobs and each path's probe, in the
    // monitor's order (a deque: a probe's place never moves).
    WorkBatch *batch_ = nullptr;
    std::deque<Probe> probes_;
    // While EnumerateWithDetails runs.
    bool details_ = false;
    DeviceEnumeration *collected_ = nullptr;
};

} // namespace TavloNative

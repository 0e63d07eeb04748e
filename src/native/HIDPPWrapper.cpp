#include "native/HIDPPWrapper.h"

#include "hidpp/SimpleDispatcher.h"
#include "hidpp20/Device.h"
#include "hidpp20/IDFU.h"
#include "hidpp20/IDeviceProperty.h"
#include "hidpp20/IFeatureSet.h"
#include "hidpp20/IRoot.h"
#include "hidpp20/FeatureNames.h"
#include "hidpp20/UnsupportedFeature.h"
#include "native/ArgumentException.h"
#include "native/DeviceFailures.h"
#include "native/DeviceSession.h"
#include "native/DevicePropertyLengthMap.h"
#include "native/FailureReason.h"
#include "native/HIDPPDeviceManager.h"
#include "native/HiddenFeatures.h"
#include "native/NullReferenceException.h"
#include "native/ReceiverPairing.h"
#include "native/Util.h"
#include "sim/Scenario.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace TavloNative {

namespace {

// One device held through a session for the length of an operation, so
// that operations of other threads on it wait, and opened; closed in reverse
// order.
struct OpenDevice
{
    OpenDevice(const HostString &hostPath, uint8_t idx, DeviceSession::Access access = DeviceSession::Access::Read)
        : session(Util::sstos(hostPath, Util::Utf8), static_cast<HIDPP::DeviceIndex>(idx), access),
          device(probing(&session.link()), session.index())
    {
        // Open and probed: what fails later names a step of its own.
        LastFailure::at(FailureReason::Step::None);
    }

    // The device's construction asks for its protocol version.
    template <typename Link>
    static Link *probing(Link *link)
    {
        LastFailure::at(FailureReason::Step::ProtocolProbe);
        return link;
    }

    DeviceSession session;
    HIDPP20::Device device;
};

// Carries an exception of the progress callback past the handlers for device
// failures, so that it reaches the caller as it was thrown.
struct CallbackFailure
{
    // Keeps the original exception with its type. The wrapper is not derived from std::exception,
    // so a handler for that type does not take it for a device failure.
    std::exception_ptr exception;
};

// Every host operation runs through here: the virtual devices of the
// scenario named by TAVLO_SIMULATE are added before the first one reaches a
// device (once per process; a failed load throws again on every call).
// Each starts with a clean LastFailure for its thread; an exception that
// leaves it is recorded there too, as what ended the operation.
template <typename Operation>
auto hostOperation(Operation &&operation) -> decltype(operation())
{
    LastFailure::clear();
    try {
        sim::Scenario::loadFromEnvironment();
        return operation();
    }
    catch (const CallbackFailure &) {
        LastFailure::set(FailureReason::Kind::CallbackAborted, "the progress callback stopped the update");
        throw;
    }
    catch (...) {
        LastFailure::set(std::current_exception(), FailureReason::Kind::Other);
        throw;
    }
}

// The same for an operation on one device, which its failures name. Its
// first step opens the device (OpenDevice moves on to the probe).
template <typename Operation>
auto hostOperation(const HostString &path, uint8_t idx, Operation &&operation) -> decltype(operation())
{
    LastFailure::Device device(path.ToUtf8(), idx);
    LastFailure::Step opening(FailureReason::Step::DeviceOpen);
    return hostOperation(std::forward<Operation>(operation));
}

// Words for refusal texts; a key without a name of its own is given by its number.
std::string propertyName(DevicePropertyKey key)
{
    switch (key) {
    case DevicePropertyKey::ExtendedModelId:
        return "the extended model id";
    case DevicePropertyKey::ModelName1:
        return "model name 1";
    case DevicePropertyKey::ModelName2:
        return "model name 2";
    default:
        return "property " + std::to_string(static_cast<unsigned>(key));
    }
}

// "a, b and c".
std::string listed(const std::vector<std::string> &names)
{
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return text;
}

// A refused write of a property record: the reason names the field refused
// and those written before it, which stay written, so that a host can tell
// its user what the device now holds.
void nameRefusedField(const std::string &refused, const std::vector<std::string> &written)
{
    FailureReason reason = LastFailure::get();
    if (!reason)
        reason.kind = FailureReason::Kind::Refused;
    const std::string why = reason.text.empty() ? "" : ": " + reason.text;
    reason.text = refused + " was not written" + why + "; " +
                  (written.empty() ? "nothing was written before it" : "written before it: " + listed(written));
    LastFailure::restore(std::move(reason));
}

constexpr std::size_t ChunkSize = 16;
constexpr uint32_t FirstChunkCommand = 4;
constexpr int32_t DFUWaitTimeout = 10000;

// Writes the image in chunks of 16 bytes, calling `progress` after each one
// the device accepted; false when it refuses one.
bool sendImage(HIDPP20::IDFU &dfu, const std::vector<uint8_t> &image,
               const HIDPPWrapper::ConfigUpdateProgressChangedHandler &progress)
{
    const std::size_t size = image.size();
    uint32_t command = FirstChunkCommand;
    for (std::size_t offset = 0; offset < size; offset += ChunkSize) {
        // The last chunk of an image whose size is no multiple of 16
        // is padded with zero bytes; nothing beyond the image is read.
        std::vector<uint8_t> chunk(ChunkSize, 0);
        // An image of 40 bytes gives n = 16, 16 and 8; the last chunk keeps 8 of its zeros.
        std::size_t n = std::min(ChunkSize, size - offset);
        std::copy(image.begin() + offset, image.begin() + offset + n, chunk.begin());
        uint8_t status = 0;
        if (dfu.write(command, chunk.begin(), chunk.end(), DFUWaitTimeout, status) !=
            HIDPP20::IDFU::Success) {
            // Chunks are counted from 1 and the total is rounded up: at offset 32 of 40 bytes this
            // says chunk 3 of 3. A reason recorded earlier is kept.
            LastFailure::setIfNone(FailureReason::Kind::Refused,
                                   "the device refused chunk " + std::to_string(offset / ChunkSize + 1) + " of " +
                                       std::to_string((size + ChunkSize - 1) / ChunkSize) + " (packet status " +
                                       std::to_string(status) + ")");
            return false;
        }
        // Command 4 marks the first chunk only: the sequence runs 4, 1, 2, 3, 0, 1 and so on, and
        // the remainder never gives 4 again.
        command = (command + 1) % 4;
        if (progress) {
            // Taken from the start of the chunk just accepted, so an image of 40 bytes reports 0,
            // 40 and 80.
            double percent = std::round(static_cast<double>(offset) * 100.0 / static_cast<double>(size));
            try {
                progress(percent);
            }
            catch (...) {
                throw CallbackFailure{std::current_exception()};
            }
        }
    }
    return true;
}

} // namespace

std::shared_ptr<DeviceInfoList> HIDPPWrapper::EnumrateDevices(bool get_battery_info)
{
    return hostOperation([&] {
        HIDPPDeviceManager manager;
        auto devices = manager.EnumrateDevices(get_battery_info);
        // The probes' failures, some met on this thread, are in the log and
        // the records: the enumeration itself did not fail.
        LastFailure::clear();
        return devices;
    });
}

std::shared_ptr<DeviceInfoList> HIDPPWrapper::EnumerateDevices(bool get_battery_info)
{
    return EnumrateDevices(get_battery_info);
}

std::unique_ptr<DeviceChangeSubscription>
HIDPPWrapper::SubscribeDeviceChanges(DeviceChangeSubscription::Handler handler, uint32_t kinds)
{
    return hostOperation([&] { return std::make_unique<DeviceChangeSubscription>(std::move(handler), kinds); });
}

bool HIDPPWrapper::GetBatteryInfo(const HostString &path, uint8_t idx,
                                  const std::shared_ptr<BatteryInfo> &info)
{
    return hostOperation(path, idx, [&] {
        present(info);
        const bool read = unlessDeviceFails(false, [&] {
            OpenDevice open(path, idx);
            return HIDPPDeviceManager::GetBatteryVoltage(&open.device, info);
        });
        if (!read) {
            const LastFailure::Step step(FailureReason::Step::FeatureLookup);
            LastFailure::setIfNone(FailureReason::Kind::Refused, "the device has no battery feature");
        }
        return read;
    });
}

bool HIDPPWrapper::GetDeviceProperty(const HostString &path, uint8_t idx,
                                     const std::shared_ptr<DevicePropertyInfo> &info)
{
    return hostOperation(path, idx, [&] {
        DevicePropertyInfo &record = present(info);
        // Kept when a failure ends the operation after a property was read.
        bool result = false;
        unlessDeviceFails(false, [&] {
            OpenDevice open(path, idx);
            HIDPP20::Device *dev = &open.device;
            return withHiddenFeatures(dev, [&] {
                std::vector<uint8_t> v;
                if (getDeviceProperty(dev, DevicePropertyKey::ExtendedModelId, v)) {
                    record.ExtendedModelId = v.empty() ? 0 : v[0];
                    result = true;
                }
                if (getDeviceProperty(dev, DevicePropertyKey::ModelName1, v)) {
                    record.ModelName1 = Util::stoss(std::string(v.begin(), v.end()), Util::Utf8);
                    result = true;
                }
                if (getDeviceProperty(dev, DevicePropertyKey::ModelName2, v)) {
                    record.ModelName2 = Util::stoss(std::string(v.begin(), v.end()), Util::Utf8);
                    result = true;
                }
                return result;
            });
        });
        return result;
    });
}

bool HIDPPWrapper::UpdateDeviceProperty(const HostString &path, uint8_t idx,
                                        const std::shared_ptr<const DevicePropertyInfo> &info)
{
    return hostOperation(path, idx, [&] {
        const DevicePropertyInfo &record = present(info);
        // The fields to write, in this order, stopping at the first refused
        // write; those written before it stay written.
        struct Field
        {
            std::string name;
            std::function<bool(HIDPP20::Device *)> write;
        };
        std::vector<Field> fields;
        if (!HostString::IsNullOrEmpty(record.DeviceName))
            fields.push_back({"the device name", [&](HIDPP20::Device *dev) {
                                  return setDeviceName(dev, Util::sstos(record.DeviceName, Util::Utf8));
                              }});
        if (record.ExtendedModelId != 0)
            fields.push_back({propertyName(DevicePropertyKey::ExtendedModelId), [&](HIDPP20::Device *dev) {
                                  return setDeviceProperty(dev, DevicePropertyKey::ExtendedModelId,
                                                           {record.ExtendedModelId});
                              }});
        auto modelName = [&](const HostString &name, DevicePropertyKey key) {
            if (HostString::IsNullOrEmpty(name))
                return;
            fields.push_back({propertyName(key), [&name, key](HIDPP20::Device *dev) {
                                  std::string bytes = Util::sstos(name, Util::Utf8);
                                  return setDeviceProperty(dev, key, std::vector<uint8_t>(bytes.begin(), bytes.end()));
                              }});
        };
        modelName(record.ModelName1, DevicePropertyKey::ModelName1);
        modelName(record.ModelName2, DevicePropertyKey::ModelName2);

        std::size_t written = 0;
        bool writing = false;
        const bool result = unlessDeviceFails(false, [&] {
            OpenDevice open(path, idx, DeviceSession::Access::Write);
            HIDPP20::Device *dev = &open.device;
            return withHiddenFeatures(dev, [&] {
                for (const Field &field : fields) {
                    writing = true;
                    if (!field.write(dev))
                        return false;
                    writing = false;
                    ++written;
                }
                return true;
            });
        });
        if (!result && writing)
            nameRefusedField(fields[written].name, [&] {
                std::vector<std::string> names;
                for (std::size_t i = 0; i < written; ++i)
                    names.push_back(fields[i].name);
                return names;
            }());
        return result;
    });
}

bool HIDPPWrapper::UpdateDeviceConfig(const HostString &path, uint8_t idx, const ByteArray &config,
                                      const ConfigUpdateProgressChangedHandler &progress_changed)
{
    try {
        return hostOperation(path, idx, [&] {
            return unlessDeviceFails(false, [&] {
                OpenDevice open(path, idx, DeviceSession::Access::Write);
                LastFailure::Step lookup(FailureReason::Step::FeatureLookup);
                HIDPP20::IDFU dfu(&open.device);
                lookup.at(FailureReason::Step::ImageChunk);
                std::vector<uint8_t> image;
                Util::ByteArrayToByteVector(image, config);
                if (image.empty()) {
                    LastFailure::set(FailureReason::Kind::Refused, "the image is empty");
                    return false;
                }
                return sendImage(dfu, image, progress_changed);
            });
        });
    }
    catch (const CallbackFailure &failure) {
        std::rethrow_exception(failure.exception);
    }
}

std::shared_ptr<DeviceEnumeration> HIDPPWrapper::EnumerateDevicesDetailed(bool get_battery_info,
                                                                          const HostString &path)
{
    return hostOperation([&] {
        HIDPPDeviceManager manager;
        if (path.IsNull())
            return manager.EnumerateWithDetails(get_battery_info);
        const std::string narrow = Util::sstos(path, Util::Utf8);
        return manager.EnumerateWithDetails(get_battery_info, narrow.c_str());
    });
}

bool HIDPPWrapper::GetFeatureTable(const HostString &path, uint8_t idx, const std::shared_ptr<FeatureInfoList> &table)
{
    return hostOperation([&] {
        FeatureInfoList &list = present(table);
        list = FeatureInfoList();
        return unlessDeviceFails(false, [&] {
            OpenDevice open(path, idx);
            HIDPP20::Device *dev = &open.device;
            if (HIDPP20::IRoot(dev).getFeature(HIDPP20::IFeatureSet::ID) == 0) {
                LastFailure::set(FailureReason::Kind::Refused,
                                 "the device has no feature-set feature (0x0001): its feature table cannot be read");
                return true;
            }
            HIDPP20::IFeatureSet featureSet(dev);
            const uint8_t count = featureSet.getCount();
            for (unsigned index = 0; index <= count; ++index) {
                HIDPP20::IFeatureSet::Entry entry;
                try {
                    entry = featureSet.getFeatureID(static_cast<uint8_t>(index));
                }
                catch (const HIDPP20::Error &) {
                    // A gap in the table: the index holds no feature.
                    continue;
                }
                auto record = std::make_shared<FeatureInfo>();
                // Index 0 is the root feature whatever its entry says.
                record->Id = index == 0 ? 0 : entry.id;
                record->Index = static_cast<uint8_t>(index);
                record->Type = entry.type;
                record->Version = entry.version;
                list.Add(record);
            }
            return true;
        });
    });
}

bool HIDPPWrapper::CallFeature(const HostString &path, uint8_t idx, uint16_t feature_id, uint8_t function,
                               const ByteArray &params, const std::shared_ptr<FeatureCallInfo> &info)
{
    return hostOperation([&] {
        FeatureCallInfo &record = present(info);
        record = FeatureCallInfo();
        if (function > 15)
            throw ArgumentException("The function number must be 0 to 15, not " + std::to_string(function));
        const std::size_t count = params ? params->size() : 0;
        if (count > MaxFeatureParameters)
            throw ArgumentException("A request carries at most " + std::to_string(MaxFeatureParameters) +
                                    " parameter bytes, not " + std::to_string(count));
        return unlessDeviceFails(false, [&] {
            // Whatever the function does, it may change the device: a write.
            OpenDevice open(path, idx, DeviceSession::Access::Write);
            HIDPP20::Device *dev = &open.device;
            const auto reports = open.session.link().reportInfo();
            if (!reports.findType(count)) {
                const std::size_t most = reports.findType(HIDPP::Report::parameterLength(HIDPP::Report::Long))
                                             ? HIDPP::Report::parameterLength(HIDPP::Report::Long)
                                             : HIDPP::Report::parameterLength(HIDPP::Report::Short);
                throw ArgumentException("The device takes at most " + std::to_string(most) +
                                        " parameter bytes in a request, not " + std::to_string(count));
            }
            // The root feature is at index 0 always; its lookup answers 0
            // for it.
            uint8_t index = 0;
            if (feature_id != 0) {
                index = HIDPP20::IRoot(dev).getFeature(feature_id);
                if (index == 0) {
                    const char *name = HIDPP20::featureName(feature_id);
                    throw HIDPP20::UnsupportedFeature(feature_id, name ? name : "");
                }
            }
            record.FeatureIndex = index;
            try {
                const HIDPP::Parameters answer =
                    params ? dev->call(index, function, params->data(), params->size(), HIDPP20::FeatureClient::Timeout)
                           : dev->call(index, function, {}, HIDPP20::FeatureClient::Timeout);
                record.Parameters = std::make_shared<std::vector<uint8_t>>(answer.begin(), answer.end());
            }
            catch (const HIDPP20::Error &e) {
                record.ErrorCode = e.errorCode();
                throw;
            }
            return true;
        });
    });
}

bool HIDPPWrapper::PairDevice(const HostString &receiver_path, int32_t timeout_seconds,
                              const PairingStepHandler &on_step, uint8_t *paired_index)
{
    return hostOperation([&] {
        if (timeout_seconds < 1 || timeout_seconds > 255) {
            LastFailure::set(FailureReason::Kind::Refused,
                             "the timeout is " + std::to_string(timeout_seconds) + " s, not 1 to 255");
            return false;
        }
        return ReceiverPairing::pair(Util::sstos(receiver_path, Util::Utf8), unsigned(timeout_seconds), on_step,
                                     paired_index);
    });
}

bool HIDPPWrapper::CancelPairing(const HostString &receiver_path)
{
    // No hostOperation: it reaches no device, and keeps the caller's
    // LastFailure (a handler that cancels).
    return ReceiverPairing::cancel(Util::sstos(receiver_path, Util::Utf8));
}

bool HIDPPWrapper::UnpairDevice(const HostString &receiver_path, uint8_t idx)
{
    return hostOperation([&] { return ReceiverPairing::unpair(Util::sstos(receiver_path, Util::Utf8), idx); });
}

bool HIDPPWrapper::getDeviceProperty(HIDPP20::Device *dev, DevicePropertyKey key, std::vector<uint8_t> &value)
{
    const LastFailure::Step step(FailureReason::Step::PropertyRead);
    return unlessDeviceFails(false, [&] {
        HIDPP20::IDeviceProperty idp(dev);
        // Cut to the property's length; a shorter answer fails the read.
        idp.getProperty(static_cast<uint8_t>(key), 0, DevicePropertyLength(key), value);
        return true;
    });
}

bool HIDPPWrapper::setDeviceProperty(HIDPP20::Device *dev, DevicePropertyKey key,
                                     const std::vector<uint8_t> &value)
{
    const LastFailure::Step step(FailureReason::Step::PropertyWrite);
    return unlessMalformed([&] {
        HIDPP20::IDeviceProperty idp(dev);
        std::size_t length = DevicePropertyLength(key);
        if (value.size() > length) {
            LastFailure::set(FailureReason::Kind::Refused,
                             propertyName(key) + " is " + std::to_string(value.size()) + " bytes long, more than the " +
                                 std::to_string(length) + " it holds");
            return false;
        }
        std::vector<uint8_t> buffer(value);
        buffer.resize(length, 0);
        idp.setProperty(static_cast<uint8_t>(key), 0, buffer.begin(), buffer.end());
        return true;
    });
}

bool HIDPPWrapper::setDeviceName(HIDPP20::Device *dev, const std::string &name)
{
    const LastFailure::Step step(FailureReason::Step::DeviceNameWrite);
    return unlessMalformed([&] {
        HIDPP20::IDeviceProperty idp(dev);
        idp.setDeviceName(name);
        return true;
    });
}

} // namespace TavloNative

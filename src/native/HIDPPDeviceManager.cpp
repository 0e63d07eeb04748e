#include "native/HIDPPDeviceManager.h"

#include "hidpp/SimpleDispatcher.h"
#include "hidpp10/Device.h"
#include "hidpp10/IReceiver.h"
#include "hidpp20/Device.h"
#include "hidpp20/IDeviceFWVersion.h"
#include "hidpp20/IDeviceTypeName.h"
#include "hidpp20/IRoot.h"
#include "hidpp20/UnsupportedFeature.h"
#include "misc/Log.h"
#include "native/BatteryState.h"
#include "native/DeviceFailures.h"
#include "native/DeviceSession.h"
#include "native/HIDPPDevicePrinter.h"
#include "native/NullReferenceException.h"
#include "native/Util.h"
#include "native/WorkerPool.h"

#include <cstdio>
#include <optional>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace TavloNative {

namespace {

constexpr std::size_t ModelIdLength = 6;

// The model id holds one big-endian product id per present transport, lowest
// transport bit first; a fourth one has no room. The map is created on the
// first id.
void addTransportIds(std::shared_ptr<DeviceInfo::TransportIdMap> &ids, uint8_t transports,
                     const std::vector<uint8_t> &modelId)
{
    std::size_t j = 0;
    for (const auto &transport : ProtocolCodes::Transports) {
        const auto bit = static_cast<uint8_t>(transport.code);
        if (transports & bit) {
            auto id = static_cast<uint16_t>(modelId[j] << 8 | modelId[j + 1]);
            if (!ids) {
                ids = std::make_shared<DeviceInfo::TransportIdMap>();
                ids->Reserve(std::size(ProtocolCodes::Transports));
            }
            ids->Add(transport.code, id);
            j += 2;
        }
        if (j >= ModelIdLength)
            break;
    }
}

void setVersion(FirmwareInfo &fw, const HIDPP20::IDeviceFWVersion::FirmwareInfo &e)
{
    fw.Type = static_cast<FirmwareTypeFlags>(e.type);
    fw.Prefix = Util::stoss(std::string(e.prefix.data(), e.prefix.size()), Util::Utf8);
    fw.Major = e.number;
    fw.Minor = e.revision;
    fw.Build = e.build;
    fw.Extra = uint32_t(e.extra[0]) << 24 | uint32_t(e.extra[1]) << 16 | uint32_t(e.extra[2]) << 8 |
               uint32_t(e.extra[3]);
}

std::shared_ptr<FirmwareEntity> entityRecord(const HIDPP20::IDeviceFWVersion::FirmwareInfo &e)
{
    auto entity = std::make_shared<FirmwareEntity>();
    setVersion(*entity, e);
    entity->Active = e.active;
    entity->TransportId = e.transportId;
    return entity;
}

// The types the dictionary of firmware versions holds: the application,
// its boot loader and the radio stack.
constexpr std::size_t VersionTypes = 3;
bool isVersionType(HIDPP20::IDeviceFWVersion::FirmwareType type)
{
    using T = HIDPP20::IDeviceFWVersion::FirmwareType;
    return type == T::Firmware || type == T::Bootloader || type == T::Softdevice;
}

// The transport whose id is the id of an active entity; the last of several
// wins.
ConnectionTypeFlags connectionOf(const DeviceInfo::FirmwareEntityList &entities,
                                 const std::shared_ptr<DeviceInfo::TransportIdMap> &ids)
{
    auto active = [&](uint16_t transportId) {
        for (const auto &entity : entities)
            if (entity->Active && entity->TransportId == transportId)
                return true;
        return false;
    };
    ConnectionTypeFlags connection = ConnectionTypeFlags::Unknown;
    if (ids) {
        for (const auto &entry : *ids) {
            if (entry.second != 0 && active(entry.second))
                connection = entry.first;
        }
    }
    return connection;
}

// Whether the device's answers name no transport: no transport bits, or
// every transport's id 0.
bool namesNoTransport(const std::shared_ptr<DeviceInfo::TransportIdMap> &ids)
{
    if (ids)
        for (const auto &entry : *ids)
            if (entry.second != 0)
                return false;
    return true;
}

// The link the library reached the device by: a receiver slot is the
// receiver's radio, a device of its own is on its bus.
ConnectionTypeFlags connectionOfLink(HIDPP20::Device *dev)
{
    if (HIDPP::isPairedIndex(dev->deviceIndex()))
        return ConnectionTypeFlags::WP;
    switch (dev->dispatcher()->bus()) {
    case HID::Bus::USB: return ConnectionTypeFlags::USB;
    case HID::Bus::Bluetooth: return ConnectionTypeFlags::BTLE;
    default: return ConnectionTypeFlags::Unknown;
    }
}

} // namespace

HIDPPDeviceManager::HIDPPDeviceManager() = default;

std::shared_ptr<DeviceInfoList> HIDPPDeviceManager::EnumrateDevices(bool getBatteryInfo)
{
    get_battery_info_ = getBatteryInfo;
    probes_.clear();
    device_changed_ = [this](DeviceChangedCallbackType type, const char *path) {
        onDeviceChanged(type, path);
    };
    {
        // Every physical device is probed as soon as the monitor reports it,
        // on a worker of the library's pool or, when none is free, here.
        WorkBatch batch(workers());
        batch_ = &batch;
        struct Release
        {
            WorkBatch *&batch;
            ~Release() { batch = nullptr; }
        } release{batch_};
        HIDPPDevicePrinter printer(&HIDPPDeviceManager::invokeDeviceChanged, &device_changed_);
        printer.enumerate();
    }
    // The list of a sequential walk: in the monitor's order, ended by the
    // first exception that ends a path's probe.
    auto devices = std::make_shared<DeviceInfoList>();
    std::size_t count = 0;
    for (const Probe &probe : probes_)
        count += probe.found.devices.size();
    devices->Reserve(count);
    for (Probe &probe : probes_) {
        if (probe.failure)
            std::rethrow_exception(probe.failure);
        take(probe.found, *devices);
    }
    probes_.clear();
    return devices;
}

std::shared_ptr<DeviceInfoList> HIDPPDeviceManager::EnumeratePath(const char *path)
{
    get_battery_info_ = false;
    auto devices = std::make_shared<DeviceInfoList>();
    take(addDevice(path), *devices);
    return devices;
}

WorkerPool *HIDPPDeviceManager::workers()
{
    // A thread that holds a device (a callback of its operation enumerates)
    // must not wait for workers that may need that device: it probes every
    // path itself.
    return DeviceSession::heldByThisThread() ? nullptr : &WorkerPool::library();
}

std::shared_ptr<DeviceEnumeration> HIDPPDeviceManager::EnumerateWithDetails(bool getBatteryInfo, const char *path)
{
    auto result = std::make_shared<DeviceEnumeration>();
    details_ = true;
    collected_ = result.get();
    struct Release
    {
        HIDPPDeviceManager &manager;
        ~Release()
        {
            manager.details_ = false;
            manager.collected_ = nullptr;
        }
    } release{*this};
    if (path) {
        get_battery_info_ = getBatteryInfo;
        take(addDevice(path), *result->Devices);
    }
    else {
        result->Devices = EnumrateDevices(getBatteryInfo);
    }
    return result;
}

void HIDPPDeviceManager::take(const Found &found, DeviceInfoList &devices)
{
    for (const Skip &skip : found.skipped) {
        if (collected_) {
            auto record = std::make_shared<SkippedDevice>();
            record->Path = Util::ctoss(skip.path.c_str(), Util::Utf8);
            record->Index = skip.index;
            record->Reason = Util::ctoss(skip.reason.c_str(), Util::Utf8);
            collected_->Skipped->Add(record);
            continue;
        }
        char text[32];
        std::snprintf(text, sizeof text, " index 0x%02x: ", unsigned(skip.index));
        Log::warning() << "Skipping device " << skip.path << text << skip.reason << std::endl;
    }
    for (const auto &info : found.devices)
        devices.Add(info);
    if (collected_) {
        for (const auto &detail : found.details)
            collected_->Details->Add(detail);
        if (found.receiver)
            collected_->Receivers->Add(found.receiver);
    }
}

void HIDPPDeviceManager::invokeDeviceChanged(void *context, DeviceChangedCallbackType type,
                                             const char *path)
{
    (*static_cast<DelegateOnDeviceChanged *>(context))(type, path);
}

void HIDPPDeviceManager::onDeviceChanged(DeviceChangedCallbackType type, const char *path)
{
    // Called on the enumerating thread, in the monitor's order.
    if (type != DeviceChangedCallbackType::DeviceAdded)
        return;
    Probe &probe = probes_.emplace_back();
    probe.path = path;
    batch_->run([this, &probe] {
        try {
            probe.found = addDevice(probe.path.c_str());
        }
        catch (...) {
            probe.failure = std::current_exception();
        }
    });
}

HIDPPDeviceManager::Found HIDPPDeviceManager::addDevice(const char *path)
{
    // A path that cannot be opened, carries no HID++ or does not answer is
    // left out with a warning; what was found behind it so far stays listed.
    Found found;
    std::vector<HIDPP::DeviceIndex> slots;
    bool sideBySide = false;
    DeviceSession::LinkKeeper link;
    std::optional<HIDPP10::Device> receiver;
    // What the receiver told of itself (its connections among it): each
    // slot's probe starts from it.
    std::optional<HIDPP10::IReceiver> told;
    // Worked out once for the path's sessions and records.
    const DeviceSession::Path sessionPath(path);
    HostString hostPath;
    {
        const LastFailure::Device where(path, HIDPP::DeviceIndex::Direct);
        LastFailure::Step step(FailureReason::Step::DeviceOpen);
        const bool probed = unlessDeviceFails(false, [&] {
            // The whole path is held while it is asked what it is: operations
            // of other threads on it wait.
            DeviceSession session(sessionPath, HIDPP::DeviceIndex::Direct);
            HIDPP::SimpleDispatcher *dispatcher = session.linkIfHIDPP();
            if (!dispatcher)
                return true; // a plain HID device
            hostPath = Util::ctoss(path, Util::Utf8);
            step.at(FailureReason::Step::ProtocolProbe);
            HIDPP::Device device(dispatcher, HIDPP::DeviceIndex::Direct);
            if (device.protocolVersion() == std::make_tuple(1u, 0u)) {
                receiver.emplace(std::move(device));
                told.emplace(&*receiver, true);
                ReceiverState state;
                slots = receiverSlots(*told, sideBySide, details_ ? &state : nullptr);
                if (details_)
                    found.receiver = describeReceiver(*receiver, state, path);
                // The slots' sessions share this link.
                link = session.keepLink();
            }
            else {
                parseDeviceInfo(dispatcher, HIDPP::DeviceIndex::Direct, nullptr, path, hostPath, found);
            }
            return true;
        });
        if (!probed)
            skipCandidate(path, HIDPP::DeviceIndex::Direct, LastFailure::get().text, found);
    }
    if (slots.empty())
        return found;
    // A receiver's devices are probed side by side, each in a session of
    // its own, and listed by ascending index. Only the devices the receiver
    // reported: a slot that may be empty is asked one after another, as its
    // refusal names no slot.
    std::vector<Found> perSlot(slots.size());
    std::vector<std::exception_ptr> failures(slots.size());
    {
        // Made before the batch, whose end waits for the workers that use it.
        auto probeSlot = [&](std::size_t i) {
            try {
                const LastFailure::Device where(path, slots[i]);
                const LastFailure::Step step(FailureReason::Step::DeviceOpen);
                // The device's own failures are parseDeviceInfo's to tell;
                // one of its session, these.
                const bool probed = unlessDeviceFails(false, [&] {
                    DeviceSession session(sessionPath, slots[i]);
                    HIDPP10::IReceiver ireceiver = *told;
                    parseDeviceInfo(&session.link(), slots[i], &ireceiver, path, hostPath, perSlot[i]);
                    return true;
                });
                if (!probed)
                    skipCandidate(path, slots[i], LastFailure::get().text, perSlot[i]);
            }
            catch (...) {
                failures[i] = std::current_exception();
            }
        };
        WorkBatch batch(sideBySide ? workers() : nullptr);
        for (std::size_t i = 0; i + 1 < slots.size(); ++i)
            batch.run([&probeSlot, i] { probeSlot(i); });
        // The last slot is probed here: this thread would only wait.
        probeSlot(slots.size() - 1);
    }
    found.devices.reserve(slots.size());
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (failures[i])
            std::rethrow_exception(failures[i]);
        for (auto &info : perSlot[i].devices)
            found.devices.push_back(std::move(info));
        for (auto &warning : perSlot[i].skipped)
            found.skipped.push_back(std::move(warning));
        for (auto &detail : perSlot[i].details)
            found.details.push_back(std::move(detail));
    }
    // A receiver that cannot tell its links: a slot is online when its
    // device answered.
    if (found.receiver && !found.receiver->LinksKnown)
        for (const auto &slot : *found.receiver->Slots)
            for (const auto &info : found.devices)
                if (info->Index == slot->Index)
                    slot->Online = true;
    return found;
}

std::vector<HIDPP::DeviceIndex> HIDPPDeviceManager::receiverSlots(HIDPP10::IReceiver &ireceiver, bool &reported,
                                                                 ReceiverState *state)
{
    LastFailure::Step step(FailureReason::Step::ReceiverQuery);
    uint8_t slots = 6;
    try {
        ireceiver.getMaxDevices(&slots);
    }
    catch (const HIDPP::Dispatcher::TimeoutError &) {
    }
    catch (const HIDPP10::Error &) {
    }
    catch (const std::runtime_error &) {
    }
    // Only the devices whose link is up are probed, when the receiver can
    // tell, at whatever index it reports them (a one-slot receiver may carry
    // a device at index 7); else every slot, as a switched-off device is
    // then found silent.
    std::vector<HIDPP::DeviceIndex> indexes;
    const auto connections = ireceiver.readConnections();
    reported = connections.has_value();
    if (connections) {
        for (const auto &c : *connections)
            if (c.linked && HIDPP::isPairedIndex(c.index))
                indexes.push_back(c.index);
    }
    else {
        for (uint8_t index = HIDPP::FirstPairedIndex; index <= slots; ++index)
            indexes.push_back(static_cast<HIDPP::DeviceIndex>(index));
    }
    if (state) {
        state->capacity = slots;
        state->connections = connections;
    }
    return indexes;
}

std::shared_ptr<ReceiverInfo> HIDPPDeviceManager::describeReceiver(HIDPP10::Device &receiver,
                                                                   const ReceiverState &state, const char *path)
{
    HIDPP10::IReceiver ireceiver(&receiver, true);
    auto record = std::make_shared<ReceiverInfo>();
    record->Path = Util::ctoss(path, Util::Utf8);
    record->ProductId = receiver.dispatcher()->productID();
    record->Capacity = state.capacity;
    record->LinksKnown = state.connections.has_value();
    // A slot's name is no reason to lose the receiver: absent when unread.
    auto identityOf = [&](uint8_t index) {
        std::optional<HIDPP10::IReceiver::PairedIdentity> identity;
        unlessDeviceFails(false, [&] {
            identity = ireceiver.readPairedIdentity(index - 1u);
            return true;
        });
        return identity;
    };
    // What the receiver reported names its devices beyond the capacity too
    // (index 7); without a report its pairing slots are asked.
    const uint8_t last = state.connections ? HIDPP::LastPairedIndex : state.capacity;
    for (uint8_t index = HIDPP::FirstPairedIndex; index <= last; ++index) {
        auto slot = std::make_shared<PairedSlotInfo>();
        slot->Index = index;
        std::optional<HIDPP10::IReceiver::PairedIdentity> identity;
        if (state.connections) {
            const HIDPP10::IReceiver::Connection *connection = nullptr;
            for (const auto &c : *state.connections)
                if (c.index == index)
                    connection = &c;
            if (!connection)
                continue; // nothing paired there
            identity = identityOf(index);
            slot->WirelessProductId = connection->wirelessProductID;
            slot->Kind = connection->kind;
            slot->Online = connection->linked;
        }
        else {
            // Paired when its pairing register answers.
            identity = identityOf(index);
            if (!identity)
                continue;
            slot->WirelessProductId = identity->wirelessProductID;
        }
        if (identity)
            slot->Name = Util::ctoss(identity->name.c_str(), Util::Utf8);
        record->Slots->Add(slot);
    }
    return record;
}

void HIDPPDeviceManager::parseDeviceInfo(HIDPP::Dispatcher *dispatcher, HIDPP::DeviceIndex index,
                                         HIDPP10::IReceiver *receiver, const char *path,
                                         const HostString &hostPath, Found &found)
{
    // The append comes last: a device that fails on the way is not listed.
    // A candidate below HID++ 2.0 (an older paired device), without the name
    // or firmware feature, or that fails on the way (no answer in time, an
    // error reply, a malformed answer) is left out with a warning: it must
    // not hide the devices after it, and its absence must not go unsaid.
    const LastFailure::Device where(path, index);
    try {
        LastFailure::Step step(FailureReason::Step::ProtocolProbe);
        bool listed = false;
        bool nothingPaired = false;
        const bool probed = unlessDeviceFails(false, [&] {
            std::optional<HIDPP20::Device> probe;
            try {
                probe.emplace(dispatcher, index, receiver);
            }
            catch (const HIDPP10::Error &e) {
                // The receiver's answer for a slot with nothing paired (asked
                // when it cannot tell which are): no device was skipped.
                if (e.errorCode() != HIDPP10::Error::UnknownDevice || !HIDPP::isPairedIndex(index))
                    throw;
                nothingPaired = true;
                return true;
            }
            HIDPP20::Device &device = *probe;
            auto info = std::make_shared<DeviceInfo>();
            info->Path = hostPath;
            info->Index = index;
            if (GetDeviceTypeName(&device, info) && GetFirmwareInfo(&device, info)) {
                if (get_battery_info_) {
                    info->BatteryInfo = std::make_shared<BatteryInfo>();
                    // Only what this read meets counts; "no battery feature"
                    // records nothing.
                    LastFailure::clear();
                    if (!GetBatteryVoltage(&device, info->BatteryInfo))
                        info->BatteryFailure = LastFailure::get();
                }
                found.devices.push_back(info);
                if (details_) {
                    auto detail = std::make_shared<DeviceDetail>();
                    detail->Device = info;
                    detail->VendorId = dispatcher->vendorID();
                    detail->ProductId = dispatcher->productID();
                    if (HIDPP::isPairedIndex(index))
                        detail->WirelessProductId = device.productID();
                    detail->ProtocolMajor = static_cast<uint8_t>(std::get<0>(device.protocolVersion()));
                    detail->ProtocolMinor = static_cast<uint8_t>(std::get<1>(device.protocolVersion()));
                    found.details.push_back(detail);
                }
                listed = true;
            }
            return true;
        });
        if (!probed || (!listed && !nothingPaired))
            skipCandidate(path, index, LastFailure::get().text, found);
    }
    catch (const HIDPP::Device::InvalidProtocolVersion &e) {
        skipCandidate(path, index, e.what(), found);
    }
    catch (const HIDPP20::UnsupportedFeature &e) {
        skipCandidate(path, index, e.what(), found);
    }
}

void HIDPPDeviceManager::skipCandidate(const char *path, HIDPP::DeviceIndex index, const std::string &why,
                                       Found &found)
{
    found.skipped.push_back({path, index, why.empty() ? "it did not answer as expected" : why});
}

bool HIDPPDeviceManager::GetDeviceTypeName(HIDPP20::Device *dev, const std::shared_ptr<DeviceInfo> &info)
{
    DeviceInfo &record = present(info);
    const LastFailure::Step step(FailureReason::Step::DeviceNameRead);
    return unlessMalformed([&] {
        HIDPP20::IDeviceTypeName itn(dev);
        record.Name = Util::stoss(itn.getDeviceName(), Util::Utf8);
        record.DeviceType = static_cast<DeviceTypeFlags>(itn.getDeviceType());
        return true;
    });
}

bool HIDPPDeviceManager::GetFirmwareInfo(HIDPP20::Device *dev, const std::shared_ptr<DeviceInfo> &info)
{
    DeviceInfo &record = present(info);
    const LastFailure::Step step(FailureReason::Step::FirmwareRead);
    return unlessMalformed([&] {
        HIDPP20::IDeviceFWVersion ifw(dev);
        HIDPP20::IDeviceFWVersion::DeviceInfo d = ifw.getDeviceInfo();
        record.UnitId = Util::BytePtrToByteArray(d.unitId.data(), static_cast<int32_t>(d.unitId.size()));
        record.ModelId = Util::BytePtrToByteArray(d.modelIds.data(), static_cast<int32_t>(d.modelIds.size()));
        record.ExtModelId = d.extendedModelId;
        addTransportIds(record.TransportIds, d.transports, *record.ModelId);

        // Every entity counts for the connection, also one whose type was
        // seen before or is not kept in the dictionary: devices report a
        // type twice, once per transport, and the active one may be the
        // second.
        record.FirmwareEntities = std::make_shared<DeviceInfo::FirmwareEntityList>();
        record.FirmwareEntities->Reserve(d.entityCount);
        for (uint8_t i = 0; i < d.entityCount; ++i) {
            HIDPP20::IDeviceFWVersion::FirmwareInfo e = ifw.getFirmwareInfo(i);
            auto entity = entityRecord(e);
            record.FirmwareEntities->Add(entity);
            if (!isVersionType(e.type))
                continue;
            if (!record.FirmwareInfos) {
                record.FirmwareInfos = std::make_shared<DeviceInfo::FirmwareInfoMap>();
                record.FirmwareInfos->Reserve(VersionTypes);
            }
            auto type = static_cast<FirmwareTypeFlags>(e.type);
            // The dictionary keeps the first entity of each type: the same
            // record as in the list.
            if (!record.FirmwareInfos->ContainsKey(type))
                record.FirmwareInfos->Add(type, std::move(entity));
        }
        record.ConnectionType = namesNoTransport(record.TransportIds)
                                    ? connectionOfLink(dev)
                                    : connectionOf(*record.FirmwareEntities, record.TransportIds);
        return true;
    });
}

bool HIDPPDeviceManager::GetBatteryVoltage(HIDPP20::Device *dev, const std::shared_ptr<BatteryInfo> &info)
{
    BatteryInfo &record = present(info);
    LastFailure::Step step(FailureReason::Step::FeatureLookup);
    return unlessMalformed([&] {
        HIDPP20::IRoot root(dev);
        record.ChargeStatus = ChargeStatusFlags::Unknown;
        record.ChargeSpeedStatus = ChargeSpeedStatusFlags::Unknown;
        record.Level = 0;
        record.Voltage = 0;
        for (uint16_t id : BatteryState::Features) {
            step.at(FailureReason::Step::FeatureLookup);
            if (root.getFeature(id, nullptr, nullptr) == 0)
                continue;
            step.at(FailureReason::Step::BatteryStatus);
            const std::optional<uint8_t> status = BatteryState::read(id, dev, record);
            if (!status)
                return false;
            BatteryState::setChargeStatus(record, *status);
            return true;
        }
        return false;
    });
}

} // namespace TavloNative

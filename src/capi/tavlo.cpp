// The C interface over TavloNative::HIDPPWrapper and NativeWrapper. Every
// function runs its body inside guarded(), so that no C++ exception leaves
// it: an exception becomes a tavlo_error.
#include "capi/tavlo.h"

#include "hidpp/Device.h"
#include "hidpp20/UnsupportedFeature.h"
#include "launcher/CreateProcessFlags.h"
#include "launcher/NativeWrapper.h"
#include "misc/ProtocolCodes.h"
#include "misc/Version.h"
#include "native/ArgumentException.h"
#include "native/ChargeSpeedStatusFlags.h"
#include "native/ChargeStatusFlags.h"
#include "native/ConnectionTypeFlags.h"
#include "native/DeviceTypeFlags.h"
#include "native/FailureReason.h"
#include "native/FirmwareTypeFlags.h"
#include "native/DeviceChangeSubscription.h"
#include "native/HIDPPWrapper.h"
#include "native/NullReferenceException.h"
#include "native/Utf8Codec.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

using namespace TavloNative;

// The records carry the C++ enumerations' codes unchanged: the C constants
// must be the same values.
template <typename Enum> constexpr bool sameCode(unsigned long c, Enum e)
{
    // Both sides are compared as unsigned long, so a plain C constant and a scoped enumerator can
    // meet without a cast at each assertion.
    return c == static_cast<unsigned long>(e);
}
// N and M are deduced from the two arrays, so the brace list in an assertion need not state its
// size. The function is constexpr and runs while compiling: a mismatch stops the build and costs
// nothing at run time.
template <typename Enum, std::size_t N, std::size_t M>
constexpr bool sameCodes(const ProtocolCodes::CodeName<Enum> (&table)[N], const unsigned long (&c)[M])
{
    // This must come before the loop, which indexes both arrays with N as its bound. It is also
    // what catches a row added to a table without a C constant: with 5 rows and 4 constants the
    // answer is false and the assertion fails.
    if (N != M)
        return false;
    // Elements are compared by position, so two swapped constants fail even when both lists hold
    // the same values.
    for (std::size_t i = 0; i < N; ++i)
        if (!sameCode(c[i], table[i].code))
            return false;
    return true;
}
// The enumerations of misc/ProtocolCodes.h: every row of a table has its C
// constant, in table order and with the same code.
static_assert(sameCodes(ProtocolCodes::DeviceTypes,
                        {TAVLO_DEVICE_TYPE_KEYBOARD, TAVLO_DEVICE_TYPE_REMOTE_CONTROL, TAVLO_DEVICE_TYPE_NUMPAD,
                         TAVLO_DEVICE_TYPE_MOUSE, TAVLO_DEVICE_TYPE_TRACKPAD, TAVLO_DEVICE_TYPE_TRACKBALL,
                         TAVLO_DEVICE_TYPE_PRESENTER, TAVLO_DEVICE_TYPE_RECEIVER, TAVLO_DEVICE_TYPE_HEADSET,
                         TAVLO_DEVICE_TYPE_WEBCAM, TAVLO_DEVICE_TYPE_STEERING_WHEEL, TAVLO_DEVICE_TYPE_JOYSTICK,
                         TAVLO_DEVICE_TYPE_GAMEPAD, TAVLO_DEVICE_TYPE_DOCK, TAVLO_DEVICE_TYPE_SPEAKER,
                         TAVLO_DEVICE_TYPE_MICROPHONE, TAVLO_DEVICE_TYPE_ILLUMINATION_LIGHT, TAVLO_DEVICE_TYPE_PROGRAMMABLE_CONTROLLER,
                         TAVLO_DEVICE_TYPE_CAR_SIM_PEDALS, TAVLO_DEVICE_TYPE_ADAPTER}),
              "DeviceTypeFlags");
// entryFor and tavlo_device_get_connection_type cast this enumeration straight to uint8_t, so a
// host compares the raw number with these constants. A new transport needs a row in the table and
// a constant here, in the same place.
static_assert(sameCodes(ProtocolCodes::Transports,
                        {TAVLO_CONNECTION_TYPE_UNKNOWN, TAVLO_CONNECTION_TYPE_BT, TAVLO_CONNECTION_TYPE_BTLE,
                         TAVLO_CONNECTION_TYPE_WP, TAVLO_CONNECTION_TYPE_USB}),
              "ConnectionTypeFlags");
// These codes leave in the type field of tavlo_firmware_info, by a plain cast in toC and entryFor.
static_assert(sameCodes(ProtocolCodes::FirmwareTypes,
                        {TAVLO_FIRMWARE_TYPE_FIRMWARE, TAVLO_FIRMWARE_TYPE_BOOTLOADER, TAVLO_FIRMWARE_TYPE_HARDWARE,
                         TAVLO_FIRMWARE_TYPE_TOUCHPAD, TAVLO_FIRMWARE_TYPE_OPTICAL_SENSOR, TAVLO_FIRMWARE_TYPE_SOFTDEVICE,
                         TAVLO_FIRMWARE_TYPE_RF_COMPANION_MCU, TAVLO_FIRMWARE_TYPE_FACTORY_APPLICATION, TAVLO_FIRMWARE_TYPE_RGB_CUSTOM_EFFECT,
                         TAVLO_FIRMWARE_TYPE_MOTOR_DRIVE}),
              "FirmwareTypeFlags");
// Charge codes travel both ways: toC casts them out, and tavlo_get_battery_info casts the caller's
// values back into the enumeration before the library call.
static_assert(sameCodes(ProtocolCodes::ChargeStatuses,
                        {TAVLO_CHARGE_STATUS_UNKNOWN, TAVLO_CHARGE_STATUS_CHARGING, TAVLO_CHARGE_STATUS_DISCHARGING,
                         TAVLO_CHARGE_STATUS_CHARGE_COMPLETE, TAVLO_CHARGE_STATUS_ERROR}),
              "ChargeStatusFlags");
// Like the charge status, this code is cast in both directions without any translation table, so
// equal values are the only thing that keeps the meaning.
static_assert(sameCodes(ProtocolCodes::ChargeSpeeds,
                        {TAVLO_CHARGE_SPEED_STATUS_UNKNOWN, TAVLO_CHARGE_SPEED_STATUS_STANDARD, TAVLO_CHARGE_SPEED_STATUS_FAST,
                         TAVLO_CHARGE_SPEED_STATUS_SLOW}),
              "ChargeSpeedStatusFlags");
// The kinds of change.
static_assert(sameCode(TAVLO_DEVICE_ADDED, DeviceChangedCallbackType::DeviceAdded), "DeviceAdded");
// The subscription callback gets the kind as a cast int32_t, so these three constants are what a
// host can switch on.
static_assert(sameCode(TAVLO_DEVICE_REMOVED, DeviceChangedCallbackType::DeviceRemoved), "DeviceRemoved");
static_assert(sameCode(TAVLO_DEVICE_BATTERY, DeviceChangedCallbackType::BatteryChanged), "BatteryChanged");
// The process-creation flags.
static_assert(sameCode(TAVLO_CP_DEBUG_PROCESS, CreateProcessFlags::CP_DEBUG_PROCESS), "CP_DEBUG_PROCESS");
// tavlo_create_process hands creationFlags on as the plain number it received. Each C constant
// must therefore equal its CreateProcessFlags member, or a caller would ask for one behaviour and
// get another. A new flag needs its own line here.
static_assert(sameCode(TAVLO_CP_DEBUG_ONLY_THIS_PROCESS, CreateProcessFlags::CP_DEBUG_ONLY_THIS_PROCESS), "CP_DEBUG_ONLY_THIS_PROCESS");
static_assert(sameCode(TAVLO_CP_CREATE_SUSPENDED, CreateProcessFlags::CP_CREATE_SUSPENDED), "CP_CREATE_SUSPENDED");
static_assert(sameCode(TAVLO_CP_DETACHED_PROCESS, CreateProcessFlags::CP_DETACHED_PROCESS), "CP_DETACHED_PROCESS");
static_assert(sameCode(TAVLO_CP_CREATE_NEW_CONSOLE, CreateProcessFlags::CP_CREATE_NEW_CONSOLE), "CP_CREATE_NEW_CONSOLE");
static_assert(sameCode(TAVLO_CP_NORMAL_PRIORITY_CLASS, CreateProcessFlags::CP_NORMAL_PRIORITY_CLASS), "CP_NORMAL_PRIORITY_CLASS");
static_assert(sameCode(TAVLO_CP_IDLE_PRIORITY_CLASS, CreateProcessFlags::CP_IDLE_PRIORITY_CLASS), "CP_IDLE_PRIORITY_CLASS");
static_assert(sameCode(TAVLO_CP_HIGH_PRIORITY_CLASS, CreateProcessFlags::CP_HIGH_PRIORITY_CLASS), "CP_HIGH_PRIORITY_CLASS");
static_assert(sameCode(TAVLO_CP_REALTIME_PRIORITY_CLASS, CreateProcessFlags::CP_REALTIME_PRIORITY_CLASS), "CP_REALTIME_PRIORITY_CLASS");
static_assert(sameCode(TAVLO_CP_CREATE_NEW_PROCESS_GROUP, CreateProcessFlags::CP_CREATE_NEW_PROCESS_GROUP), "CP_CREATE_NEW_PROCESS_GROUP");
static_assert(sameCode(TAVLO_CP_CREATE_UNICODE_ENVIRONMENT, CreateProcessFlags::CP_CREATE_UNICODE_ENVIRONMENT), "CP_CREATE_UNICODE_ENVIRONMENT");
static_assert(sameCode(TAVLO_CP_CREATE_SEPARATE_WOW_VDM, CreateProcessFlags::CP_CREATE_SEPARATE_WOW_VDM), "CP_CREATE_SEPARATE_WOW_VDM");
static_assert(sameCode(TAVLO_CP_CREATE_SHARED_WOW_VDM, CreateProcessFlags::CP_CREATE_SHARED_WOW_VDM), "CP_CREATE_SHARED_WOW_VDM");
static_assert(sameCode(TAVLO_CP_CREATE_FORCEDOS, CreateProcessFlags::CP_CREATE_FORCEDOS), "CP_CREATE_FORCEDOS");
static_assert(sameCode(TAVLO_CP_BELOW_NORMAL_PRIORITY_CLASS, CreateProcessFlags::CP_BELOW_NORMAL_PRIORITY_CLASS), "CP_BELOW_NORMAL_PRIORITY_CLASS");
static_assert(sameCode(TAVLO_CP_ABOVE_NORMAL_PRIORITY_CLASS, CreateProcessFlags::CP_ABOVE_NORMAL_PRIORITY_CLASS), "CP_ABOVE_NORMAL_PRIORITY_CLASS");
static_assert(sameCode(TAVLO_CP_INHERIT_PARENT_AFFINITY, CreateProcessFlags::CP_INHERIT_PARENT_AFFINITY), "CP_INHERIT_PARENT_AFFINITY");
static_assert(sameCode(TAVLO_CP_INHERIT_CALLER_PRIORITY, CreateProcessFlags::CP_INHERIT_CALLER_PRIORITY), "CP_INHERIT_CALLER_PRIORITY");
static_assert(sameCode(TAVLO_CP_CREATE_PROTECTED_PROCESS, CreateProcessFlags::CP_CREATE_PROTECTED_PROCESS), "CP_CREATE_PROTECTED_PROCESS");
static_assert(sameCode(TAVLO_CP_EXTENDED_STARTUPINFO_PRESENT, CreateProcessFlags::CP_EXTENDED_STARTUPINFO_PRESENT), "CP_EXTENDED_STARTUPINFO_PRESENT");
static_assert(sameCode(TAVLO_CP_PROCESS_MODE_BACKGROUND_BEGIN, CreateProcessFlags::CP_PROCESS_MODE_BACKGROUND_BEGIN), "CP_PROCESS_MODE_BACKGROUND_BEGIN");
static_assert(sameCode(TAVLO_CP_PROCESS_MODE_BACKGROUND_END, CreateProcessFlags::CP_PROCESS_MODE_BACKGROUND_END), "CP_PROCESS_MODE_BACKGROUND_END");
static_assert(sameCode(TAVLO_CP_CREATE_BREAKAWAY_FROM_JOB, CreateProcessFlags::CP_CREATE_BREAKAWAY_FROM_JOB), "CP_CREATE_BREAKAWAY_FROM_JOB");
static_assert(sameCode(TAVLO_CP_CREATE_PRESERVE_CODE_AUTHZ_LEVEL, CreateProcessFlags::CP_CREATE_PRESERVE_CODE_AUTHZ_LEVEL), "CP_CREATE_PRESERVE_CODE_AUTHZ_LEVEL");
static_assert(sameCode(TAVLO_CP_CREATE_DEFAULT_ERROR_MODE, CreateProcessFlags::CP_CREATE_DEFAULT_ERROR_MODE), "CP_CREATE_DEFAULT_ERROR_MODE");
static_assert(sameCode(TAVLO_CP_CREATE_NO_WINDOW, CreateProcessFlags::CP_CREATE_NO_WINDOW), "CP_CREATE_NO_WINDOW");
static_assert(sameCode(TAVLO_CP_PROFILE_USER, CreateProcessFlags::CP_PROFILE_USER), "CP_PROFILE_USER");
static_assert(sameCode(TAVLO_CP_PROFILE_KERNEL, CreateProcessFlags::CP_PROFILE_KERNEL), "CP_PROFILE_KERNEL");
static_assert(sameCode(TAVLO_CP_PROFILE_SERVER, CreateProcessFlags::CP_PROFILE_SERVER), "CP_PROFILE_SERVER");
static_assert(sameCode(TAVLO_CP_CREATE_IGNORE_SYSTEM_DEFAULT, CreateProcessFlags::CP_CREATE_IGNORE_SYSTEM_DEFAULT), "CP_CREATE_IGNORE_SYSTEM_DEFAULT");

// The error record behind the opaque C pointer. The host owns it and gives it back through
// tavlo_error_free. Texts are stored already decoded to UTF-16, so the getters only hand out
// pointers into the record, valid until it is freed.
struct tavlo_error
{
    // Needed because the constructor below suppresses the implicit one, and errorFrom starts from
    // an empty record that it fills field by field.
    tavlo_error() = default;
    // Fills only what a returned error carries. Path, index and step keep their defaults, so an
    // error built this way answers null, -1 and null to those three getters.
    tavlo_error(int32_t k, uint16_t feature, std::u16string text)
        : kind(k), featureId(feature), message(std::move(text))
    {
    }

    int32_t kind = TAVLO_OK;
    uint16_t featureId = 0;
    std::u16string message;
    // Where the failure met a device (tavlo_last_failure and battery failures).
    bool hasPath = false;
    std::u16string path;
    // -1 stands for no device index; it lies outside the uint8_t range used for real indexes, so 0
    // remains a usable one.
    int32_t index = -1;
    bool hasStep = false;
    std::u16string step;
};

// One device as the C getters see it. Simple fields are read from the record on demand. The
// collections are flattened into vectors when the entry is made, so that the host can reach them
// by position and the same index gives the same item on each call.
struct tavlo_device_info
{
    // Shared ownership keeps alive the strings and byte arrays that the getters point into,
    // including the firmware prefixes stored in the vectors below. It may be null; recordOf then
    // gives null and the getters answer their defaults.
    std::shared_ptr<DeviceInfo> record;
    std::vector<std::pair<uint8_t, uint16_t>> transportIds;
    std::vector<tavlo_firmware_info> firmware;
    std::vector<tavlo_firmware_entity> entities;
    // Says whether battery holds a real reading; without it a zeroed battery would look like a
    // measured level of 0.
    bool hasBattery = false;
    tavlo_battery_info battery{};
    // Copied from the record and turned into a tavlo_error only when
    // tavlo_device_get_battery_failure asks for it.
    FailureReason batteryFailure;
};

// The result of one enumeration, owned by the host until tavlo_device_list_free. Device pointers
// from tavlo_device_list_at lead into its entries and end with it.
struct tavlo_device_list
{
    // Keeps the records, and with them every string handed out, alive.
    std::shared_ptr<DeviceInfoList> devices;
    // Filled once in tavlo_enumerate_devices and not changed after that. Growing it later could
    // move the elements and break device pointers that the host already holds.
    std::vector<tavlo_device_info> entries;
};

// Owns the library's subscription, so deleting this wrapper is what ends the notifications.
struct tavlo_subscription
{
    std::unique_ptr<DeviceChangeSubscription> subscription;
};

// A copy of the feature rows as plain C structs, independent of the library's list, which goes
// away when tavlo_get_feature_table returns.
struct tavlo_feature_table
{
    std::vector<tavlo_feature_info> entries;
};

// A view of a step for the length of one callback. It holds a reference, not a copy, so neither
// the wrapper nor a string taken from it may be kept after the callback returns.
struct tavlo_pairing_step
{
    const TavloNative::PairingStep &step;
};

// The host's handle on a property record. The record is made together with the handle, and no
// function here replaces it, so code holding a non-null handle uses it without a null check.
struct tavlo_property_info
{
    std::shared_ptr<DevicePropertyInfo> record = std::make_shared<DevicePropertyInfo>();
};

namespace {

// Stops a configuration update from inside the progress callback. Not a
// std::runtime_error, so the device-failure handlers let it through.
class CallbackAborted : public std::exception
{
public:
    const char *what() const noexcept override { return "The progress callback stopped the update"; }
};

// Handed out when even an error record cannot be allocated; never freed.
// Made when the library is loaded: its text needs memory too, which is not
// to be asked for once memory has run out.
tavlo_error outOfMemoryError{TAVLO_ERROR_OUT_OF_MEMORY, 0, u"Out of memory"};

// The address also serves as a mark: tavlo_error_free compares with it to know which error must
// not be deleted.
tavlo_error *outOfMemory() noexcept
{
    return &outOfMemoryError;
}

// A message's UTF-8 text as the units handed to the host; null gives none.
std::u16string utf16(const char *text)
{
    return text ? Utf8Codec::decode(text, std::strlen(text)) : std::u16string();
}

// Takes memory for the record and for its decoded text. Either can fail, and then the preallocated
// error is returned in place of the wanted kind, so the caller still gets a non-null pointer.
tavlo_error *makeError(int32_t kind, const char *what, uint16_t featureId = 0) noexcept
{
    try {
        return new tavlo_error{kind, featureId, utf16(what)};
    }
    catch (...) {
        return outOfMemory();
    }
}

// The C constant of each failure kind.
int32_t kindCode(FailureReason::Kind kind) noexcept
{
    using Kind = FailureReason::Kind;
    // There is no default label, so a compiler that checks switches over enumerations can point
    // out a kind added without a case. The return after the switch covers values outside the
    // enumeration.
    switch (kind) {
    case Kind::None: return TAVLO_OK;
    case Kind::Timeout: return TAVLO_ERROR_TIMEOUT;
    case Kind::DeviceError: return TAVLO_ERROR_DEVICE_ERROR;
    case Kind::NoHidppReports: return TAVLO_ERROR_NO_HIDPP_REPORTS;
    case Kind::Platform: return TAVLO_ERROR_PLATFORM;
    case Kind::Malformed: return TAVLO_ERROR_MALFORMED;
    case Kind::Refused: return TAVLO_ERROR_REFUSED;
    case Kind::Busy: return TAVLO_ERROR_BUSY;
    case Kind::UnsupportedFeature: return TAVLO_ERROR_UNSUPPORTED_FEATURE;
    case Kind::InvalidProtocolVersion: return TAVLO_ERROR_INVALID_PROTOCOL_VERSION;
    case Kind::NullReference: return TAVLO_ERROR_NULL_REFERENCE;
    case Kind::Argument: return TAVLO_ERROR_ARGUMENT;
    case Kind::CallbackAborted: return TAVLO_ERROR_CALLBACK_ABORTED;
    case Kind::OutOfMemory: return TAVLO_ERROR_OUT_OF_MEMORY;
    case Kind::Other: return TAVLO_ERROR_OTHER;
    }
    return TAVLO_ERROR_OTHER;
}

// A returned error keeps the kinds it had before the finer ones existed.
int32_t returnedKind(FailureReason::Kind kind) noexcept
{
    // Codes above TAVLO_ERROR_OTHER are folded into it; the others pass unchanged. The same
    // failure can thus read as OTHER in the returned error while tavlo_last_failure, which uses
    // kindCode directly, gives the finer kind.
    const int32_t code = kindCode(kind);
    return code > TAVLO_ERROR_OTHER ? TAVLO_ERROR_OTHER : code;
}

// A failure reason as a new error, or null for none.
tavlo_error *errorFrom(const FailureReason &reason) noexcept
{
    if (!reason)
        return nullptr;
    // With memory exhausted, building a new record would probably fail too, so the shared one is
    // used. It has no path, index or step.
    if (reason.kind == FailureReason::Kind::OutOfMemory)
        return outOfMemory();
    try {
        // The unique_ptr frees the half-filled record if decoding one of the texts throws;
        // release() gives it up only when all fields are set.
        auto error = std::make_unique<tavlo_error>();
        error->kind = kindCode(reason.kind);
        error->featureId = reason.featureId;
        error->message = Utf8Codec::decode(reason.text.data(), reason.text.size());
        error->hasPath = !reason.path.empty();
        error->path = Utf8Codec::decode(reason.path.data(), reason.path.size());
        error->index = reason.index;
        error->hasStep = reason.step != FailureReason::Step::None;
        // The text is set even for Step::None, but hasStep is false then and the getter does not
        // show it.
        error->step = utf16(stepText(reason.step));
        return error.release();
    }
    catch (...) {
        return outOfMemory();
    }
}

// The one place where the C interface turns exceptions into errors, with
// failureOf's kinds. The thread's failure starts clean and ends as the
// failure of this call: the exception that ended it, or (for a body that
// answers) the reason of a 0; a 1 leaves none.
template <typename F>
tavlo_error *guarded(F &&body) noexcept
{
    LastFailure::clear();
    // An operation of the library records the exception that left it with
    // the device and step; the ones raised here are recorded as they are.
    auto record = [](const FailureReason &reason) {
        // Equal kinds mean that the library has already stored this failure with its device and
        // step, and overwriting it would lose them. A different kind, or none, is replaced by the
        // reason at hand.
        if (LastFailure::get().kind != reason.kind)
            LastFailure::restore(reason);
    };
    try {
        // The branch is chosen while compiling, because a void call cannot stand as the condition
        // of an if.
        if constexpr (std::is_void_v<decltype(body())>) {
            body();
            LastFailure::clear();
        }
        else {
            // Three outcomes: true clears anything recorded on the way to success; false with a
            // recorded reason keeps that reason; false without one gets the general text, so that
            // tavlo_last_failure has something to give after a 0.
            if (body()) {
                LastFailure::clear();
            }
            else if (!LastFailure::get()) {
                LastFailure::set(FailureReason::Kind::Other, "the operation answered 0");
            }
        }
        // Null means that no exception was raised. A false answer also ends here, so a host must
        // look at the answer as well as at the error.
        return nullptr;
    }
    catch (const CallbackAborted &e) {
        // This handler and the one for bad_alloc must stand before the std::exception handler.
        // Both types derive from it, and handlers are tried in order.
        FailureReason reason;
        reason.kind = FailureReason::Kind::CallbackAborted;
        reason.text = e.what();
        record(reason);
        return makeError(TAVLO_ERROR_CALLBACK_ABORTED, e.what());
    }
    catch (const std::bad_alloc &) {
        // The reason gets no text, since a string might need the memory that has just run out.
        FailureReason reason;
        reason.kind = FailureReason::Kind::OutOfMemory;
        record(reason);
        return outOfMemory();
    }
    catch (const std::exception &e) {
        // Copying the reason and its texts can itself throw. As guarded is noexcept, an exception
        // leaving a handler would end the process, so the inner try turns it into the
        // out-of-memory error.
        try {
            const FailureReason reason = failureOf(std::current_exception(), FailureReason::Kind::Other);
            record(reason);
            // The text is the exception's own, as it always was.
            return makeError(returnedKind(reason.kind), e.what(), reason.featureId);
        }
        catch (...) {
            return outOfMemory();
        }
    }
    catch (...) {
        // Reached by thrown values not derived from std::exception, which carry no text to read.
        // Failing to record them is ignored, and the error is still returned.
        try {
            LastFailure::set(FailureReason::Kind::Other, "Unknown exception");
        }
        catch (...) {
        }
        return makeError(TAVLO_ERROR_OTHER, "Unknown exception");
    }
}

// Lengths arrive as signed int32_t and are later cast to size_t or added to a pointer. A -1 let
// through would become an enormous size.
void requireLength(int32_t length)
{
    if (length < 0)
        throw ArgumentException("A length must not be negative");
}

// Gives a reference to the caller's variable, so the body can assign through it without further
// null checks. Call it inside guarded, which turns the exception into an error.
template <typename T>
T &requireOutput(T *pointer)
{
    if (!pointer)
        throw ArgumentException("An output argument is null");
    return *pointer;
}

// A null pointer gives the null string whatever the length says, so null with -1 is accepted. For
// any other pointer the length counts UTF-16 units, not bytes or characters: a character outside
// the basic plane counts as 2.
HostString inputString(const tavlo_char16 *units, int32_t length)
{
    if (!units)
        return HostString();
    requireLength(length);
    // The reinterpret_cast below relies on both types having the same size; the build stops on a
    // platform where they differ.
    static_assert(sizeof(tavlo_char16) == sizeof(char16_t), "UTF-16 code units");
    return HostString(reinterpret_cast<const char16_t *>(units), static_cast<std::size_t>(length));
}

// A string that goes on as a zero-terminated one (a device path, a program,
// its command line, ...): a zero unit inside would cut it short, and another
// device or program than the one named would be used.
HostString terminatedString(const tavlo_char16 *units, int32_t length)
{
    HostString s = inputString(units, length);
    // The whole given length is searched. The units a, b, 0, c with length 4 have a zero at
    // position 2, which is not npos, so the string is refused and not shortened to "ab".
    if (s.Units().find(u'\0') != std::u16string_view::npos)
        throw ArgumentException("A path, program name or command line must not contain a zero character");
    return s;
}

// Sizes are size_t but the interface reports int32_t. A plain cast of 3000000000 would come out
// negative; here it becomes 2147483647.
int32_t clampedLength(std::size_t n)
{
    return n > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())
               ? std::numeric_limits<int32_t>::max()
               : static_cast<int32_t>(n);
}

// Lends the string's own units, so the pointer is good only as long as their owner lives. A null
// string gives a null pointer, which lets the host tell it from an empty one. A null length
// pointer means that the caller does not want the length.
const tavlo_char16 *outputString(const HostString &s, int32_t *length) noexcept
{
    if (length)
        *length = clampedLength(s.Length());
    return s.IsNull() ? nullptr : reinterpret_cast<const tavlo_char16 *>(s.Data());
}

// As outputString, but for bytes. A missing array gives length 0 and null. An empty array also
// gives length 0, and its data() may or may not be null, so the length is what to test.
const uint8_t *outputBytes(const ByteArray &bytes, int32_t *length) noexcept
{
    if (length)
        *length = bytes ? clampedLength(bytes->size()) : 0;
    return bytes ? bytes->data() : nullptr;
}

// Joins two cases for the getters: a null device and an entry made from a null record. Both come
// back as null.
const DeviceInfo *recordOf(const tavlo_device_info *device) noexcept
{
    return device ? device->record.get() : nullptr;
}

tavlo_battery_info toC(const BatteryInfo &b)
{
    return {static_cast<uint8_t>(b.ChargeStatus), static_cast<uint8_t>(b.ChargeSpeedStatus), b.Level,
            b.Voltage};
}

// The prefix pointer leads into f, so the C struct must not outlive the record that owns f. In
// entryFor that is the shared record kept in the same entry.
tavlo_firmware_info toC(const FirmwareInfo &f)
{
    tavlo_firmware_info fw{};
    fw.prefix = outputString(f.Prefix, &fw.prefixLength);
    fw.type = static_cast<uint8_t>(f.Type);
    fw.major = f.Major;
    fw.minor = f.Minor;
    fw.build = f.Build;
    fw.extra = f.Extra;
    return fw;
}

// Flattens a library record into what the C getters read, both for enumeration and for change
// notifications. A null record gives an entry with empty vectors, no battery and no failure.
tavlo_device_info entryFor(const std::shared_ptr<DeviceInfo> &record)
{
    tavlo_device_info entry;
    entry.record = record;
    if (!record)
        return entry;
    // A missing collection and an empty one both leave the vector empty. The count functions
    // therefore look at the record again to answer -1 for the first and 0 for the second.
    if (record->TransportIds) {
        for (const auto &t : *record->TransportIds)
            entry.transportIds.emplace_back(static_cast<uint8_t>(t.first), t.second);
    }
    if (record->FirmwareInfos) {
        for (const auto &f : *record->FirmwareInfos) {
            // The type comes from the map key first, so a firmware without details still appears
            // with its type and zeros elsewhere. When details exist, toC replaces the whole
            // struct, type included.
            tavlo_firmware_info fw{};
            fw.type = static_cast<uint8_t>(f.first);
            if (f.second)
                fw = toC(*f.second);
            entry.firmware.push_back(fw);
        }
    }
    if (record->FirmwareEntities) {
        for (const auto &e : *record->FirmwareEntities) {
            // A null entity is kept as a zeroed item and not skipped, so positions in the vector
            // match positions in the record's list.
            tavlo_firmware_entity entity{};
            if (e) {
                entity.version = toC(*e);
                entity.transportId = e->TransportId;
                entity.active = e->Active;
            }
            entry.entities.push_back(entity);
        }
    }
    if (record->BatteryInfo) {
        entry.hasBattery = true;
        entry.battery = toC(*record->BatteryInfo);
    }
    entry.batteryFailure = record->BatteryFailure;
    return entry;
}

// The one mapping from field numbers to members, shared by the setter and the getter so they
// cannot disagree. An unknown number gives null: the setter makes it an error, the getter a
// missing string.
HostString *propertyField(tavlo_property_info *info, int32_t field)
{
    DevicePropertyInfo &r = *info->record;
    switch (field) {
    case TAVLO_PROPERTY_DEVICE_NAME:
        return &r.DeviceName;
    case TAVLO_PROPERTY_MODEL_NAME_1:
        return &r.ModelName1;
    case TAVLO_PROPERTY_MODEL_NAME_2:
        return &r.ModelName2;
    default:
        return nullptr;
    }
}

// Copies the caller's struct into a record of the library's type. It can throw on a negative
// length or an embedded zero, so it must run inside guarded.
std::shared_ptr<StartupInfo> startupRecord(const tavlo_startup_info &s)
{
    auto si = std::make_shared<StartupInfo>();
    si->lpDesktop = terminatedString(s.lpDesktop, s.lpDesktopLength);
    si->lpTitle = terminatedString(s.lpTitle, s.lpTitleLength);
    si->dwX = s.dwX;
    si->dwY = s.dwY;
    si->dwXSize = s.dwXSize;
    si->dwYSize = s.dwYSize;
    si->dwXCountChars = s.dwXCountChars;
    si->dwYCountChars = s.dwYCountChars;
    si->dwFillAttribute = s.dwFillAttribute;
    si->dwFlags = s.dwFlags;
    si->wShowWindow = s.wShowWindow;
    // Presence is told by bits and not by the value, because 0 can be a genuine handle: on Linux
    // it is the number of standard input. With only TAVLO_STD_OUTPUT_PRESENT set, hStdOutput gets
    // its value and the other two stay empty, whatever their fields hold.
    auto handle = [&](uint16_t bit, intptr_t value) {
        return (s.handlesPresent & bit) ? PlatformHandle(value) : PlatformHandle();
    };
    si->hStdInput = handle(TAVLO_STD_INPUT_PRESENT, s.hStdInput);
    si->hStdOutput = handle(TAVLO_STD_OUTPUT_PRESENT, s.hStdOutput);
    si->hStdError = handle(TAVLO_STD_ERROR_PRESENT, s.hStdError);
    return si;
}

// The record's handles and ids for the caller, who owns the handles from now
// on: the record no longer closes them.
tavlo_process_info handOver(ProcessInfo &pi) noexcept
{
    tavlo_process_info out{};
    out.hProcess = pi.hProcess.Value();
    out.hThread = pi.hThread.Value();
    // Each handle adds its own bit: both present gives both bits, none gives 0. The caller should
    // go by these bits, since a number alone does not tell a missing handle from a real one.
    out.handlesPresent = (pi.hProcess.HasValue() ? TAVLO_PROCESS_HANDLE_PRESENT : 0u) |
                         (pi.hThread.HasValue() ? TAVLO_THREAD_HANDLE_PRESENT : 0u);
    out.dwProcessId = pi.dwProcessId;
    out.dwThreadId = pi.dwThreadId;
    // Emptying the record comes after the values are read. Were it left out, the record would
    // close the handles on its destruction and the caller would hold dead numbers.
    pi.hProcess = PlatformHandle();
    pi.hThread = PlatformHandle();
    return out;
}

// The answer pointer is optional. Operations call this with false before doing any work, so that
// an exception leaves a definite 0 and not the caller's old value.
void setAnswer(int32_t *answer, bool value)
{
    if (answer)
        *answer = value ? 1 : 0;
}

} // namespace

extern "C" {

// ---- Version

namespace {

// Made when the library is loaded, as outOfMemoryError: the version is ASCII.
const std::u16string versionText = [] {
    std::u16string units;
    // The text is widened byte by byte, which is right for ASCII only. The step through unsigned
    // char prevents sign extension where char is signed.
    for (const char *c = Version::text(); *c; ++c)
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(*c)));
    return units;
}();

} // namespace

// The pointer leads to a constant of the library and must not be freed. It stays valid while the
// library is loaded.
const tavlo_char16 *TAVLO_CALL tavlo_version(int32_t *length) noexcept
{
    LastFailure::clear();
    if (length)
        *length = static_cast<int32_t>(versionText.size());
    return reinterpret_cast<const tavlo_char16 *>(versionText.c_str());
}

// ---- Failures

int32_t TAVLO_CALL tavlo_error_get_kind(const tavlo_error *error) noexcept
{
    LastFailure::clear();
    // Null reads as TAVLO_OK, so a host can pass the result of an operation here without testing
    // it first.
    return error ? error->kind : TAVLO_OK;
}

// A null error gives null and length 0. A real error without text gives a non-null,
// zero-terminated empty string, so a null result means that there was no error at all.
const tavlo_char16 *TAVLO_CALL tavlo_error_get_message(const tavlo_error *error, int32_t *length) noexcept
{
    LastFailure::clear();
    if (!error) {
        if (length)
            *length = 0;
        return nullptr;
    }
    if (length)
        *length = clampedLength(error->message.size());
    return reinterpret_cast<const tavlo_char16 *>(error->message.c_str());
}

uint16_t TAVLO_CALL tavlo_error_get_feature_id(const tavlo_error *error) noexcept
{
    LastFailure::clear();
    return error ? error->featureId : 0;
}

void TAVLO_CALL tavlo_error_free(tavlo_error *error) noexcept
{
    LastFailure::clear();
    // The shared out-of-memory record is not from new and may be handed out many times, so it is
    // left alone. A null pointer passes the test and delete ignores it.
    if (error != outOfMemory())
        delete error;
}

// Makes a new record on each call, which the host frees with tavlo_error_free, or gives null when
// the thread has no failure. Ask for it straight after the call in question: most other functions,
// the error getters included, begin by clearing the failure.
tavlo_error *TAVLO_CALL tavlo_last_failure(void) noexcept
{
    // The one call that leaves the thread's failure as it is.
    return errorFrom(LastFailure::get());
}

// Null covers both a null error and one that names no device. The path is lent by the record and
// ends with it, so copy it before freeing the error.
const tavlo_char16 *TAVLO_CALL tavlo_error_get_path(const tavlo_error *error, int32_t *length) noexcept
{
    LastFailure::clear();
    if (!error || !error->hasPath) {
        if (length)
            *length = 0;
        return nullptr;
    }
    if (length)
        *length = clampedLength(error->path.size());
    return reinterpret_cast<const tavlo_char16 *>(error->path.c_str());
}

// Gives -1 for a null error too, the same answer as for an error that names no device index.
int32_t TAVLO_CALL tavlo_error_get_index(const tavlo_error *error) noexcept
{
    LastFailure::clear();
    return error ? error->index : -1;
}

const tavlo_char16 *TAVLO_CALL tavlo_error_get_step(const tavlo_error *error, int32_t *length) noexcept
{
    LastFailure::clear();
    if (!error || !error->hasStep) {
        if (length)
            *length = 0;
        return nullptr;
    }
    if (length)
        *length = clampedLength(error->step.size());
    return reinterpret_cast<const tavlo_char16 *>(error->step.c_str());
}

// ---- Device list

tavlo_error *TAVLO_CALL tavlo_enumerate_devices(int32_t getBatteryInfo, tavlo_device_list **list) noexcept
{
    return guarded([&] {
        // The reference is to the caller's own pointer. It is set to null at once, so a failure
        // further on does not leave an old list there to be freed twice.
        tavlo_device_list *&out = requireOutput(list);
        out = nullptr;
        // Until release() the list belongs to this scope, so an exception while entries are being
        // built frees everything made so far.
        auto result = std::make_unique<tavlo_device_list>();
        result->devices = HIDPPWrapper::EnumrateDevices(getBatteryInfo != 0);
        // A null result from the library becomes an empty list, not an error.
        if (result->devices) {
            result->entries.reserve(result->devices->Count());
            for (const auto &record : *result->devices)
                result->entries.push_back(entryFor(record));
        }
        out = result.release();
    });
}

int32_t TAVLO_CALL tavlo_device_list_count(const tavlo_device_list *list) noexcept
{
    LastFailure::clear();
    return list ? clampedLength(list->entries.size()) : 0;
}

const tavlo_device_info *TAVLO_CALL tavlo_device_list_at(const tavlo_device_list *list, int32_t index) noexcept
{
    LastFailure::clear();
    // The negative test comes first: a cast of -1 to size_t would be a huge number, and the check
    // should not rest on that.
    if (!list || index < 0 || static_cast<std::size_t>(index) >= list->entries.size())
        return nullptr;
    return &list->entries[static_cast<std::size_t>(index)];
}

void TAVLO_CALL tavlo_device_list_free(tavlo_device_list *list) noexcept
{
    LastFailure::clear();
    delete list;
}

// ---- Device changes

tavlo_error *TAVLO_CALL tavlo_subscribe_device_changes(tavlo_device_changed_callback callback, void *context,
                                                       tavlo_subscription **subscription) noexcept
{
    // The older form without flags, which asks for no battery changes. All checks are in the
    // extended function.
    return tavlo_subscribe_device_changes_ex(callback, context, 0, subscription);
}

tavlo_error *TAVLO_CALL tavlo_subscribe_device_changes_ex(tavlo_device_changed_callback callback, void *context,
                                                          uint32_t flags, tavlo_subscription **subscription) noexcept
{
    // Done before guarded and with its own null test, so the caller's pointer is null after any
    // failure, even one found before requireOutput runs.
    if (subscription)
        *subscription = nullptr;
    return guarded([&] {
        // Masks out the one known bit and refuses whatever remains. TAVLO_CHANGES_BATTERY alone
        // leaves 0 and passes; together with any other bit it leaves that bit and throws, so that
        // a host does not believe an unknown option is in effect.
        if (flags & ~uint32_t(TAVLO_CHANGES_BATTERY))
            throw ArgumentException("Unknown change flags");
        tavlo_subscription **out = &requireOutput(subscription);
        if (!callback)
            throw ArgumentException("The callback is null");
        auto made = std::make_unique<tavlo_subscription>();
        // The caller's variable is set only after this returns. A callback that came earlier would
        // still find it null, so a host should not rely on it from inside its first notification.
        made->subscription = HIDPPWrapper::SubscribeDeviceChanges(
            [callback, context](DeviceChangedCallbackType type, const HostString &path, uint8_t index,
                                const std::shared_ptr<DeviceInfo> &device) {
                // The entry lives on the stack of this call. The host may read it during the
                // callback but must not keep the pointer, nor the path pointer passed beside it.
                const tavlo_device_info entry = entryFor(device);
                callback(context, static_cast<int32_t>(type),
                         reinterpret_cast<const tavlo_char16 *>(path.Data()), clampedLength(path.Length()),
                         index, &entry);
            },
            (flags & TAVLO_CHANGES_BATTERY) ? DeviceChangeSubscription::BatteryChanges : 0);
        *out = made.release();
    });
}

void TAVLO_CALL tavlo_subscription_free(tavlo_subscription *subscription) noexcept
{
    LastFailure::clear();
    // From inside the callback too: Unsubscribe leaves the thread to end by
    // itself then.
    delete subscription;
}

const tavlo_char16 *TAVLO_CALL tavlo_device_get_name(const tavlo_device_info *device, int32_t *length) noexcept
{
    LastFailure::clear();
    // The pattern of the getters that follow: clear the failure, fetch the record, and use a
    // default when there is none, so a null device is a harmless question.
    const DeviceInfo *r = recordOf(device);
    return outputString(r ? r->Name : HostString(), length);
}

const tavlo_char16 *TAVLO_CALL tavlo_device_get_path(const tavlo_device_info *device, int32_t *length) noexcept
{
    LastFailure::clear();
    const DeviceInfo *r = recordOf(device);
    return outputString(r ? r->Path : HostString(), length);
}

uint8_t TAVLO_CALL tavlo_device_get_index(const tavlo_device_info *device) noexcept
{
    LastFailure::clear();
    const DeviceInfo *r = recordOf(device);
    // A missing device and a real index of 0 look the same here; the caller has to know that the
    // pointer is not null.
    return r ? r->Index : 0;
}

const uint8_t *TAVLO_CALL tavlo_device_get_unit_id(const tavlo_device_info *device, int32_t *length) noexcept
{
    LastFailure::clear();
    const DeviceInfo *r = recordOf(device);
    // The bytes belong to the record's own array and are lent, not copied. They stay valid as long
    // as the device entry does.
    return outputBytes(r ? r->UnitId : nullptr, length);
}

const uint8_t *TAVLO_CALL tavlo_device_get_model_id(const tavlo_device_info *device, int32_t *length) noexcept
{
    LastFailure::clear();
    const DeviceInfo *r = recordOf(device);
    return outputBytes(r ? r->ModelId : nullptr, length);
}

uint8_t TAVLO_CALL tavlo_device_get_ext_model_id(const tavlo_device_info *device) noexcept
{
    LastFailure::clear();
    const DeviceInfo *r = recordOf(device);
    return r ? r->ExtModelId : 0;
}

uint8_t TAVLO_CALL tavlo_device_get_device_type(const tavlo_device_info *device) noexcept
{
    LastFailure::clear();
    const DeviceInfo *r = recordOf(device);
    return r ? static_cast<uint8_t>(r->DeviceType) : 0;
}

uint8_t TAVLO_CALL tavlo_device_get_connection_type(const tavlo_device_info *device) noexcept
{
    LastFailure::clear();
    const DeviceInfo *r = recordOf(device);
    return r ? static_cast<uint8_t>(r->ConnectionType) : 0;
}

int32_t TAVLO_CALL tavlo_device_transport_id_count(const tavlo_device_info *device) noexcept
{
    LastFailure::clear();
    const DeviceInfo *r = recordOf(device);
    // Three answers: -1 when the record has no such collection or the device is null, 0 when it is
    // there but empty, otherwise the count. A host looping from 0 below the count handles all
    // three.
    return r && r->TransportIds ? clampedLength(device->transportIds.size()) : -1;
}

// Returns 1 when an item was found. On 0 the output variables are left untouched, and either may
// be null if only the other value is wanted.
int32_t TAVLO_CALL tavlo_device_transport_id_at(const tavlo_device_info *device, int32_t index,
                                                uint8_t *connectionType, uint16_t *productId) noexcept
{
    LastFailure::clear();
    if (!device || index < 0 || static_cast<std::size_t>(index) >= device->transportIds.size())
        return 0;
    const auto &entry = device->transportIds[static_cast<std::size_t>(index)];
    if (connectionType)
        *connectionType = entry.first;
    if (productId)
        *productId = entry.second;
    return 1;
}

int32_t TAVLO_CALL tavlo_device_firmware_count(const tavlo_device_info *device) noexcept
{
    LastFailure::clear();
    const DeviceInfo *r = recordOf(device);
    return r && r->FirmwareInfos ? clampedLength(device->firmware.size()) : -1;
}

// Copies the struct, but its prefix pointer still leads into the device's record. The copy's
// prefix must not be used after the device list is freed.
int32_t TAVLO_CALL tavlo_device_firmware_at(const tavlo_device_info *device, int32_t index,
                                            tavlo_firmware_info *firmware) noexcept
{
    LastFailure::clear();
    if (!device || !firmware || index < 0 || static_cast<std::size_t>(index) >= device->firmware.size())
        return 0;
    *firmware = device->firmware[static_cast<std::size_t>(index)];
    return 1;
}

int32_t TAVLO_CALL tavlo_device_firmware_entity_count(const tavlo_device_info *device) noexcept
{
    const DeviceInfo *r = recordOf(device);
    // Separate from the firmware count: a record can have one collection and lack the other, and
    // -1 tells which is missing.
    return r && r->FirmwareEntities ? clampedLength(device->entities.size()) : -1;
}

int32_t TAVLO_CALL tavlo_device_firmware_entity_at(const tavlo_device_info *device, int32_t index,
                                                   tavlo_firmware_entity *entity) noexcept
{
    if (!device || !entity || index < 0 || static_cast<std::size_t>(index) >= device->entities.size())
        return 0;
    *entity = device->entities[static_cast<std::size_t>(index)];
    return 1;
}

int32_t TAVLO_CALL tavlo_device_get_battery(const tavlo_device_info *device, tavlo_battery_info *battery) noexcept
{
    LastFailure::clear();
    // Returns 0 without touching the output when there was no reading. The output may be null to
    // ask only whether a reading exists.
    if (!device || !device->hasBattery)
        return 0;
    if (battery)
        *battery = device->battery;
    return 1;
}

// Each call makes a separate error that the host must free. Null means that there is no recorded
// failure or no device; it does not by itself say that a battery reading exists.
tavlo_error *TAVLO_CALL tavlo_device_get_battery_failure(const tavlo_device_info *device) noexcept
{
    LastFailure::clear();
    return device ? errorFrom(device->batteryFailure) : nullptr;
}

// ---- Device operations

tavlo_error *TAVLO_CALL tavlo_get_battery_info(const tavlo_char16 *path, int32_t pathLength, uint8_t index,
                                               tavlo_battery_info *info, int32_t *answer) noexcept
{
    return guarded([&] {
        setAnswer(answer, false);
        std::shared_ptr<BatteryInfo> record;
        // info works in both directions. Its present values go into the record first, so a field
        // that the library does not write comes back as the caller left it and not as zero. A null
        // info passes a null record on.
        if (info) {
            record = std::make_shared<BatteryInfo>();
            record->ChargeStatus = static_cast<ChargeStatusFlags>(info->chargeStatus);
            record->ChargeSpeedStatus = static_cast<ChargeSpeedStatusFlags>(info->chargeSpeedStatus);
            record->Level = info->level;
            record->Voltage = info->voltage;
        }
        bool result = false;
        // The exception is held back, not handled: the record has to be copied out before it goes
        // on its way.
        std::exception_ptr failure;
        try {
            result = HIDPPWrapper::GetBatteryInfo(terminatedString(path, pathLength), index, record);
        }
        catch (...) {
            failure = std::current_exception();
        }
        // What the call wrote stays written, also before an exception, as in the library.
        if (info)
            *info = toC(*record);
        // Goes on to guarded, which turns it into the returned error. setAnswer below is skipped,
        // so the answer remains 0.
        if (failure)
            std::rethrow_exception(failure);
        setAnswer(answer, result);
        return result;
    });
}

// Has no error result, so running out of memory shows only as a null pointer. The host frees the
// object with tavlo_property_info_free.
tavlo_property_info *TAVLO_CALL tavlo_property_info_new(void) noexcept
{
    LastFailure::clear();
    try {
        return new tavlo_property_info;
    }
    catch (...) {
        return nullptr;
    }
}

void TAVLO_CALL tavlo_property_info_free(tavlo_property_info *info) noexcept
{
    LastFailure::clear();
    delete info;
}

tavlo_error *TAVLO_CALL tavlo_property_info_set_string(tavlo_property_info *info, int32_t field,
                                                       const tavlo_char16 *value, int32_t length) noexcept
{
    return guarded([&] {
        if (!info)
            throw NullReferenceException();
        // inputString is used for the value, not terminatedString, so a zero unit inside it is
        // accepted. A null value stores the null string, which is how a field is reset.
        HostString *member = propertyField(info, field);
        if (!member)
            throw ArgumentException("Unknown property field");
        *member = inputString(value, length);
    });
}

const tavlo_char16 *TAVLO_CALL tavlo_property_info_get_string(const tavlo_property_info *info, int32_t field,
                                                              int32_t *length) noexcept
{
    LastFailure::clear();
    // The cast lets the getter share propertyField with the setter; nothing is written through the
    // pointer here. A null info and an unknown field both fall back to a default string.
    const HostString *member = info ? propertyField(const_cast<tavlo_property_info *>(info), field) : nullptr;
    return outputString(member ? *member : HostString(), length);
}

void TAVLO_CALL tavlo_property_info_set_extended_model_id(tavlo_property_info *info, uint8_t value) noexcept
{
    LastFailure::clear();
    if (info)
        info->record->ExtendedModelId = value;
}

uint8_t TAVLO_CALL tavlo_property_info_get_extended_model_id(const tavlo_property_info *info) noexcept
{
    LastFailure::clear();
    return info ? info->record->ExtendedModelId : 0;
}

tavlo_error *TAVLO_CALL tavlo_get_device_property(const tavlo_char16 *path, int32_t pathLength, uint8_t index,
                                                  tavlo_property_info *info, int32_t *answer) noexcept
{
    return guarded([&] {
        setAnswer(answer, false);
        // The library gets the caller's record itself, not a copy, so what it fills in can be read
        // at once with the property getters. A null info is passed on as a null record.
        bool result = HIDPPWrapper::GetDeviceProperty(terminatedString(path, pathLength), index,
                                                      info ? info->record : nullptr);
        setAnswer(answer, result);
        return result;
    });
}

tavlo_error *TAVLO_CALL tavlo_update_device_property(const tavlo_char16 *path, int32_t pathLength,
                                                     uint8_t index, const tavlo_property_info *info,
                                                     int32_t *answer) noexcept
{
    return guarded([&] {
        setAnswer(answer, false);
        // Pointer to const: the record is shared with the caller's object, but this path gives the
        // library no way to change it.
        std::shared_ptr<const DevicePropertyInfo> record;
        if (info)
            record = info->record;
        bool result = HIDPPWrapper::UpdateDeviceProperty(terminatedString(path, pathLength), index, record);
        setAnswer(answer, result);
        return result;
    });
}

tavlo_error *TAVLO_CALL tavlo_update_device_config(const tavlo_char16 *path, int32_t pathLength, uint8_t index,
                                                   const uint8_t *config, int32_t configLength,
                                                   tavlo_progress_callback progress, void *context,
                                                   int32_t *answer) noexcept
{
    return guarded([&] {
        setAnswer(answer, false);
        // Null and empty stay different: a null config passes a null array, while a non-null one
        // with length 0 passes an empty array. The bytes are copied, so the caller's buffer is not
        // referred to by the array.
        ByteArray image;
        if (config) {
            requireLength(configLength);
            image = std::make_shared<std::vector<uint8_t>>(config, config + configLength);
        }
        HIDPPWrapper::ConfigUpdateProgressChangedHandler handler;
        if (progress) {
            // The library's handler returns nothing, so a non-zero result from the host can stop
            // the update only by an exception. It unwinds through the library to guarded, which
            // returns TAVLO_ERROR_CALLBACK_ABORTED. Without a progress callback the handler stays
            // empty.
            handler = [progress, context](double value) {
                if (progress(context, value) != 0)
                    throw CallbackAborted();
            };
        }
        bool result = HIDPPWrapper::UpdateDeviceConfig(terminatedString(path, pathLength), index, image, handler);
        setAnswer(answer, result);
        return result;
    });
}

// ---- Processes

tavlo_error *TAVLO_CALL tavlo_create_process(const tavlo_char16 *applicationName, int32_t applicationNameLength,
                                             const tavlo_char16 *commandLine, int32_t commandLineLength,
                                             int32_t inheritHandles, uint32_t creationFlags,
                                             const tavlo_char16 *currentDirectory,
                                             int32_t currentDirectoryLength,
                                             const tavlo_startup_info *startupInfo,
                                             tavlo_process_info *processInfo, uint32_t *result) noexcept
{
    return guarded([&] {
        std::shared_ptr<StartupInfo> si;
        if (startupInfo)
            si = startupRecord(*startupInfo);
        // Made only when the caller wants the process data, so a null pi tells the library that
        // nobody will take over the handles.
        std::shared_ptr<ProcessInfo> pi;
        if (processInfo)
            pi = std::make_shared<ProcessInfo>();
        // All three strings are checked before the process is created, so a bad argument cannot
        // leave a process running behind an error.
        HostString application = terminatedString(applicationName, applicationNameLength);
        HostString command = terminatedString(commandLine, commandLineLength);
        HostString directory = terminatedString(currentDirectory, currentDirectoryLength);
        uint32_t code = NativeWrapper::Win32CreateProcess(application, command, inheritHandles != 0, creationFlags,
                                                          directory, si, pi);
        // On a non-zero code the caller's struct stays as it was. On 0 pi is not null, since it
        // was made under the same processInfo test, and handOver moves the duty to close the
        // handles to the caller.
        if (code == 0 && processInfo)
            *processInfo = handOver(*pi);
        // A failed start is reported by this code and not by a tavlo_error. A host that passes a
        // null result cannot tell it from success.
        if (result)
            *result = code;
    });
}

void TAVLO_CALL tavlo_close_handle(intptr_t handle) noexcept
{
    LastFailure::clear();
    try {
        // A ProcessInfo is borrowed as owner of the single handle, so closing goes through the
        // same Dispose as for handles that were never handed over. The function has no result, and
        // exceptions are dropped.
        ProcessInfo owner;
        owner.hProcess = PlatformHandle(handle);
        owner.Dispose();
    }
    catch (...) {
    }
}

// ---- Feature table and raw feature requests

tavlo_error *TAVLO_CALL tavlo_get_feature_table(const tavlo_char16 *path, int32_t pathLength, uint8_t index,
                                                tavlo_feature_table **table, int32_t *answer) noexcept
{
    if (table)
        *table = nullptr;
    return guarded([&] {
        tavlo_feature_table *&out = requireOutput(table);
        setAnswer(answer, false);
        auto list = std::make_shared<FeatureInfoList>();
        auto made = std::make_unique<tavlo_feature_table>();
        // The list is filled through the shared pointer, and its rows are copied whatever the
        // answer. With answer 0 the caller still gets a table to free, possibly an empty one;
        // after an exception the table pointer stays null.
        const bool result = HIDPPWrapper::GetFeatureTable(terminatedString(path, pathLength), index, list);
        for (const auto &entry : *list)
            made->entries.push_back({entry->Id, entry->Index, entry->Type, entry->Version});
        out = made.release();
        setAnswer(answer, result);
    });
}

int32_t TAVLO_CALL tavlo_feature_table_count(const tavlo_feature_table *table) noexcept
{
    return table ? clampedLength(table->entries.size()) : 0;
}

int32_t TAVLO_CALL tavlo_feature_table_at(const tavlo_feature_table *table, int32_t index,
                                          tavlo_feature_info *entry) noexcept
{
    // All tests come before the copy, so on 0 the caller's entry is unchanged.
    if (!table || !entry || index < 0 || static_cast<std::size_t>(index) >= table->entries.size())
        return 0;
    *entry = table->entries[static_cast<std::size_t>(index)];
    return 1;
}

void TAVLO_CALL tavlo_feature_table_free(tavlo_feature_table *table) noexcept
{
    delete table;
}

// The C header and the library each state the limit on raw parameters. This keeps a host that
// sizes its buffer by the C constant in agreement with the library.
static_assert(TAVLO_FEATURE_PARAMETERS_MAX == HIDPPWrapper::MaxFeatureParameters, "raw request size");

tavlo_error *TAVLO_CALL tavlo_call_feature(const tavlo_char16 *path, int32_t pathLength, uint8_t index,
                                           uint16_t featureId, uint8_t function, const uint8_t *params,
                                           int32_t paramsLength, tavlo_feature_answer *answer,
                                           int32_t *result) noexcept
{
    return guarded([&] {
        // The names differ from the other operations: here result takes the 1 or 0, and answer is
        // the struct with the device's reply.
        setAnswer(result, false);
        tavlo_feature_answer &out = requireOutput(answer);
        // Cleared before the remaining checks, so a refused argument leaves zeros and not the
        // reply of an earlier call.
        out = tavlo_feature_answer{};
        requireLength(paramsLength);
        // Null with length 0 is the normal way to send no parameters. Null with a positive length
        // is refused, because otherwise the request would silently go out without its data.
        if (!params && paramsLength > 0)
            throw ArgumentException("The parameters are null but their length is not 0");
        ByteArray bytes = std::make_shared<std::vector<uint8_t>>();
        if (params)
            bytes->assign(params, params + paramsLength);
        auto info = std::make_shared<FeatureCallInfo>();
        bool answered = false;
        // As in tavlo_get_battery_info, the exception waits while the output is filled, so the
        // feature index and error code in info reach the caller together with the error.
        std::exception_ptr failure;
        try {
            answered = HIDPPWrapper::CallFeature(terminatedString(path, pathLength), index, featureId, function,
                                                 bytes, info);
        }
        catch (...) {
            failure = std::current_exception();
        }
        out.featureIndex = info->FeatureIndex;
        out.errorCode = info->ErrorCode;
        if (info->Parameters) {
            // The reply is cut to the fixed array of the C struct, and length gives the copied
            // number, not the original one. A 3-byte reply gives length 3, and the rest of the
            // array keeps the zeros set above.
            const std::size_t n = std::min(info->Parameters->size(), sizeof out.bytes);
            std::copy(info->Parameters->begin(), info->Parameters->begin() + static_cast<std::ptrdiff_t>(n),
                      out.bytes);
            out.length = static_cast<int32_t>(n);
        }
        if (failure)
            std::rethrow_exception(failure);
        setAnswer(result, answered);
    });
}

} // extern "C"

// ---- Pairing

int32_t TAVLO_CALL tavlo_pairing_step_get_kind(const tavlo_pairing_step *step) noexcept
{
    // These getters read the step that the pairing callback received. A null step gives 0, and
    // which other getters carry meaning depends on the kind returned here.
    return step ? static_cast<int32_t>(step->step.Kind) : 0;
}

uint8_t TAVLO_CALL tavlo_pairing_step_get_device_kind(const tavlo_pairing_step *step) noexcept
{
    return step ? step->step.DeviceKind : 0;
}

uint16_t TAVLO_CALL tavlo_pairing_step_get_wireless_product_id(const tavlo_pairing_step *step) noexcept
{
    return step ? step->step.WirelessProductId : 0;
}

const tavlo_char16 *TAVLO_CALL tavlo_pairing_step_get_name(const tavlo_pairing_step *step, int32_t *length) noexcept
{
    // The string is lent by the step, so a host that shows it after the callback must copy it
    // first.
    return outputString(step ? step->step.Name : HostString(), length);
}

const tavlo_char16 *TAVLO_CALL tavlo_pairing_step_get_address(const tavlo_pairing_step *step,
                                                              int32_t *length) noexcept
{
    return outputString(step ? step->step.Address : HostString(), length);
}

const tavlo_char16 *TAVLO_CALL tavlo_pairing_step_get_passkey(const tavlo_pairing_step *step,
                                                              int32_t *length) noexcept
{
    return outputString(step ? step->step.Passkey : HostString(), length);
}

int32_t TAVLO_CALL tavlo_pairing_step_get_entry(const tavlo_pairing_step *step) noexcept
{
    // The cast code is one of the TAVLO_PASSKEY constants checked at the end of the file.
    return step ? static_cast<int32_t>(step->step.Entry) : 0;
}

const tavlo_char16 *TAVLO_CALL tavlo_pairing_step_get_clicks(const tavlo_pairing_step *step,
                                                             int32_t *length) noexcept
{
    return outputString(step ? step->step.Clicks : HostString(), length);
}

uint8_t TAVLO_CALL tavlo_pairing_step_get_index(const tavlo_pairing_step *step) noexcept
{
    return step ? step->step.Index : 0;
}

int32_t TAVLO_CALL tavlo_pairing_step_get_reason(const tavlo_pairing_step *step) noexcept
{
    // The general reason as one of the TAVLO_PAIRING_FAILURE constants;
    // tavlo_pairing_step_get_reason_code gives a separate number beside it.
    return step ? static_cast<int32_t>(step->step.Reason) : 0;
}

uint8_t TAVLO_CALL tavlo_pairing_step_get_reason_code(const tavlo_pairing_step *step) noexcept
{
    return step ? step->step.ReasonCode : 0;
}

const tavlo_char16 *TAVLO_CALL tavlo_pairing_step_get_text(const tavlo_pairing_step *step, int32_t *length) noexcept
{
    return outputString(step ? step->step.Text : HostString(), length);
}

tavlo_error *TAVLO_CALL tavlo_pair_device(const tavlo_char16 *path, int32_t pathLength, int32_t timeoutSeconds,
                                          tavlo_pairing_callback callback, void *context, uint8_t *pairedIndex,
                                          int32_t *answer) noexcept
{
    return guarded([&] {
        setAnswer(answer, false);
        PairingStepHandler handler;
        if (callback) {
            // The two sides use opposite signs: the host returns 0 to go on, while the library's
            // handler returns true to go on. Hence the comparison with 0; a host returning 1 makes
            // the handler return false.
            handler = [callback, context](const PairingStep &step) {
                const tavlo_pairing_step c{step};
                return callback(context, &c) == 0;
            };
        }
        // The library writes to a local variable, and the caller's pairedIndex is set only after a
        // successful pairing. On failure it keeps its old value, so look at the answer first.
        uint8_t index = 0;
        const bool paired =
            HIDPPWrapper::PairDevice(terminatedString(path, pathLength), timeoutSeconds, handler, &index);
        if (paired && pairedIndex)
            *pairedIndex = index;
        setAnswer(answer, paired);
    });
}

// The result is a bare number, so there is no way to hand an error to the host. The one from
// guarded is freed here, and a refused path gives 0 just as when there was nothing to cancel.
int32_t TAVLO_CALL tavlo_cancel_pairing(const tavlo_char16 *path, int32_t pathLength) noexcept
{
    int32_t cancelled = 0;
    tavlo_error *error = guarded([&] { cancelled = HIDPPWrapper::CancelPairing(terminatedString(path, pathLength)); });
    tavlo_error_free(error);
    return error ? 0 : cancelled;
}

tavlo_error *TAVLO_CALL tavlo_unpair_device(const tavlo_char16 *path, int32_t pathLength, uint8_t index,
                                            int32_t *answer) noexcept
{
    return guarded([&] {
        setAnswer(answer, false);
        // The first setAnswer covers the case where the path check or the library throws; this one
        // replaces the 0 once there is a real result.
        setAnswer(answer, HIDPPWrapper::UnpairDevice(terminatedString(path, pathLength), index));
    });
}

// The pairing getters cast the kind, the passkey entry and the failure reason straight to int32_t.
// These assertions keep the numbers equal to the C constants, so a reordered enumeration stops the
// build and does not mislead a host.
static_assert(sameCode(TAVLO_PAIRING_OPEN, PairingStepKind::Open), "Open");
static_assert(sameCode(TAVLO_PAIRING_DEVICE_FOUND, PairingStepKind::DeviceFound), "DeviceFound");
static_assert(sameCode(TAVLO_PAIRING_PASSKEY, PairingStepKind::Passkey), "Passkey");
static_assert(sameCode(TAVLO_PAIRING_PAIRED, PairingStepKind::Paired), "Paired");
static_assert(sameCode(TAVLO_PAIRING_FAILED, PairingStepKind::Failed), "Failed");
static_assert(sameCode(TAVLO_PASSKEY_TYPED, PasskeyEntry::Typed), "Typed");
static_assert(sameCode(TAVLO_PASSKEY_CLICKED, PasskeyEntry::Clicked), "Clicked");
static_assert(sameCode(TAVLO_PAIRING_FAILURE_NONE, PairingFailure::None), "None");
static_assert(sameCode(TAVLO_PAIRING_FAILURE_TIMEOUT, PairingFailure::Timeout), "Timeout");
static_assert(sameCode(TAVLO_PAIRING_FAILURE_NOT_SUPPORTED, PairingFailure::NotSupported), "NotSupported");
static_assert(sameCode(TAVLO_PAIRING_FAILURE_TOO_MANY_DEVICES, PairingFailure::TooManyDevices), "TooManyDevices");
static_assert(sameCode(TAVLO_PAIRING_FAILURE_SEQUENCE_TIMEOUT, PairingFailure::SequenceTimeout), "SequenceTimeout");
static_assert(sameCode(TAVLO_PAIRING_FAILURE_DEVICE_TIMEOUT, PairingFailure::DeviceTimeout), "DeviceTimeout");
static_assert(sameCode(TAVLO_PAIRING_FAILURE_DEVICE_FAILED, PairingFailure::DeviceFailed), "DeviceFailed");
static_assert(sameCode(TAVLO_PAIRING_FAILURE_CANCELLED, PairingFailure::Cancelled), "Cancelled");
static_assert(sameCode(TAVLO_PAIRING_FAILURE_OTHER, PairingFailure::Other), "Other");

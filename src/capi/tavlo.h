/* TavloNative: the flat C interface of the host-facing layer, exported from
 * libtavlo.so / tavlo.dll. Plain C: no C++ type appears here and no C++
 * exception leaves any of these functions.
 *
 * Conventions
 * - Strings are UTF-16 code units (tavlo_char16) with an explicit length in
 *   units. An input string is a pointer and a length; a null pointer is an
 *   absent string (its length is then ignored), a non-null pointer with
 *   length 0 an empty one. A device path, and a program name, command line,
 *   directory, desktop or title of tavlo_create_process, must not contain a
 *   zero unit (TAVLO_ERROR_ARGUMENT): it would cut the string short below
 *   this interface. An output string is a pointer into the object it
 *   was read from, valid until that object is freed, zero-terminated for
 *   convenience; a null pointer is an absent string.
 * - Byte arrays likewise: a pointer and a length in bytes; null is absent.
 * - Booleans are int32_t, 0 false and anything else true.
 * - A function that can fail returns a tavlo_error (null when it did not
 *   fail). A failure is what would have been an exception of the library:
 *   its kind, its text and, for a missing device feature, the feature id.
 *   Read it with the accessors and free it with tavlo_error_free. A device
 *   that fails in the ordinary ways (no answer, an error reply, no HID++
 *   reports) is no failure: the operation's answer is then 0.
 * - Why the calling thread's last call answered 0 or failed:
 *   tavlo_last_failure(), right after it.
 * - Every object handed out has its free function; freeing null is allowed.
 * - The functions keep one piece of state, per thread: the failure of the
 *   thread's last call, which every call but tavlo_last_failure resets.
 *   Devices are not kept: every call opens the devices it needs and closes
 *   them before returning. Every device operation first adds the virtual
 *   devices of the scenario file named by the environment variable
 *   TAVLO_SIMULATE (once per process).
 */
#ifndef TAVLO_CAPI_TAVLO_H
#define TAVLO_CAPI_TAVLO_H

#include <stddef.h>
#include <stdint.h>

/* TAVLO_CAPI_STATIC: the functions are linked in, not imported. */
#if defined(TAVLO_CAPI_STATIC)
#define TAVLO_API
#elif defined(_WIN32)
#if defined(TAVLO_CAPI_BUILD)
#define TAVLO_API __declspec(dllexport)
#else
#define TAVLO_API __declspec(dllimport)
#endif
#else
#define TAVLO_API __attribute__((visibility("default")))
#endif
#if defined(_WIN32)
#define TAVLO_CALL __cdecl
#else
#define TAVLO_CALL
#endif

#ifdef __cplusplus
#define TAVLO_NOEXCEPT noexcept
extern "C" {
#else
#define TAVLO_NOEXCEPT
#endif

/* One UTF-16 code unit. */
typedef uint16_t tavlo_char16;

/* ---- Version ----------------------------------------------------------- */

/* The library's version, "MAJOR.MINOR.PATCH" (the SONAME carries MAJOR), in
 * static storage, zero-terminated; *length (may be null) receives its
 * length in units. */
TAVLO_API const tavlo_char16 *TAVLO_CALL tavlo_version(int32_t *length) TAVLO_NOEXCEPT;

/* ---- Failures ---------------------------------------------------------- */

typedef enum tavlo_error_kind
{
    /* No failure (what tavlo_error_get_kind answers for null). */
    TAVLO_OK = 0,
    /* The device lacks a feature the operation needs; see
     * tavlo_error_get_feature_id. */
    TAVLO_ERROR_UNSUPPORTED_FEATURE = 1,
    /* The device index names a device below HID++ 2.0. */
    TAVLO_ERROR_INVALID_PROTOCOL_VERSION = 2,
    /* A required record or array was absent (a null image, a null record). */
    TAVLO_ERROR_NULL_REFERENCE = 3,
    /* A bad argument: a negative length, a null output pointer, a zero unit
     * inside a path or command line, an unknown field. */
    TAVLO_ERROR_ARGUMENT = 4,
    /* The progress callback answered nonzero and so stopped the update. */
    TAVLO_ERROR_CALLBACK_ABORTED = 5,
    /* Memory ran out. */
    TAVLO_ERROR_OUT_OF_MEMORY = 6,
    /* Anything else (a malformed report, a bad scenario file, ...). */
    TAVLO_ERROR_OTHER = 7,
    /* The kinds below come only from tavlo_last_failure and
     * tavlo_device_get_battery_failure: a function's returned error keeps
     * the kinds above (one of these is returned as TAVLO_ERROR_OTHER). */
    /* The device did not answer in time. */
    TAVLO_ERROR_TIMEOUT = 8,
    /* The device answered with an error. */
    TAVLO_ERROR_DEVICE_ERROR = 9,
    /* The device carries no HID++ reports. */
    TAVLO_ERROR_NO_HIDPP_REPORTS = 10,
    /* The path could not be opened or read (the system's reason): a device
     * that left, say. */
    TAVLO_ERROR_PLATFORM = 11,
    /* A malformed answer, or another refusal of the device layers. */
    TAVLO_ERROR_MALFORMED = 12,
    /* A value or state the operation does not take (a model name too long,
     * a device without battery feature, a refused write). */
    TAVLO_ERROR_REFUSED = 13,
    /* The device is held by the calling thread's own operation (a write
     * from inside that operation's callback). */
    TAVLO_ERROR_BUSY = 14
} tavlo_error_kind;

typedef struct tavlo_error tavlo_error;

TAVLO_API int32_t TAVLO_CALL tavlo_error_get_kind(const tavlo_error *error) TAVLO_NOEXCEPT;
/* The failure's text (the exception's what()); *length receives its length
 * in units. Valid until the error is freed. */
TAVLO_API const tavlo_char16 *TAVLO_CALL tavlo_error_get_message(const tavlo_error *error,
                                                                 int32_t *length) TAVLO_NOEXCEPT;
/* The missing feature's id for TAVLO_ERROR_UNSUPPORTED_FEATURE, else 0. */
TAVLO_API uint16_t TAVLO_CALL tavlo_error_get_feature_id(const tavlo_error *error) TAVLO_NOEXCEPT;
TAVLO_API void TAVLO_CALL tavlo_error_free(tavlo_error *error) TAVLO_NOEXCEPT;

/* Why the calling thread's last tavlo_ call answered 0 or returned an error,
 * as a new error that the caller frees with tavlo_error_free; null when that
 * call answered 1 or did not fail. Its kind may be any of tavlo_error_kind
 * (TAVLO_ERROR_TIMEOUT, ...); a failure that met a device names it, and the
 * step that failed (tavlo_error_get_path, _index, _step). Call it right
 * after the call it is about: every other tavlo_ call resets it. */
TAVLO_API tavlo_error *TAVLO_CALL tavlo_last_failure(void) TAVLO_NOEXCEPT;
/* The path of the device the failure met (as tavlo_device_get_path gives
 * it), valid until the error is freed; null when it met none. */
TAVLO_API const tavlo_char16 *TAVLO_CALL tavlo_error_get_path(const tavlo_error *error,
                                                              int32_t *length) TAVLO_NOEXCEPT;
/* That device's HID++ index (0xFF, or 1 to 6 behind a receiver); -1 when
 * not known. */
TAVLO_API int32_t TAVLO_CALL tavlo_error_get_index(const tavlo_error *error) TAVLO_NOEXCEPT;
/* The step of the operation that failed, one of a fixed set of phrases:
 * "device open", "protocol probe", "receiver query", "feature lookup",
 * "device name read", "firmware read", "battery-status request",
 * "hidden-features switch", "property read", "property write",
 * "device name write", "image chunk write". Null when not known. Valid
 * until the error is freed. */
TAVLO_API const tavlo_char16 *TAVLO_CALL tavlo_error_get_step(const tavlo_error *error,
                                                              int32_t *length) TAVLO_NOEXCEPT;

/* ---- Records ----------------------------------------------------------- */

/* Device type (DeviceTypeFlags): the code of the device-type feature; other
 * values are carried as they are. */
typedef enum tavlo_device_type
{
    TAVLO_DEVICE_TYPE_KEYBOARD = 0,
    TAVLO_DEVICE_TYPE_REMOTE_CONTROL = 1,
    TAVLO_DEVICE_TYPE_NUMPAD = 2,
    TAVLO_DEVICE_TYPE_MOUSE = 3,
    TAVLO_DEVICE_TYPE_TRACKPAD = 4,
    TAVLO_DEVICE_TYPE_TRACKBALL = 5,
    TAVLO_DEVICE_TYPE_PRESENTER = 6,
    TAVLO_DEVICE_TYPE_RECEIVER = 7,
    TAVLO_DEVICE_TYPE_HEADSET = 8,
    TAVLO_DEVICE_TYPE_WEBCAM = 9,
    TAVLO_DEVICE_TYPE_STEERING_WHEEL = 10,
    TAVLO_DEVICE_TYPE_JOYSTICK = 11,
    TAVLO_DEVICE_TYPE_GAMEPAD = 12,
    TAVLO_DEVICE_TYPE_DOCK = 13,
    TAVLO_DEVICE_TYPE_SPEAKER = 14,
    TAVLO_DEVICE_TYPE_MICROPHONE = 15,
    TAVLO_DEVICE_TYPE_ILLUMINATION_LIGHT = 16,
    TAVLO_DEVICE_TYPE_PROGRAMMABLE_CONTROLLER = 17,
    TAVLO_DEVICE_TYPE_CAR_SIM_PEDALS = 18,
    TAVLO_DEVICE_TYPE_ADAPTER = 19
} tavlo_device_type;

/* Transport (ConnectionTypeFlags), one bit each. */
typedef enum tavlo_connection_type
{
    TAVLO_CONNECTION_TYPE_UNKNOWN = 0,
    TAVLO_CONNECTION_TYPE_BT = 1,
    TAVLO_CONNECTION_TYPE_BTLE = 2,
    TAVLO_CONNECTION_TYPE_WP = 4,
    TAVLO_CONNECTION_TYPE_USB = 8
} tavlo_connection_type;

/* Firmware entity type (FirmwareTypeFlags), the firmware feature's code. */
typedef enum tavlo_firmware_type
{
    TAVLO_FIRMWARE_TYPE_FIRMWARE = 0,
    TAVLO_FIRMWARE_TYPE_BOOTLOADER = 1,
    TAVLO_FIRMWARE_TYPE_HARDWARE = 2,
    TAVLO_FIRMWARE_TYPE_TOUCHPAD = 3,
    TAVLO_FIRMWARE_TYPE_OPTICAL_SENSOR = 4,
    TAVLO_FIRMWARE_TYPE_SOFTDEVICE = 5,
    TAVLO_FIRMWARE_TYPE_RF_COMPANION_MCU = 6,
    TAVLO_FIRMWARE_TYPE_FACTORY_APPLICATION = 7,
    TAVLO_FIRMWARE_TYPE_RGB_CUSTOM_EFFECT = 8,
    TAVLO_FIRMWARE_TYPE_MOTOR_DRIVE = 9
} tavlo_firmware_type;

/* Battery charging state (ChargeStatusFlags). */
typedef enum tavlo_charge_status
{
    TAVLO_CHARGE_STATUS_UNKNOWN = 0,
    TAVLO_CHARGE_STATUS_CHARGING = 1,
    TAVLO_CHARGE_STATUS_DISCHARGING = 2,
    TAVLO_CHARGE_STATUS_CHARGE_COMPLETE = 3,
    TAVLO_CHARGE_STATUS_ERROR = 4
} tavlo_charge_status;

/* Battery charging speed (ChargeSpeedStatusFlags). */
typedef enum tavlo_charge_speed_status
{
    TAVLO_CHARGE_SPEED_STATUS_UNKNOWN = 0,
    TAVLO_CHARGE_SPEED_STATUS_STANDARD = 1,
    TAVLO_CHARGE_SPEED_STATUS_FAST = 2,
    TAVLO_CHARGE_SPEED_STATUS_SLOW = 3
} tavlo_charge_speed_status;

/* Battery state. */
typedef struct tavlo_battery_info
{
    uint8_t chargeStatus;      /* tavlo_charge_status */
    uint8_t chargeSpeedStatus; /* tavlo_charge_speed_status */
    uint16_t level;   /* percent, 0 to 100 */
    uint16_t voltage; /* as the battery feature reports it (millivolts for 0x1001) */
} tavlo_battery_info;

/* One firmware entity of a device. The prefix points into the device list
 * it was read from. */
typedef struct tavlo_firmware_info
{
    const tavlo_char16 *prefix; /* null: absent */
    int32_t prefixLength;
    uint32_t extra;
    uint16_t build;
    uint8_t type; /* tavlo_firmware_type */
    uint8_t major;
    uint8_t minor;
} tavlo_firmware_info;

/* One firmware entity as the device reports it: its type and version, and
 * the transport it belongs to. */
typedef struct tavlo_firmware_entity
{
    tavlo_firmware_info version; /* the prefix as in tavlo_firmware_info */
    uint16_t transportId; /* product id of its transport (tavlo_device_transport_id_at); 0: none */
    uint8_t active;       /* nonzero: the entity the device runs now */
} tavlo_firmware_entity;

/* ---- Device list ------------------------------------------------------- */

typedef struct tavlo_device_list tavlo_device_list;
/* One entry of a list; borrowed, valid until the list is freed. */
typedef struct tavlo_device_info tavlo_device_info;

/* Every reachable HID++ 2.0 device; with getBatteryInfo each entry carries
 * its battery state. *list receives the list (an empty one when there is no
 * device); on failure it receives null. */
TAVLO_API tavlo_error *TAVLO_CALL tavlo_enumerate_devices(int32_t getBatteryInfo,
                                                          tavlo_device_list **list) TAVLO_NOEXCEPT;
TAVLO_API int32_t TAVLO_CALL tavlo_device_list_count(const tavlo_device_list *list) TAVLO_NOEXCEPT;
/* Null for an index outside the list. */
TAVLO_API const tavlo_device_info *TAVLO_CALL tavlo_device_list_at(const tavlo_device_list *list,
                                                                   int32_t index) TAVLO_NOEXCEPT;
TAVLO_API void TAVLO_CALL tavlo_device_list_free(tavlo_device_list *list) TAVLO_NOEXCEPT;

TAVLO_API const tavlo_char16 *TAVLO_CALL tavlo_device_get_name(const tavlo_device_info *device,
                                                               int32_t *length) TAVLO_NOEXCEPT;
/* The path to pass back to the device operations. */
TAVLO_API const tavlo_char16 *TAVLO_CALL tavlo_device_get_path(const tavlo_device_info *device,
                                                               int32_t *length) TAVLO_NOEXCEPT;
/* HID++ device index: 0xFF attached directly, 1 to 7 paired to a receiver. */
TAVLO_API uint8_t TAVLO_CALL tavlo_device_get_index(const tavlo_device_info *device) TAVLO_NOEXCEPT;
/* 4 bytes; null when absent. */
TAVLO_API const uint8_t *TAVLO_CALL tavlo_device_get_unit_id(const tavlo_device_info *device,
                                                             int32_t *length) TAVLO_NOEXCEPT;
/* 6 bytes; null when absent. */
TAVLO_API const uint8_t *TAVLO_CALL tavlo_device_get_model_id(const tavlo_device_info *device,
                                                              int32_t *length) TAVLO_NOEXCEPT;
TAVLO_API uint8_t TAVLO_CALL tavlo_device_get_ext_model_id(const tavlo_device_info *device) TAVLO_NOEXCEPT;
/* tavlo_device_type. */
TAVLO_API uint8_t TAVLO_CALL tavlo_device_get_device_type(const tavlo_device_info *device) TAVLO_NOEXCEPT;
/* tavlo_connection_type. */
TAVLO_API uint8_t TAVLO_CALL tavlo_device_get_connection_type(const tavlo_device_info *device) TAVLO_NOEXCEPT;
/* Product id per transport, in insertion order (BT, BTLE, WP, USB); the count
 * is -1 when the map is absent. _at answers 0 for an index out of range. */
TAVLO_API int32_t TAVLO_CALL tavlo_device_transport_id_count(const tavlo_device_info *device) TAVLO_NOEXCEPT;
TAVLO_API int32_t TAVLO_CALL tavlo_device_transport_id_at(const tavlo_device_info *device, int32_t index,
                                                          uint8_t *connectionType,
                                                          uint16_t *productId) TAVLO_NOEXCEPT;
/* Versions of the firmware, boot loader and radio stack (the types 0, 1 and
 * 5), the first entity of each, in insertion order; the count is -1 when the
 * map is absent (none of them reported). _at answers 0 for an index out of
 * range. */
TAVLO_API int32_t TAVLO_CALL tavlo_device_firmware_count(const tavlo_device_info *device) TAVLO_NOEXCEPT;
TAVLO_API int32_t TAVLO_CALL tavlo_device_firmware_at(const tavlo_device_info *device, int32_t index,
                                                      tavlo_firmware_info *firmware) TAVLO_NOEXCEPT;
/* Every firmware entity the device reports, of every type and repeated types
 * included, in the device's order; the count is -1 when the list is absent
 * (the firmware feature was not read), 0 when the device reports none. _at
 * answers 0 for an index out of range. */
TAVLO_API int32_t TAVLO_CALL tavlo_device_firmware_entity_count(const tavlo_device_info *device) TAVLO_NOEXCEPT;
TAVLO_API int32_t TAVLO_CALL tavlo_device_firmware_entity_at(const tavlo_device_info *device, int32_t index,
                                                             tavlo_firmware_entity *entity) TAVLO_NOEXCEPT;
/* 1 and *battery filled when the entry carries a battery state, else 0. */
TAVLO_API int32_t TAVLO_CALL tavlo_device_get_battery(const tavlo_device_info *device,
                                                      tavlo_battery_info *battery) TAVLO_NOEXCEPT;
/* What the entry's battery read met when it failed (a device that left
 * during it: TAVLO_ERROR_PLATFORM), as a new error that the caller frees
 * with tavlo_error_free; the battery state is then the reset one (Unknown,
 * Unknown, 0, 0). Null when the read worked, when the device has no battery
 * feature, or when no battery was read. */
TAVLO_API tavlo_error *TAVLO_CALL tavlo_device_get_battery_failure(const tavlo_device_info *device) TAVLO_NOEXCEPT;

/* ---- Device changes ---------------------------------------------------- */

/* Values of the callback's type: a device arrived or left. */
#define TAVLO_DEVICE_ADDED 0
#define TAVLO_DEVICE_REMOVED 1
/* A device's battery changed (only with TAVLO_CHANGES_BATTERY): its entry's
 * tavlo_device_get_battery gives the new state. */
#define TAVLO_DEVICE_BATTERY 2

typedef struct tavlo_subscription tavlo_subscription;

/* One device that arrived or left: its path (as tavlo_device_get_path gives
 * it) and index, and its entry, borrowed for the call: on arrival as
 * enumeration lists it (without battery state), on removal the one it
 * arrived with. Called on a thread of the library's own, one call at a time
 * and in the order of the changes. */
typedef void(TAVLO_CALL *tavlo_device_changed_callback)(void *context, int32_t type,
                                                        const tavlo_char16 *path, int32_t pathLength,
                                                        uint8_t index,
                                                        const tavlo_device_info *device);

/* Calls callback with context for every HID++ 2.0 device that arrives or
 * leaves (plugged in or out, a receiver's device paired, switched on or
 * off) until the subscription is freed; the devices present are no change.
 * Returns once they are known, so that an enumeration made after it lists
 * every device whose removal is reported (from inside a progress callback it
 * returns at once instead). *subscription receives the subscription (null on
 * failure). */
TAVLO_API tavlo_error *TAVLO_CALL tavlo_subscribe_device_changes(tavlo_device_changed_callback callback,
                                                                 void *context,
                                                                 tavlo_subscription **subscription) TAVLO_NOEXCEPT;
/* Flags of tavlo_subscribe_device_changes_ex: what is reported beside
 * arrivals and removals. */
#define TAVLO_CHANGES_BATTERY 0x1u

/* tavlo_subscribe_device_changes, and with TAVLO_CHANGES_BATTERY in flags
 * also every battery change (TAVLO_DEVICE_BATTERY), from the notifications
 * that devices send on their own: at most one per device in 500 ms, the last
 * state of a burst within 500 ms, none at subscription (read the state
 * first). Other flags fail with TAVLO_ERROR_ARGUMENT. */
TAVLO_API tavlo_error *TAVLO_CALL tavlo_subscribe_device_changes_ex(tavlo_device_changed_callback callback,
                                                                    void *context, uint32_t flags,
                                                                    tavlo_subscription **subscription) TAVLO_NOEXCEPT;
/* Ends and frees the subscription: once it returns the callback is not
 * running and is never called again. May be called from inside the
 * callback (which then returns as usual). From inside a progress callback it
 * returns at once: the callback is never called again, but a call of it
 * already running may still finish. */
TAVLO_API void TAVLO_CALL tavlo_subscription_free(tavlo_subscription *subscription) TAVLO_NOEXCEPT;

/* ---- Device operations ------------------------------------------------- */

/* Battery state of one device. *info is read and written: members keep their
 * values when the device cannot be reached. *answer: 1 when read. */
TAVLO_API tavlo_error *TAVLO_CALL tavlo_get_battery_info(const tavlo_char16 *path, int32_t pathLength,
                                                         uint8_t index, tavlo_battery_info *info,
                                                         int32_t *answer) TAVLO_NOEXCEPT;

/* The configurable properties of a device, as one record. */
typedef struct tavlo_property_info tavlo_property_info;

typedef enum tavlo_property_field
{
    TAVLO_PROPERTY_DEVICE_NAME = 0,
    TAVLO_PROPERTY_MODEL_NAME_1 = 1,
    TAVLO_PROPERTY_MODEL_NAME_2 = 2
} tavlo_property_field;

/* A record with every string absent and the extended model id 0; null when
 * memory ran out. */
TAVLO_API tavlo_property_info *TAVLO_CALL tavlo_property_info_new(void) TAVLO_NOEXCEPT;
TAVLO_API void TAVLO_CALL tavlo_property_info_free(tavlo_property_info *info) TAVLO_NOEXCEPT;
/* Sets one string member (null: absent). Fails only for a bad field or
 * length, or when memory runs out. */
TAVLO_API tavlo_error *TAVLO_CALL tavlo_property_info_set_string(tavlo_property_info *info, int32_t field,
                                                                 const tavlo_char16 *value,
                                                                 int32_t length) TAVLO_NOEXCEPT;
/* One string member, valid until the member is set again or the record is
 * freed; null when absent. */
TAVLO_API const tavlo_char16 *TAVLO_CALL tavlo_property_info_get_string(const tavlo_property_info *info,
                                                                        int32_t field,
                                                                        int32_t *length) TAVLO_NOEXCEPT;
TAVLO_API void TAVLO_CALL tavlo_property_info_set_extended_model_id(tavlo_property_info *info,
                                                                    uint8_t value) TAVLO_NOEXCEPT;
TAVLO_API uint8_t TAVLO_CALL tavlo_property_info_get_extended_model_id(const tavlo_property_info *info) TAVLO_NOEXCEPT;

/* Reads the extended model id and both model names into info (members not
 * read keep their values; the device name is not touched). *answer: 1 when
 * at least one was read. */
TAVLO_API tavlo_error *TAVLO_CALL tavlo_get_device_property(const tavlo_char16 *path, int32_t pathLength,
                                                            uint8_t index, tavlo_property_info *info,
                                                            int32_t *answer) TAVLO_NOEXCEPT;
/* Writes the device name, the extended model id (when not 0) and the model
 * names (when not empty; at most 14 bytes each). *answer: 1 when no write
 * was refused. */
TAVLO_API tavlo_error *TAVLO_CALL tavlo_update_device_property(const tavlo_char16 *path, int32_t pathLength,
                                                               uint8_t index, const tavlo_property_info *info,
                                                               int32_t *answer) TAVLO_NOEXCEPT;

/* Progress of a configuration update in percent (a whole number), called
 * synchronously on the caller's thread after every accepted chunk. Answer 0
 * to go on; anything else stops the update, which then fails with
 * TAVLO_ERROR_CALLBACK_ABORTED (chunks written so far stay written). */
typedef int32_t(TAVLO_CALL *tavlo_progress_callback)(void *context, double progress);

/* Sends the image through the device's firmware-update feature in 16-byte
 * chunks. A null image fails with TAVLO_ERROR_NULL_REFERENCE; the callback
 * may be null. *answer: 1 when every chunk was accepted, 0 for an empty
 * image. */
TAVLO_API tavlo_error *TAVLO_CALL tavlo_update_device_config(const tavlo_char16 *path, int32_t pathLength,
                                                             uint8_t index, const uint8_t *config,
                                                             int32_t configLength,
                                                             tavlo_progress_callback progress,
                                                             void *context, int32_t *answer) TAVLO_NOEXCEPT;

/* ---- Processes --------------------------------------------------------- */

/* Process-creation flags (CreateProcessFlags) for tavlo_create_process, each
 * equal to the Windows flag of the same name. */
#define TAVLO_CP_DEBUG_PROCESS 0x00000001u
#define TAVLO_CP_DEBUG_ONLY_THIS_PROCESS 0x00000002u
#define TAVLO_CP_CREATE_SUSPENDED 0x00000004u
#define TAVLO_CP_DETACHED_PROCESS 0x00000008u
#define TAVLO_CP_CREATE_NEW_CONSOLE 0x00000010u
#define TAVLO_CP_NORMAL_PRIORITY_CLASS 0x00000020u
#define TAVLO_CP_IDLE_PRIORITY_CLASS 0x00000040u
#define TAVLO_CP_HIGH_PRIORITY_CLASS 0x00000080u
#define TAVLO_CP_REALTIME_PRIORITY_CLASS 0x00000100u
#define TAVLO_CP_CREATE_NEW_PROCESS_GROUP 0x00000200u
#define TAVLO_CP_CREATE_UNICODE_ENVIRONMENT 0x00000400u
#define TAVLO_CP_CREATE_SEPARATE_WOW_VDM 0x00000800u
#define TAVLO_CP_CREATE_SHARED_WOW_VDM 0x00001000u
#define TAVLO_CP_CREATE_FORCEDOS 0x00002000u
#define TAVLO_CP_BELOW_NORMAL_PRIORITY_CLASS 0x00004000u
#define TAVLO_CP_ABOVE_NORMAL_PRIORITY_CLASS 0x00008000u
#define TAVLO_CP_INHERIT_PARENT_AFFINITY 0x00010000u
#define TAVLO_CP_INHERIT_CALLER_PRIORITY 0x00020000u
#define TAVLO_CP_CREATE_PROTECTED_PROCESS 0x00040000u
#define TAVLO_CP_EXTENDED_STARTUPINFO_PRESENT 0x00080000u
#define TAVLO_CP_PROCESS_MODE_BACKGROUND_BEGIN 0x00100000u
#define TAVLO_CP_PROCESS_MODE_BACKGROUND_END 0x00200000u
#define TAVLO_CP_CREATE_BREAKAWAY_FROM_JOB 0x01000000u
#define TAVLO_CP_CREATE_PRESERVE_CODE_AUTHZ_LEVEL 0x02000000u
#define TAVLO_CP_CREATE_DEFAULT_ERROR_MODE 0x04000000u
#define TAVLO_CP_CREATE_NO_WINDOW 0x08000000u
#define TAVLO_CP_PROFILE_USER 0x10000000u
#define TAVLO_CP_PROFILE_KERNEL 0x20000000u
#define TAVLO_CP_PROFILE_SERVER 0x40000000u
#define TAVLO_CP_CREATE_IGNORE_SYSTEM_DEFAULT 0x80000000u

/* Bits of handlesPresent. */
#define TAVLO_STD_INPUT_PRESENT 0x1u
#define TAVLO_STD_OUTPUT_PRESENT 0x2u
#define TAVLO_STD_ERROR_PRESENT 0x4u
#define TAVLO_PROCESS_HANDLE_PRESENT 0x1u
#define TAVLO_THREAD_HANDLE_PRESENT 0x2u

/* Start-up data, with the platform's member names (STARTUPINFOW). A handle
 * counts only when its bit is set in handlesPresent. Away from Windows the
 * handles are file descriptors. */
typedef struct tavlo_startup_info
{
    const tavlo_char16 *lpDesktop; /* null: absent */
    int32_t lpDesktopLength;
    const tavlo_char16 *lpTitle; /* null: absent */
    int32_t lpTitleLength;
    uint32_t dwX;
    uint32_t dwY;
    uint32_t dwXSize;
    uint32_t dwYSize;
    uint32_t dwXCountChars;
    uint32_t dwYCountChars;
    uint32_t dwFillAttribute;
    uint32_t dwFlags;
    uint16_t wShowWindow;
    uint16_t handlesPresent;
    intptr_t hStdInput;
    intptr_t hStdOutput;
    intptr_t hStdError;
} tavlo_startup_info;

/* The new process. The caller owns the handles present and closes each with
 * tavlo_close_handle. Away from Windows hProcess is a process descriptor
 * (pidfd, when the kernel has them), hThread is absent and both ids are the
 * process id. Closing the process handle releases the process as on Windows
 * (away from Windows it is then reaped when it ends): wait for it and read
 * its exit status before. */
typedef struct tavlo_process_info
{
    intptr_t hProcess;
    intptr_t hThread;
    uint32_t dwProcessId;
    uint32_t dwThreadId;
    uint32_t handlesPresent;
} tavlo_process_info;

/* Starts a program (CreateProcessW on Windows, posix_spawn elsewhere).
 * Strings may be absent (null); startupInfo and processInfo may be null.
 * *result: 0, or the platform's error code of the failure (GetLastError() on
 * Windows, errno elsewhere), in which case *processInfo is untouched. When
 * processInfo is null the process's handles are closed. */
TAVLO_API tavlo_error *TAVLO_CALL tavlo_create_process(const tavlo_char16 *applicationName,
                                                       int32_t applicationNameLength,
                                                       const tavlo_char16 *commandLine,
                                                       int32_t commandLineLength, int32_t inheritHandles,
                                                       uint32_t creationFlags,
                                                       const tavlo_char16 *currentDirectory,
                                                       int32_t currentDirectoryLength,
                                                       const tavlo_startup_info *startupInfo,
                                                       tavlo_process_info *processInfo,
                                                       uint32_t *result) TAVLO_NOEXCEPT;
/* Closes a handle of tavlo_process_info (CloseHandle; close elsewhere). */
TAVLO_API void TAVLO_CALL tavlo_close_handle(intptr_t handle) TAVLO_NOEXCEPT;

/* ---- Feature table and raw feature requests ---------------------------- */

/* One entry of a device's feature table. */
typedef struct tavlo_feature_info
{
    uint16_t id;     /* the feature id, such as 0x1004 */
    uint8_t index;   /* where the device has it: 0 the root feature */
    uint8_t type;    /* 0x80 obsolete, 0x40 hidden, 0x20 engineering; other bits as sent */
    uint8_t version;
} tavlo_feature_info;

typedef struct tavlo_feature_table tavlo_feature_table;

/* The device's feature table, read through its feature-set feature 0x0001:
 * the root feature at index 0, then every index up to the count (an index
 * the device refuses is left out). A device without 0x0001 answers 1 with
 * an empty table, and the thread's last failure says why. *table receives
 * the table (null on failure); *answer: 1 when read, 0 when the device
 * failed on the way (the table then holds the entries read so far). */
TAVLO_API tavlo_error *TAVLO_CALL tavlo_get_feature_table(const tavlo_char16 *path, int32_t pathLength,
                                                          uint8_t index, tavlo_feature_table **table,
                                                          int32_t *answer) TAVLO_NOEXCEPT;
TAVLO_API int32_t TAVLO_CALL tavlo_feature_table_count(const tavlo_feature_table *table) TAVLO_NOEXCEPT;
/* 1 and *entry filled for an index inside the table, else 0. */
TAVLO_API int32_t TAVLO_CALL tavlo_feature_table_at(const tavlo_feature_table *table, int32_t index,
                                                    tavlo_feature_info *entry) TAVLO_NOEXCEPT;
TAVLO_API void TAVLO_CALL tavlo_feature_table_free(tavlo_feature_table *table) TAVLO_NOEXCEPT;

/* Most parameter bytes of a raw request and of its answer (a very long
 * report's). */
#define TAVLO_FEATURE_PARAMETERS_MAX 60

/* What one raw feature request met. */
typedef struct tavlo_feature_answer
{
    uint8_t featureIndex; /* where the device has the feature (0: the root) */
    uint8_t errorCode;    /* the HID++ 2.0 error code of an error answer, else 0 */
    int32_t length;       /* parameter bytes in bytes: 3, 16 or 60; 0 without an answer */
    uint8_t bytes[TAVLO_FEATURE_PARAMETERS_MAX];
} tavlo_feature_answer;

/* One raw request: looks featureId up, calls function (0 to 15) of it with
 * the parameter bytes (params may be null when paramsLength is 0) and the
 * library's own software id. *answer receives every parameter byte of the
 * reply; *result: 1 when the device answered, 0 when it answered with an
 * error (answer->errorCode holds its code), did not answer in time or
 * failed otherwise (the thread's last failure says which). A feature the
 * device lacks fails with TAVLO_ERROR_UNSUPPORTED_FEATURE; a function above
 * 15 or more bytes than the device's longest report holds with
 * TAVLO_ERROR_ARGUMENT. */
TAVLO_API tavlo_error *TAVLO_CALL tavlo_call_feature(const tavlo_char16 *path, int32_t pathLength, uint8_t index,
                                                     uint16_t featureId, uint8_t function, const uint8_t *params,
                                                     int32_t paramsLength, tavlo_feature_answer *answer,
                                                     int32_t *result) TAVLO_NOEXCEPT;

/* ---- Pairing ----------------------------------------------------------- */

/* What a pairing step is. */
typedef enum tavlo_pairing_step_kind
{
    /* The receiver looks for a device (its pairing lock is open, or its
     * discovery runs). */
    TAVLO_PAIRING_OPEN = 0,
    /* A device to pair: its kind, name, product id and (newer receivers)
     * address. */
    TAVLO_PAIRING_DEVICE_FOUND = 1,
    /* The user enters the passkey on the device, as the entry says. */
    TAVLO_PAIRING_PASSKEY = 2,
    /* Done: the step's index is the new device's. */
    TAVLO_PAIRING_PAIRED = 3,
    /* Ended without a device: the reason, its code and its text. */
    TAVLO_PAIRING_FAILED = 4
} tavlo_pairing_step_kind;

/* How the passkey is entered on the device. */
typedef enum tavlo_passkey_entry
{
    /* The six digits, then Enter. */
    TAVLO_PASSKEY_TYPED = 0,
    /* The clicks of tavlo_pairing_step_get_clicks ('r' right, 'l' left),
     * then both buttons together. */
    TAVLO_PASSKEY_CLICKED = 1
} tavlo_passkey_entry;

/* Why a pairing ended without a device. */
typedef enum tavlo_pairing_failure
{
    TAVLO_PAIRING_FAILURE_NONE = 0,
    TAVLO_PAIRING_FAILURE_TIMEOUT = 1,
    TAVLO_PAIRING_FAILURE_NOT_SUPPORTED = 2,
    TAVLO_PAIRING_FAILURE_TOO_MANY_DEVICES = 3,
    TAVLO_PAIRING_FAILURE_SEQUENCE_TIMEOUT = 4,
    TAVLO_PAIRING_FAILURE_DEVICE_TIMEOUT = 5,
    TAVLO_PAIRING_FAILURE_DEVICE_FAILED = 6,
    TAVLO_PAIRING_FAILURE_CANCELLED = 7,
    TAVLO_PAIRING_FAILURE_OTHER = 8
} tavlo_pairing_failure;

/* One step, valid for the length of the callback it is handed to. */
typedef struct tavlo_pairing_step tavlo_pairing_step;

TAVLO_API int32_t TAVLO_CALL tavlo_pairing_step_get_kind(const tavlo_pairing_step *step) TAVLO_NOEXCEPT;
/* The receiver's kind code: 1 keyboard, 2 mouse, 3 numpad, 4 presenter,
 * 8 trackball, 9 touchpad, 0 unknown. */
TAVLO_API uint8_t TAVLO_CALL tavlo_pairing_step_get_device_kind(const tavlo_pairing_step *step) TAVLO_NOEXCEPT;
TAVLO_API uint16_t TAVLO_CALL tavlo_pairing_step_get_wireless_product_id(const tavlo_pairing_step *step) TAVLO_NOEXCEPT;
/* Null when absent. */
TAVLO_API const tavlo_char16 *TAVLO_CALL tavlo_pairing_step_get_name(const tavlo_pairing_step *step,
                                                                     int32_t *length) TAVLO_NOEXCEPT;
/* "01:23:45:67:89:ab", or null. */
TAVLO_API const tavlo_char16 *TAVLO_CALL tavlo_pairing_step_get_address(const tavlo_pairing_step *step,
                                                                        int32_t *length) TAVLO_NOEXCEPT;
/* Six digits, or null. */
TAVLO_API const tavlo_char16 *TAVLO_CALL tavlo_pairing_step_get_passkey(const tavlo_pairing_step *step,
                                                                        int32_t *length) TAVLO_NOEXCEPT;
TAVLO_API int32_t TAVLO_CALL tavlo_pairing_step_get_entry(const tavlo_pairing_step *step) TAVLO_NOEXCEPT;
/* Ten of 'r' and 'l' for a clicked passkey, else null. */
TAVLO_API const tavlo_char16 *TAVLO_CALL tavlo_pairing_step_get_clicks(const tavlo_pairing_step *step,
                                                                       int32_t *length) TAVLO_NOEXCEPT;
TAVLO_API uint8_t TAVLO_CALL tavlo_pairing_step_get_index(const tavlo_pairing_step *step) TAVLO_NOEXCEPT;
TAVLO_API int32_t TAVLO_CALL tavlo_pairing_step_get_reason(const tavlo_pairing_step *step) TAVLO_NOEXCEPT;
/* The receiver's own code of the reason, 0 when it gave none. */
TAVLO_API uint8_t TAVLO_CALL tavlo_pairing_step_get_reason_code(const tavlo_pairing_step *step) TAVLO_NOEXCEPT;
TAVLO_API const tavlo_char16 *TAVLO_CALL tavlo_pairing_step_get_text(const tavlo_pairing_step *step,
                                                                     int32_t *length) TAVLO_NOEXCEPT;

/* Called on the pairing caller's thread for each step as it happens. Answer
 * 0 to go on; anything else cancels the pairing (a failed step with
 * TAVLO_PAIRING_FAILURE_CANCELLED follows). It may call any function of
 * this interface, tavlo_cancel_pairing among them. */
typedef int32_t(TAVLO_CALL *tavlo_pairing_callback)(void *context, const tavlo_pairing_step *step);

/* Pairs a new device to the receiver at path: opens its pairing lock (older
 * receivers) or discovery (newer ones) for timeoutSeconds (1 to 255), pairs
 * the first device that comes and hands each step to the callback (may be
 * null). *answer: 1 when a device was paired, its index in *pairedIndex (may
 * be null); 0 when it failed (timed out, cancelled, the receiver full, the
 * device refused; the failed step tells why), and at once while another
 * pairing runs on the receiver. On every way out the lock is closed and
 * discovery stopped. */
TAVLO_API tavlo_error *TAVLO_CALL tavlo_pair_device(const tavlo_char16 *path, int32_t pathLength,
                                                    int32_t timeoutSeconds, tavlo_pairing_callback callback,
                                                    void *context, uint8_t *pairedIndex,
                                                    int32_t *answer) TAVLO_NOEXCEPT;
/* Asks the pairing running on the receiver to stop, from any thread; 1 when
 * one runs, else 0 (also for a bad path). */
TAVLO_API int32_t TAVLO_CALL tavlo_cancel_pairing(const tavlo_char16 *path, int32_t pathLength) TAVLO_NOEXCEPT;
/* Unpairs the device at index (1 to the last paired index) of the receiver.
 * *answer: 1 when unpaired; 0 when the path is no receiver, the index is
 * outside the paired range or empty, the receiver cannot unpair, or a
 * pairing runs on it. */
TAVLO_API tavlo_error *TAVLO_CALL tavlo_unpair_device(const tavlo_char16 *path, int32_t pathLength, uint8_t index,
                                                      int32_t *answer) TAVLO_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif

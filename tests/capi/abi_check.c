/* A plain C program over the shared library, run on the managed tests'
 * scenario (TAVLO_SIMULATE): it lists the devices and goes through one call
 * of each kind. With --bad-scenario it expects the scenario to fail to load. */
#include "capi/tavlo.h"

#include <stdio.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#endif

/* passed goes into the closing summary, and bad_scenario also borrows its address as a pointer
   that is not null; failed decides the exit status. */
static int passed;
static int failed;

/* Counts a failure and goes on, so one run reports every failed check. Code after a check must
   therefore cope with the check having failed. */
static void check(int ok, const char *what)
{
    if (ok) {
        ++passed;
    } else {
        ++failed;
        printf("FAIL %s\n", what);
    }
}

/* ASCII text of a UTF-16 string; other units print as '?'. The length is
 * read through a pointer, after an accessor in the same call has set it. */
static const char *ascii(const tavlo_char16 *units, const int32_t *lengthp)
{
    /* One buffer for all calls: the next call overwrites the text, so a result has to be compared
       or printed before ascii is called again. At most 255 characters fit, and longer text is cut. */
    static char buffer[256];
    int32_t i, length = *lengthp;
    if (!units)
        return "(absent)";
    for (i = 0; i < length && i < (int32_t)sizeof buffer - 1; ++i)
        buffer[i] = units[i] < 0x80 ? (char)units[i] : '?';
    buffer[i] = '\0';
    return buffer;
}

/* The string's UTF-16 units in a static buffer. */
static const tavlo_char16 *wide(const char *text, int32_t *length)
{
    /* Four buffers used in turn: a returned pointer holds its text through the next three calls,
       and the fourth overwrites it. That lets operations keep the receiver's and the headset's
       path at once. */
    static tavlo_char16 buffer[4][128];
    static int next;
    tavlo_char16 *out = buffer[next++ % 4];
    int32_t i;
    /* Stops at 127 units to leave room for the closing zero, which the length does not count. The
       cast through unsigned char keeps a byte above 127 from turning into a large unit by sign
       extension. */
    for (i = 0; text[i] && i < 127; ++i)
        out[i] = (tavlo_char16)(unsigned char)text[i];
    out[i] = 0;
    *length = i;
    return out;
}

static int32_t TAVLO_CALL count_progress(void *context, double progress)
{
    int *calls = (int *)context;
    (void)progress;
    ++*calls;
    /* 0 lets the update continue. */
    return 0;
}

/* Prints one line for each listed device and counts the virtual ones by their "sim:" path; real
   devices on the machine may be listed too and are left out of the count. */
static void devices(void)
{
    tavlo_device_list *list = NULL;
    tavlo_error *error = tavlo_enumerate_devices(1, &list);
    int32_t i, n, sims = 0;
    check(error == NULL, "enumeration");
    tavlo_error_free(error);
    for (i = 0; i < tavlo_device_list_count(list); ++i) {
        const tavlo_device_info *d = tavlo_device_list_at(list, i);
        tavlo_battery_info battery;
        const tavlo_char16 *path = tavlo_device_get_path(d, &n);
        /* The blinking presenter comes and goes: not counted. */
        if (path && n > 4 && memcmp(ascii(path, &n), "sim:", 4) == 0 &&
            strcmp(ascii(path, &n), "sim:mono-blinking") != 0)
            ++sims;
        /* Printed apart from the name below: both go through ascii's one buffer, and a single
           printf would show the same text twice. */
        printf("%s", ascii(path, &n));
        printf("  0x%02X  %s", tavlo_device_get_index(d), ascii(tavlo_device_get_name(d, &n), &n));
        /* The battery is read only when the accessor answers nonzero, as battery is not
           initialised before. */
        if (tavlo_device_get_battery(d, &battery))
            printf("  %u %%", (unsigned)battery.level);
        {
            /* The scenario's batteries all read. */
            tavlo_error *failure = tavlo_device_get_battery_failure(d);
            /* Made once for each listed device, so the number of passed checks in the summary
               varies with the list. */
            check(failure == NULL, "no battery failure");
            tavlo_error_free(failure);
        }
        printf("\n");
    }
    check(sims == 4, "four virtual devices");
    tavlo_device_list_free(list);
}

/* The mouse's firmware: two versions, and three entities in the device's
 * order, the hardware one among them. */
static void firmware(void)
{
    tavlo_device_list *list = NULL;
    tavlo_error *error = tavlo_enumerate_devices(0, &list);
    /* Counts the mouse's entries. The checks inside the loop are skipped when it is not listed,
       and only the count at the end would then show it. */
    int32_t i, n, found = 0;
    tavlo_error_free(error);
    for (i = 0; i < tavlo_device_list_count(list); ++i) {
        const tavlo_device_info *d = tavlo_device_list_at(list, i);
        tavlo_firmware_info fw;
        tavlo_firmware_entity entity;
        if (strcmp(ascii(tavlo_device_get_name(d, &n), &n), "Mono Mouse") != 0)
            continue;
        ++found;
        check(tavlo_device_firmware_count(d) == 2, "two firmware versions");
        check(tavlo_device_firmware_at(d, 1, &fw) == 1 && fw.type == TAVLO_FIRMWARE_TYPE_BOOTLOADER,
              "the boot loader's version");
        check(tavlo_device_firmware_entity_count(d) == 3, "three firmware entities");
        /* The accessor comes first in the condition, so entity is looked at only after it has been
           filled. */
        check(tavlo_device_firmware_entity_at(d, 0, &entity) == 1 && entity.active != 0 &&
                  entity.transportId == 0x40A3 &&
                  strcmp(ascii(entity.version.prefix, &entity.version.prefixLength), "FJM") == 0,
              "the active entity");
        check(tavlo_device_firmware_entity_at(d, 2, &entity) == 1 &&
                  entity.version.type == TAVLO_FIRMWARE_TYPE_HARDWARE && entity.version.major == 2,
              "the hardware entity");
        /* Index 3 is one past the last of three entities, and must answer 0. */
        check(tavlo_device_firmware_entity_at(d, 3, &entity) == 0, "no fourth entity");
    }
    check(found == 1, "the mouse listed once");
    tavlo_device_list_free(list);
}

static void operations(void)
{
    int32_t n, answer = 0;
    const tavlo_char16 *receiver = wide("sim:mono-receiver", &n);
    /* n is used for every length here, so each path's length is saved before the next call changes
       it. */
    int32_t receiverLength = n;
    const tavlo_char16 *headset = wide("sim:mono-headset", &n);
    int32_t headsetLength = n;
    tavlo_battery_info battery;
    tavlo_property_info *properties = tavlo_property_info_new();
    tavlo_error *error, *failure;
    unsigned char image[48];
    int calls = 0;

    /* Cleared so that the level of 76 checked below can only come from the call. */
    memset(&battery, 0, sizeof battery);
    error = tavlo_get_battery_info(receiver, receiverLength, 1, &battery, &answer);
    /* Fetched before any other call of the interface, since those reset it. After an answer of 1
       it is expected to be null. */
    failure = tavlo_last_failure();
    check(error == NULL && answer == 1 && battery.level == 76, "battery read");
    check(failure == NULL, "no failure after an answer of 1");
    tavlo_error_free(error);

    error = tavlo_get_device_property(headset, headsetLength, 0xFF, properties, &answer);
    check(error == NULL && answer == 1, "properties read");
    check(strcmp(ascii(tavlo_property_info_get_string(properties, TAVLO_PROPERTY_MODEL_NAME_1, &n), &n),
                 "H9-MONO") == 0,
          "model name 1");
    tavlo_error_free(error);

    /* Slot 2 lacks the feature this read needs. The same failure is reported twice, as the
       returned error and as the last failure, and each is a record of its own to free. */
    error = tavlo_get_device_property(receiver, receiverLength, 2, properties, &answer);
    /* Right after the call: every other call resets it. */
    failure = tavlo_last_failure();
    check(tavlo_error_get_kind(failure) == TAVLO_ERROR_UNSUPPORTED_FEATURE, "the last failure's kind");
    check(tavlo_error_get_index(failure) == 2, "the last failure's index");
    check(strcmp(ascii(tavlo_error_get_path(failure, &n), &n), "sim:mono-receiver") == 0, "the last failure's path");
    printf("last failure: %s", ascii(tavlo_error_get_step(failure, &n), &n));
    printf(": %s\n", ascii(tavlo_error_get_message(failure, &n), &n));
    tavlo_error_free(failure);
    check(tavlo_error_get_kind(error) == TAVLO_ERROR_UNSUPPORTED_FEATURE, "unsupported feature");
    check(tavlo_error_get_feature_id(error) == 0x1E00, "its feature id");
    /* Called for the length alone; the returned text is not used. */
    tavlo_error_get_message(error, &n);
    check(n > 0, "its text");
    tavlo_error_free(error);
    tavlo_property_info_free(properties);

    memset(image, 0x5A, sizeof image);
    error = tavlo_update_device_config(headset, headsetLength, 0xFF, image, (int32_t)sizeof image, count_progress,
                                       &calls, &answer);
    /* calls is 0 up to here and only this update gets its address, so the three counted reports
       are all its own. */
    check(error == NULL && answer == 1 && calls == 3, "configuration update");
    tavlo_error_free(error);
}

/* The headset's feature table (its feature set at index 7) and one raw
 * request, answered and refused. */
static void features(void)
{
    int32_t n, answer = 0, result = 0;
    const tavlo_char16 *headset = wide("sim:mono-headset", &n);
    int32_t headsetLength = n;
    tavlo_feature_table *table = NULL;
    tavlo_feature_info entry;
    tavlo_feature_answer reply;
    const uint8_t params[2] = {0x12, 0x34};
    tavlo_error *error = tavlo_get_feature_table(headset, headsetLength, 0xFF, &table, &answer);
    /* Eight entries at positions 0 to 7, so the feature set checked next, with index 7, is the
       last one. */
    check(error == NULL && answer == 1 && tavlo_feature_table_count(table) == 8, "feature table read");
    check(tavlo_feature_table_at(table, 7, &entry) == 1 && entry.id == 0x0001 && entry.index == 7,
          "the feature set's entry");
    tavlo_error_free(error);
    tavlo_feature_table_free(table);

    error = tavlo_call_feature(headset, headsetLength, 0xFF, 0x1004, 1, params, 2, &reply, &result);
    check(error == NULL && result == 1 && reply.featureIndex == 3 && reply.length == 16 && reply.bytes[0] == 80,
          "raw request answered");
    tavlo_error_free(error);
    /* Function 9 is refused with result 0 and an error code in the reply, and no error record.
       Function 16 below is treated as a wrong argument and does give a record. */
    error = tavlo_call_feature(headset, headsetLength, 0xFF, 0x1004, 9, NULL, 0, &reply, &result);
    check(error == NULL && result == 0 && reply.errorCode == 7, "raw request refused with its error code");
    tavlo_error_free(error);
    error = tavlo_call_feature(headset, headsetLength, 0xFF, 0x1004, 16, NULL, 0, &reply, &result);
    check(tavlo_error_get_kind(error) == TAVLO_ERROR_ARGUMENT, "function 16 refused");
    tavlo_error_free(error);
}

static void TAVLO_CALL count_change(void *context, int32_t type, const tavlo_char16 *path, int32_t pathLength,
                                    uint8_t index, const tavlo_device_info *device)
{
    (void)type, (void)path, (void)pathLength, (void)index, (void)device;
    ++*(int *)context;
}

/* Subscribing and unsubscribing; nothing changes meanwhile. */
static void changes(void)
{
    int calls = 0;
    tavlo_subscription *subscription = NULL;
    tavlo_error *error = tavlo_subscribe_device_changes(count_change, &calls, &subscription);
    check(error == NULL && subscription != NULL, "subscribed to device changes");
    tavlo_error_free(error);
    /* Freed before the count is read, so the check covers the whole life of the subscription. */
    tavlo_subscription_free(subscription);
    check(calls == 0, "no change reported");
}

static int32_t TAVLO_CALL count_step(void *context, const tavlo_pairing_step *step)
{
    int *steps = (int *)context;
    ++*steps;
    /* Nonzero only at the failed step; the steps before it get 0, so the pairing is not stopped by
       this callback. */
    return tavlo_pairing_step_get_kind(step) == TAVLO_PAIRING_FAILED;
}

/* The older-layout receiver with a mouse waiting: paired, then unpaired. */
static void pairing(void)
{
    int32_t n, answer = 0;
    const tavlo_char16 *receiver = wide("sim:mono-pair-older", &n);
    int steps = 0;
    uint8_t index = 0;
    tavlo_error *error = tavlo_pair_device(receiver, n, 5, count_step, &steps, &index, &answer);
    /* The three steps are open, found and paired; a passkey step would make it four. */
    check(error == NULL && answer == 1 && index == 1 && steps == 3, "paired with three steps");
    tavlo_error_free(error);
    /* The pairing is over by now, so there is nothing to cancel and the answer is 0. */
    check(tavlo_cancel_pairing(receiver, n) == 0, "no pairing to cancel");
    /* Unpairs the slot the pairing reported. The receiver's path still stands in its buffer, as
       wide has not been called since. */
    error = tavlo_unpair_device(receiver, n, index, &answer);
    check(error == NULL && answer == 1, "unpaired");
    tavlo_error_free(error);
}

static void launcher(void)
{
    int32_t n;
#ifdef _WIN32
    const tavlo_char16 *command = wide("cmd.exe /c exit 3", &n);
#else
    /* The inner quotes keep "exit 3" together as the one argument that -c takes; split up, the
       shell would run a bare exit and the code would not be 3. */
    const tavlo_char16 *command = wide("/bin/sh -c \"exit 3\"", &n);
#endif
    tavlo_process_info pi;
    /* Here 0 means success, unlike the answers of the other calls, so it starts at 99 to show that
       the call wrote it. */
    uint32_t result = 99;
    tavlo_error *error;
    memset(&pi, 0, sizeof pi);
    error = tavlo_create_process(NULL, 0, command, n, 0, 0, NULL, 0, NULL, &pi, &result);
    check(error == NULL && result == 0, "process started");
    tavlo_error_free(error);
    /* Without a started process there is no handle or id to wait on. */
    if (result != 0)
        return;
#ifdef _WIN32
    {
        DWORD code = 0;
        /* The exit code is final only once the process has ended, so the wait has to come before
           it is read. */
        WaitForSingleObject((HANDLE)pi.hProcess, INFINITE);
        GetExitCodeProcess((HANDLE)pi.hProcess, &code);
        check(code == 3, "exit code 3 through the process handle");
    }
#else
    {
        int status = 0;
        /* waitpid accepts only a child of the calling process, so this also needs the command to
           have been started as a direct child. */
        waitpid((pid_t)pi.dwProcessId, &status, 0);
        check(WIFEXITED(status) && WEXITSTATUS(status) == 3, "exit code 3 through the process id");
    }
#endif
    /* Each handle is closed only when its bit says it was filled in, and only after the wait above
       has finished with it. */
    if (pi.handlesPresent & TAVLO_PROCESS_HANDLE_PRESENT)
        tavlo_close_handle(pi.hProcess);
    if (pi.handlesPresent & TAVLO_THREAD_HANDLE_PRESENT)
        tavlo_close_handle(pi.hThread);
}

static void bad_scenario(void)
{
    /* Not a real list, only a pointer that is not null: the check for NULL below then shows that
       the failed call cleared it. It must not be used as a list. */
    tavlo_device_list *list = (tavlo_device_list *)&passed;
    tavlo_error *error = tavlo_enumerate_devices(0, &list);
    int32_t n;
    const tavlo_char16 *message = tavlo_error_get_message(error, &n);
    check(tavlo_error_get_kind(error) == TAVLO_ERROR_OTHER, "a scenario that cannot be loaded fails");
    check(list == NULL, "no list");
    check(message != NULL && strstr(ascii(message, &n), "no-such-scenario.json") != NULL, "the text names the file");
    printf("%s\n", ascii(message, &n));
    tavlo_error_free(error);
}

int main(int argc, char **argv)
{
    if (argc > 1 && strcmp(argv[1], "--bad-scenario") == 0) {
        bad_scenario();
    } else {
        int32_t n = 0;
        /* Points into ascii's shared buffer, so the version is checked and printed before devices
           overwrites it. */
        const char *version = ascii(tavlo_version(&n), &n);
        check(version[0] >= '0' && version[0] <= '9' && strchr(version, '.') != NULL, "version");
        printf("tavlo %s\n", version);
        devices();
        firmware();
        operations();
        features();
        changes();
        pairing();
        launcher();
    }
    printf("%d passed, %d failed\n", passed, failed);
    /* Any failed check makes the exit status 1, which is how the caller of the program learns of
       it. */
    return failed == 0 ? 0 : 1;
}

/* Lists the devices through the installed C interface (run it with
 * TAVLO_SIMULATE naming a scenario file to see virtual devices), then asks
 * the same library to start a program that does not exist. */
#include "capi/tavlo.h"

#include <stdio.h>

int main(void)
{
    tavlo_device_list *list = NULL;
    tavlo_error *error = tavlo_enumerate_devices(0, &list);
    if (error) {
        fprintf(stderr, "enumeration failed (kind %d)\n", (int)tavlo_error_get_kind(error));
        tavlo_error_free(error);
        return 1;
    }
    int32_t count = tavlo_device_list_count(list);
    for (int32_t i = 0; i < count; ++i) {
        const tavlo_device_info *device = tavlo_device_list_at(list, i);
        int32_t length = 0;
        const tavlo_char16 *name = tavlo_device_get_name(device, &length);
        /* ASCII names only, for the sake of brevity. */
        for (int32_t c = 0; c < length; ++c)
            putchar(name[c] < 0x80 ? (int)name[c] : '?');
        printf("  index 0x%02x\n", (unsigned)tavlo_device_get_index(device));
    }
    tavlo_device_list_free(list);
    printf("%d devices\n", (int)count);
    if (count == 0)
        return 1;

    /* The platform's error code: ENOENT, or ERROR_FILE_NOT_FOUND on Windows. */
    static const tavlo_char16 missing[] = {'t', 'a', 'v', 'l', 'o', '-', 'n', 'o', 'n', 'e'};
    uint32_t code = 0;
    error = tavlo_create_process(NULL, 0, missing, (int32_t)(sizeof missing / sizeof missing[0]), 0, 0,
                                 NULL, 0, NULL, NULL, &code);
    if (error) {
        fprintf(stderr, "tavlo_create_process failed (kind %d)\n", (int)tavlo_error_get_kind(error));
        tavlo_error_free(error);
        return 1;
    }
    printf("starting a missing program: error %u\n", (unsigned)code);
    return code != 0 ? 0 : 1;
}

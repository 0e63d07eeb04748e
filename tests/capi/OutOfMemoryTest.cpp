// The C interface when memory runs out: every allocation of this program can
// be made to fail, and the failure must still come back as an error record
// (not end the process).
#include "capi/tavlo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace {

bool failAllocations = false;

} // namespace

void *operator new(std::size_t n)
{
    if (failAllocations)
        throw std::bad_alloc();
    if (void *p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void *p) noexcept
{
    std::free(p);
}

void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

TEST(CapiOutOfMemory, FailuresStillComeBackAsErrors)
{
    tavlo_property_info *info = tavlo_property_info_new();
    ASSERT_NE(info, nullptr);
    const tavlo_char16 name[] = {u'M', u'1'};
    tavlo_device_list *list = nullptr;

    failAllocations = true;
    tavlo_error *setError = tavlo_property_info_set_string(info, TAVLO_PROPERTY_MODEL_NAME_1, name, 2);
    tavlo_error *listError = tavlo_enumerate_devices(0, &list);
    tavlo_property_info *none = tavlo_property_info_new();
    failAllocations = false;

    for (tavlo_error *error : {setError, listError}) {
        EXPECT_EQ(tavlo_error_get_kind(error), TAVLO_ERROR_OUT_OF_MEMORY);
        int32_t n = 0;
        EXPECT_NE(tavlo_error_get_message(error, &n), nullptr);
        EXPECT_GT(n, 0);
        tavlo_error_free(error);
    }
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(none, nullptr);
    int32_t n = -1;
    EXPECT_EQ(tavlo_property_info_get_string(info, TAVLO_PROPERTY_MODEL_NAME_1, &n), nullptr) << "left absent";
    tavlo_property_info_free(info);
}

} // namespace

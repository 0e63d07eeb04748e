#pragma once

#include "misc/UniqueHandle.h"

#include <unistd.h>

struct FileDescriptorTraits
{
    using Handle = int;
    static int invalid() noexcept { return -1; }
    static bool valid(int fd) noexcept { return fd >= 0; }
    static void close(int fd) noexcept { ::close(fd); }
};

// Owns one file descriptor (file, socket, eventfd, process descriptor).
using FileDescriptor = UniqueHandle<FileDescriptorTraits>;

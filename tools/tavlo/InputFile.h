#pragma once

// Reading a file named on the command line (a descriptor, preparsed data, a
// configuration image; its name in UTF-8) with a size cap. Header-only:
// every command and the tests over them use it.

#include "misc/Environment.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

// "16 MiB", "1 KiB" or "100 bytes".
inline std::string sizeText(std::size_t bytes)
{
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= (1u << 10) && bytes % (1u << 10) == 0)
        return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

// The bytes of the file `name`. Refuses files larger than `limit`, far
// above any real one, so a wrong file name (/dev/zero, a disk image) cannot
// exhaust memory; reads no more than limit + 1 bytes to tell. Each failure is
// one std::runtime_error naming the file once: "NAME is a directory",
// "cannot open NAME: REASON", "cannot read NAME: REASON",
// "NAME is too large (more than 1 MiB)".
inline std::vector<uint8_t> readSmallFile(const std::string &name, std::size_t limit = 1 << 20)
{
    std::error_code ignored;
    if (std::filesystem::is_directory(utf8Path(name), ignored))
        throw std::runtime_error(name + " is a directory, not a file");
    errno = 0;
#ifdef _WIN32
    std::FILE *file = _wfopen(utf8Path(name).c_str(), L"rb");
#else
    std::FILE *file = std::fopen(name.c_str(), "rb");
#endif
    if (!file) {
        const int error = errno;
        throw std::runtime_error("cannot open " + name +
                                 (error ? ": " + std::string(std::strerror(error)) : std::string()));
    }
    std::vector<uint8_t> data;
    uint8_t chunk[4096];
    bool tooLarge = false;
    int error = 0;
    for (;;) {
        errno = 0;
        std::size_t n = std::fread(chunk, 1, sizeof chunk, file);
        data.insert(data.end(), chunk, chunk + n);
        if (data.size() > limit) {
            tooLarge = true;
            break;
        }
        if (n < sizeof chunk) {
            if (std::ferror(file))
                error = errno ? errno : EIO;
            break;
        }
    }
    std::fclose(file);
    if (tooLarge)
        throw std::runtime_error(name + " is too large (more than " + sizeText(limit) + ")");
    if (error)
        throw std::runtime_error("cannot read " + name + ": " + std::strerror(error));
    return data;
}

/*
 * Saves bytes under a name by way of a temporary file, and checks a directory before anything is
 * saved into it. replaceFile() picks the temporary name, has writeNew() fill and close that file,
 * then has replace() move it over the target. Both steps exist once for Windows and once for
 * POSIX, and both are given the target's name too, so that errors name the user's file and not the
 * temporary one.
 */
#include "OutputFile.h"

#include "misc/Environment.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#ifdef _WIN32
#include "misc/windows/ErrorCategory.h"
#include "misc/windows/Win32Api.h"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// A name beside the target that no other writer picks: this process's id
// and a counter; an exclusive create refuses one that exists all the same.
std::string temporaryName(const std::string &name)
{
    static std::atomic<unsigned> counter{0};
#ifdef _WIN32
    const unsigned long process = GetCurrentProcessId();
#else
    const unsigned long process = static_cast<unsigned long>(getpid());
#endif
    // The first call for "a.bin" in process 1234 gives "a.bin.tmp-1234-0". Appending to the full
    // name keeps both in one directory, so the later rename stays within it.
    return name + ".tmp-" + std::to_string(process) + "-" + std::to_string(counter++);
}

[[noreturn]] void cannotWrite(const std::string &name, const std::string &reason)
{
    throw std::runtime_error("cannot write " + name + ": " + reason);
}

#ifdef _WIN32

std::string lastErrorText()
{
    const DWORD code = GetLastError();
    const std::string text = windows::category().message(static_cast<int>(code));
    return text.empty() ? "error " + std::to_string(code) : text;
}

// CREATE_NEW fails on any existing name, a symbolic link included.
void writeNew(const std::string &temp, const std::string &name, const std::vector<uint8_t> &bytes)
{
    const std::wstring wide = utf8Path(temp).wstring();
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        cannotWrite(name, lastErrorText());
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        // At most 1 MiB a call, so the size fits a DWORD: 2.5 MiB goes out as 1, 1 and 0.5 MiB.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr)) {
            // The text is taken before the cleanup calls, which may overwrite the last error.
            const std::string reason = lastErrorText();
            CloseHandle(file);
            DeleteFileW(wide.c_str());
            cannotWrite(name, reason);
        }
        done += written;
    }
    if (!CloseHandle(file)) {
        const std::string reason = lastErrorText();
        DeleteFileW(wide.c_str());
        cannotWrite(name, reason);
    }
}

void replace(const std::string &temp, const std::string &name)
{
    const std::wstring from = utf8Path(temp).wstring();
    const std::wstring to = utf8Path(name).wstring();
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const std::string reason = lastErrorText();
        DeleteFileW(from.c_str());
        cannotWrite(name, reason);
    }
}

#else

void writeNew(const std::string &temp, const std::string &name, const std::vector<uint8_t> &bytes)
{
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        cannotWrite(name, std::strerror(errno));
    // The error comes in by value, so close() and unlink() can change errno without changing the
    // reason reported.
    auto fail = [&](int error) {
        close(fd);
        unlink(temp.c_str());
        cannotWrite(name, std::strerror(error));
    };
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            // Interrupted before a byte was written: the same range is tried again. A short write
            // instead moves `done` on by what was taken.
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        done += static_cast<std::size_t>(n);
    }
    // A full disk may show only here.
    if (fsync(fd) != 0 && errno != EINVAL)
        fail(errno);
    // Does not go through fail(), which would close the descriptor a second time.
    if (close(fd) != 0) {
        const int error = errno;
        unlink(temp.c_str());
        cannotWrite(name, std::strerror(error));
    }
}

void replace(const std::string &temp, const std::string &name)
{
    if (std::rename(temp.c_str(), name.c_str()) != 0) {
        const int error = errno;
        unlink(temp.c_str());
        cannotWrite(name, std::strerror(error));
    }
}

#endif

} // namespace

void replaceFile(const std::string &name, const std::vector<uint8_t> &bytes)
{
    // The order matters: the target is untouched until the temporary file is complete and closed.
    const std::string temp = temporaryName(name);
    writeNew(temp, name, bytes);
    replace(temp, name);
}

void requireDirectory(const std::string &dir)
{
    if (dir.empty())
        throw std::runtime_error("cannot save into an empty directory name; give a directory");
    // With an error_code, status() reports a failure here instead of throwing its own exception,
    // so the message keeps this function's wording.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(utf8Path(dir), error);
    if (error)
        throw std::runtime_error("cannot save into " + dir + ": " + error.message());
    // Something that exists but is a plain file gives no system error, so ENOTDIR supplies the
    // reason.
    if (!std::filesystem::is_directory(status))
        throw std::runtime_error("cannot save into " + dir + ": " + std::strerror(ENOTDIR));
}

// Process creation with posix_spawn, keeping the meaning of the Windows
// parameters where this platform has one.
#include "launcher/NativeWrapper.h"

#include "launcher/CommandLine.h"
#include "launcher/CreateProcessFlags.h"
#include "launcher/linux/ProcessReaper.h"
#include "misc/linux/FileDescriptor.h"
#include "native/Util.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace TavloNative {

namespace {

class FileActions
{
public:
    FileActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
    ~FileActions()
    {
        if (ok_)
            posix_spawn_file_actions_destroy(&actions_);
    }
    FileActions(const FileActions &) = delete;
    FileActions &operator=(const FileActions &) = delete;
    bool ok() const { return ok_; }
    posix_spawn_file_actions_t *get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
    bool ok_;
};

class SpawnAttributes
{
public:
    SpawnAttributes() { ok_ = posix_spawnattr_init(&attr_) == 0; }
    ~SpawnAttributes()
    {
        if (ok_)
            posix_spawnattr_destroy(&attr_);
    }
    SpawnAttributes(const SpawnAttributes &) = delete;
    SpawnAttributes &operator=(const SpawnAttributes &) = delete;
    bool ok() const { return ok_; }
    posix_spawnattr_t *get() { return &attr_; }

private:
    posix_spawnattr_t attr_;
    bool ok_;
};

std::string narrow(const HostString &s)
{
    return Util::sstos(s, 0);
}

// A relative program path is taken from the caller's working directory, as
// on Windows, even when the process gets another one.
int absolutePath(std::string &path)
{
    if (path.empty() || path[0] == '/')
        return 0;
    std::vector<char> cwd(PATH_MAX);
    if (!getcwd(cwd.data(), cwd.size()))
        return errno;
    path = std::string(cwd.data()) + "/" + path;
    return 0;
}

// The three standard descriptors of the new process. Each source is first
// copied above 2 (close-on-exec), so that no dup2 overwrites a source that a
// later one still needs.
int redirectStandardHandles(const StartupInfo &si, FileActions &actions,
                            std::vector<FileDescriptor> &copies)
{
    const PlatformHandle *handles[3] = {&si.hStdInput, &si.hStdOutput, &si.hStdError};
    for (int target = 0; target < 3; ++target) {
        const PlatformHandle &h = *handles[target];
        int r;
        if (h.HasValue()) {
            int copy = fcntl(h.ToDescriptor(), F_DUPFD_CLOEXEC, 3);
            if (copy < 0)
                return errno;
            copies.emplace_back(copy);
            r = posix_spawn_file_actions_adddup2(actions.get(), copy, target);
        }
        else {
            // Never leave 0 to 2 closed: the next file opened would take it.
            r = posix_spawn_file_actions_addopen(actions.get(), target, "/dev/null", O_RDWR, 0);
        }
        if (r != 0)
            return r;
    }
    return 0;
}

// Kept above 2: a host whose descriptor 0 is closed would otherwise get its
// process handle as 0, which the managed side takes for no handle at all.
int openProcessDescriptor(pid_t pid)
{
#ifdef SYS_pidfd_open
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0 || fd > 2)
        return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return moved;
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

// The program and its argument vector. Without an application name the
// command line's first word is the program, looked up on PATH when it is a
// bare name. Answers 0 or an errno.
int programAndArguments(const HostString &applicationName, const HostString &commandLine,
                        std::string &program, std::vector<std::string> &args, bool &searchPath)
{
    if (!commandLine.IsNull())
        args = CommandLine::split(narrow(commandLine));
    searchPath = applicationName.IsNull();
    if (!searchPath) {
        program = narrow(applicationName);
        if (args.empty())
            args.push_back(program);
    }
    else {
        if (args.empty())
            return EINVAL;
        program = args[0];
        searchPath = program.find('/') == std::string::npos;
    }
    if (program.empty())
        return ENOENT;
    return searchPath ? 0 : absolutePath(program);
}

// What the child does before it runs the program: change directory, take its
// standard descriptors, close the others unless they are inherited.
int prepareFileActions(FileActions &actions, const HostString &currentDirectory, const StartupInfo *startupInfo,
                       bool inheritHandles, std::vector<FileDescriptor> &copies)
{
    if (!currentDirectory.IsNull()) {
        if (int r = posix_spawn_file_actions_addchdir_np(actions.get(), narrow(currentDirectory).c_str()))
            return r;
    }
    if (startupInfo && (startupInfo->dwFlags & StartupInfo::STARTF_USESTDHANDLES)) {
        if (int r = redirectStandardHandles(*startupInfo, actions, copies))
            return r;
    }
    if (!inheritHandles)
        return posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);
    return 0;
}

// A fresh process: default signal handling, nothing blocked; a new session or
// process group where the creation flags ask for one.
void prepareAttributes(SpawnAttributes &attributes, uint32_t creationFlags)
{
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(attributes.get(), &none);
    posix_spawnattr_setsigdefault(attributes.get(), &all);
    if (creationFlags & static_cast<uint32_t>(CreateProcessFlags::CP_DETACHED_PROCESS)) {
        flags |= POSIX_SPAWN_SETSID;
    }
    else if (creationFlags & static_cast<uint32_t>(CreateProcessFlags::CP_CREATE_NEW_PROCESS_GROUP)) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(attributes.get(), 0);
    }
    posix_spawnattr_setflags(attributes.get(), flags);
}

} // namespace

uint32_t NativeWrapper::Win32CreateProcess(const HostString &applicationName,
                                           const HostString &commandLine, bool inheritHandles,
                                           uint32_t creationFlags,
                                           const HostString &currentDirectory,
                                           const std::shared_ptr<const StartupInfo> &startupInfo,
                                           const std::shared_ptr<ProcessInfo> &processInfo)
{
    std::string program;
    std::vector<std::string> args;
    bool searchPath = false;
    if (int r = programAndArguments(applicationName, commandLine, program, args, searchPath))
        return static_cast<uint32_t>(r);

    FileActions actions;
    SpawnAttributes attributes;
    if (!actions.ok() || !attributes.ok())
        return ENOMEM;
    std::vector<FileDescriptor> copies;
    if (int r = prepareFileActions(actions, currentDirectory, startupInfo.get(), inheritHandles, copies))
        return static_cast<uint32_t>(r);
    prepareAttributes(attributes, creationFlags);

    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);

    pid_t pid = 0;
    int r = searchPath
                ? posix_spawnp(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(), environ)
                : posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(), environ);
    if (r != 0)
        return static_cast<uint32_t>(r);

    // Without a process descriptor the caller still has the id.
    FileDescriptor process(openProcessDescriptor(pid));
    if (processInfo) {
        // The record owns what it held before: closed, not lost.
        processInfo->Dispose();
        processInfo->hProcess = process.get() >= 0 ? PlatformHandle::FromDescriptor(process.release())
                                                   : PlatformHandle();
        processInfo->dwProcessId = static_cast<uint32_t>(pid);
        processInfo->dwThreadId = static_cast<uint32_t>(pid);
    }
    else {
        // Nobody learns this process's id: nobody else could reap it.
        ProcessReaper::reapWhenItExits(pid, process.release());
    }
    return 0;
}

} // namespace TavloNative

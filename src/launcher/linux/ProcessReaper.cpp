#include "launcher/linux/ProcessReaper.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace TavloNative {
namespace ProcessReaper {

namespace {

// 0, or -1 with errno; EINTR is retried.
int waitForExit(int processDescriptor, int options, siginfo_t &info)
{
    int r;
    do {
        info = siginfo_t{};
        r = waitid(P_PIDFD, static_cast<id_t>(processDescriptor), &info, WEXITED | options);
    } while (r != 0 && errno == EINTR);
    return r;
}

} // namespace

// A detached thread waits for the child and closes the descriptor.
void reapWhenItExits(pid_t pid, int processDescriptor)
{
    try {
        std::thread([pid, processDescriptor] {
            if (processDescriptor >= 0) {
                siginfo_t info;
                const int r = waitForExit(processDescriptor, 0, info);
                const int error = errno;
                ::close(processDescriptor);
                // EINVAL: a kernel with process descriptors that cannot wait on them.
                if (r == 0 || error != EINVAL || pid <= 0)
                    return;
            }
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
    catch (const std::system_error &) {
        // No thread to spare: the child stays a zombie when it ends.
        if (processDescriptor >= 0)
            ::close(processDescriptor);
    }
}

void release(int processDescriptor)
{
    siginfo_t info;
    // Not a child of ours, already reaped, or not a process descriptor at
    // all (the host may put any descriptor into the record): just close it.
    if (waitForExit(processDescriptor, WNOHANG, info) == 0 && info.si_pid == 0) {
        // Still running: the waiter keeps a descriptor of its own, so the
        // host's is closed now, as it expects.
        const int copy = fcntl(processDescriptor, F_DUPFD_CLOEXEC, 3);
        if (copy >= 0)
            reapWhenItExits(0, copy);
    }
    ::close(processDescriptor);
}

} // namespace ProcessReaper
} // namespace TavloNative

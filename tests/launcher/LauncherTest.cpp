// Starts real processes through /bin/sh and checks what they saw.
#include "launcher/CommandLine.h"
#include "launcher/CreateProcessFlags.h"
#include "launcher/NativeWrapper.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <cerrno>
#include <chrono>
#include <csignal>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#endif

using namespace TavloNative;

namespace {

struct SplitCase
{
    std::string line;
    std::vector<std::string> words;
};

class Split : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P(Split, AsWindowsDoes)
{
    EXPECT_EQ(CommandLine::split(GetParam().line), GetParam().words);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Split,
    ::testing::Values(
        SplitCase{"", {}},
        SplitCase{"   ", {}},
        SplitCase{"prog a  b\tc", {"prog", "a", "b", "c"}},
        SplitCase{"\"C:\\Program Files\\x.exe\" arg", {"C:\\Program Files\\x.exe", "arg"}},
        SplitCase{"p\\\\x\\ \"a b\" c", {"p\\\\x\\", "a b", "c"}}, // no escapes in the program
        SplitCase{"p \"a\\\"b\"", {"p", "a\"b"}},
        SplitCase{"p a\\\\\"b c\"", {"p", "a\\b c"}},     // 2n backslashes: n, quote groups
        SplitCase{"p a\\\\\\\"b", {"p", "a\\\"b"}},       // 2n+1: n and a literal quote
        SplitCase{"p a\\\\b", {"p", "a\\\\b"}},           // not before a quote: literal
        SplitCase{"p \"\" x", {"p", "", "x"}},
        SplitCase{"p \"a\"\"b\"", {"p", "a\"b"}},
        SplitCase{"p ab\"c d\"e", {"p", "abc de"}}));

#ifndef _WIN32

class Pipe
{
public:
    Pipe()
    {
        if (::pipe2(fds_, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
    }
    ~Pipe()
    {
        closeRead();
        closeWrite();
    }
    int read() const { return fds_[0]; }
    int write() const { return fds_[1]; }
    void closeRead() { closeOne(0); }
    void closeWrite() { closeOne(1); }
    std::string readAll()
    {
        std::string out;
        char buf[256];
        ssize_t n;
        while ((n = ::read(fds_[0], buf, sizeof buf)) > 0)
            out.append(buf, n);
        return out;
    }

private:
    void closeOne(int i)
    {
        if (fds_[i] >= 0)
            ::close(fds_[i]);
        fds_[i] = -1;
    }
    int fds_[2];
};

// Waits for the process through its descriptor; the exit status.
int waitFor(const ProcessInfo &pi)
{
    siginfo_t info{};
    EXPECT_TRUE(pi.hProcess.HasValue());
    if (waitid(P_PID, pi.dwProcessId, &info, WEXITED) != 0)
        return -1;
    return info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
}

std::shared_ptr<StartupInfo> withStandardHandles(int in, int out, int err)
{
    auto si = std::make_shared<StartupInfo>();
    si->dwFlags = StartupInfo::STARTF_USESTDHANDLES;
    if (in >= 0)
        si->hStdInput = PlatformHandle::FromDescriptor(in);
    if (out >= 0)
        si->hStdOutput = PlatformHandle::FromDescriptor(out);
    if (err >= 0)
        si->hStdError = PlatformHandle::FromDescriptor(err);
    return si;
}

TEST(Launcher, ExitStatusThroughPathLookup)
{
    auto pi = std::make_shared<ProcessInfo>();
    ASSERT_EQ(NativeWrapper::Win32CreateProcess(HostString(), HostString(u"sh -c \"exit 7\""), false, 0,
                                                HostString(), nullptr, pi),
              0u);
    EXPECT_NE(pi->dwProcessId, 0u);
    EXPECT_EQ(pi->dwThreadId, pi->dwProcessId);
    EXPECT_FALSE(pi->hThread.HasValue());
    EXPECT_EQ(waitFor(*pi), 7);
}

TEST(Launcher, ProcessDescriptorAndDispose)
{
    auto pi = std::make_shared<ProcessInfo>();
    ASSERT_EQ(NativeWrapper::Win32CreateProcess(HostString(u"/bin/sh"), HostString(u"sh -c \"exit 0\""),
                                                false, 0, HostString(), nullptr, pi),
              0u);
    ASSERT_TRUE(pi->hProcess.HasValue());
    int fd = pi->hProcess.ToDescriptor();
    EXPECT_GE(fcntl(fd, F_GETFD), 0);
    EXPECT_EQ(waitFor(*pi), 0);
    uint32_t id = pi->dwProcessId;
    pi->Dispose();
    EXPECT_FALSE(pi->hProcess.HasValue());
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
    pi->Dispose(); // the second one closes nothing
    EXPECT_FALSE(pi->hProcess.HasValue());
    EXPECT_EQ(pi->dwProcessId, id);
}

// True once the process is reaped: a zombie still answers kill().
bool reapedWithin(pid_t pid, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (::kill(pid, 0) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return ::kill(pid, 0) == -1 && errno == ESRCH;
}

TEST(Launcher, DisposeReleasesTheProcessAsClosingItsHandlesDoes)
{
    // Still running at Dispose: the descriptor closes at once, the process is
    // reaped when it ends.
    Pipe in;
    auto running = std::make_shared<ProcessInfo>();
    ASSERT_EQ(NativeWrapper::Win32CreateProcess(HostString(), HostString(u"sh -c \"read line\""), false, 0,
                                                HostString(), withStandardHandles(in.read(), -1, -1), running),
              0u);
    const int fd = running->hProcess.ToDescriptor();
    running->Dispose();
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
    const pid_t pid = static_cast<pid_t>(running->dwProcessId);
    EXPECT_EQ(::kill(pid, 0), 0) << "runs on after Dispose";
    in.closeWrite();
    EXPECT_TRUE(reapedWithin(pid, std::chrono::seconds(10)));

    // Ended but not waited for: reaped by Dispose itself.
    auto ended = std::make_shared<ProcessInfo>();
    ASSERT_EQ(NativeWrapper::Win32CreateProcess(HostString(), HostString(u"sh -c \"exit 0\""), false, 0,
                                                HostString(), nullptr, ended),
              0u);
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, ended->dwProcessId, &info, WEXITED | WNOWAIT), 0);
    ended->Dispose();
    EXPECT_EQ(::kill(static_cast<pid_t>(ended->dwProcessId), 0), -1);
}

TEST(Launcher, WithoutARecordTheProcessLeavesNoZombie)
{
    // The caller never learns this process's id, so it could not reap it; the
    // process tells its id through the pipe instead.
    Pipe out;
    ASSERT_EQ(NativeWrapper::Win32CreateProcess(HostString(), HostString(u"sh -c \"echo $$\""), false, 0,
                                                HostString(), withStandardHandles(-1, out.write(), -1), nullptr),
              0u);
    out.closeWrite();
    const pid_t pid = static_cast<pid_t>(std::stoi(out.readAll()));
    EXPECT_TRUE(reapedWithin(pid, std::chrono::seconds(10))) << "process " << pid;
}

TEST(Launcher, AReusedRecordClosesTheHandleItHeld)
{
    auto pi = std::make_shared<ProcessInfo>();
    auto start = [&] {
        return NativeWrapper::Win32CreateProcess(HostString(), HostString(u"sh -c \"exit 0\""), false, 0,
                                                 HostString(), nullptr, pi);
    };
    ASSERT_EQ(start(), 0u);
    EXPECT_EQ(waitFor(*pi), 0);
    int first = pi->hProcess.ToDescriptor();
    ASSERT_EQ(start(), 0u);
    // The new descriptor is opened before the old one is closed.
    EXPECT_NE(pi->hProcess.ToDescriptor(), first);
    EXPECT_EQ(fcntl(first, F_GETFD), -1);
    EXPECT_EQ(waitFor(*pi), 0);
}

TEST(Launcher, StandardHandlesAndWorkingDirectory)
{
    char dir[] = "/tmp/tavlo-launcher-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    char real[PATH_MAX];
    ASSERT_NE(realpath(dir, real), nullptr);
    Pipe in, out, err;
    ASSERT_EQ(::write(in.write(), "hello", 5), 5);
    in.closeWrite();
    auto pi = std::make_shared<ProcessInfo>();
    ASSERT_EQ(NativeWrapper::Win32CreateProcess(
                  HostString(), HostString(u"sh -c \"pwd; cat; echo oops >&2\""), false, 0,
                  HostString::FromUtf8(dir), withStandardHandles(in.read(), out.write(), err.write()), pi),
              0u);
    out.closeWrite();
    err.closeWrite();
    EXPECT_EQ(out.readAll(), std::string(real) + "\nhello");
    EXPECT_EQ(err.readAll(), "oops\n");
    EXPECT_EQ(waitFor(*pi), 0);
    rmdir(dir);
}

TEST(Launcher, SwappedStandardHandles)
{
    // Output to the error pipe and error to the output pipe: neither dup2 may
    // overwrite the other's source.
    Pipe out, err;
    auto pi = std::make_shared<ProcessInfo>();
    ASSERT_EQ(NativeWrapper::Win32CreateProcess(HostString(), HostString(u"sh -c \"echo 1; echo 2 >&2\""),
                                                false, 0, HostString(),
                                                withStandardHandles(-1, err.write(), out.write()), pi),
              0u);
    out.closeWrite();
    err.closeWrite();
    EXPECT_EQ(out.readAll(), "2\n");
    EXPECT_EQ(err.readAll(), "1\n");
    EXPECT_EQ(waitFor(*pi), 0);
}

TEST(Launcher, OnlyStandardDescriptorsUnlessInherited)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0); // inheritable
    std::string cmd = "sh -c \"(echo x >&" + std::to_string(fds[1]) + ") 2>/dev/null\"";
    for (bool inherit : {false, true}) {
        auto pi = std::make_shared<ProcessInfo>();
        ASSERT_EQ(NativeWrapper::Win32CreateProcess(HostString(), HostString::FromUtf8(cmd), inherit, 0,
                                                    HostString(), nullptr, pi),
                  0u);
        int status = waitFor(*pi);
        if (inherit)
            EXPECT_EQ(status, 0);
        else
            EXPECT_NE(status, 0);
    }
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(Launcher, AProgramThatCannotBeStarted)
{
    auto pi = std::make_shared<ProcessInfo>();
    pi->dwProcessId = 1234;
    EXPECT_EQ(NativeWrapper::Win32CreateProcess(HostString(u"/nonexistent/program"), HostString(), false, 0,
                                                HostString(), nullptr, pi),
              static_cast<uint32_t>(ENOENT));
    EXPECT_EQ(pi->dwProcessId, 1234u);
    EXPECT_FALSE(pi->hProcess.HasValue());
    EXPECT_EQ(NativeWrapper::Win32CreateProcess(HostString(), HostString(u"tavlo-no-such-program x"), false,
                                                0, HostString(), nullptr, pi),
              static_cast<uint32_t>(ENOENT));
    // A working directory that does not exist.
    EXPECT_EQ(NativeWrapper::Win32CreateProcess(HostString(), HostString(u"sh -c true"), false, 0,
                                                HostString(u"/nonexistent/dir"), nullptr, pi),
              static_cast<uint32_t>(ENOENT));
    EXPECT_EQ(pi->dwProcessId, 1234u);
    EXPECT_EQ(NativeWrapper::Win32CreateProcess(HostString(), HostString(), false, 0, HostString(), nullptr, pi),
              static_cast<uint32_t>(EINVAL));
}

TEST(Launcher, NewProcessGroup)
{
    for (bool newGroup : {false, true}) {
        Pipe out;
        auto pi = std::make_shared<ProcessInfo>();
        uint32_t flags = newGroup ? static_cast<uint32_t>(CreateProcessFlags::CP_CREATE_NEW_PROCESS_GROUP) : 0;
        // Field 5 of /proc/PID/stat is the process group.
        ASSERT_EQ(NativeWrapper::Win32CreateProcess(HostString(), HostString(u"sh -c \"cut -d' ' -f5 /proc/$$/stat\""),
                                                    false, flags, HostString(),
                                                    withStandardHandles(-1, out.write(), -1), pi),
                  0u);
        out.closeWrite();
        std::string group = out.readAll();
        EXPECT_EQ(waitFor(*pi), 0);
        if (newGroup)
            EXPECT_EQ(group, std::to_string(pi->dwProcessId) + "\n");
        else
            EXPECT_EQ(group, std::to_string(getpgid(0)) + "\n");
    }
}

TEST(Launcher, DetachedProcessLeadsANewSession)
{
    Pipe out;
    auto pi = std::make_shared<ProcessInfo>();
    // Field 6 of /proc/PID/stat is the session.
    ASSERT_EQ(NativeWrapper::Win32CreateProcess(HostString(), HostString(u"sh -c \"cut -d' ' -f6 /proc/$$/stat\""),
                                                false, static_cast<uint32_t>(CreateProcessFlags::CP_DETACHED_PROCESS),
                                                HostString(), withStandardHandles(-1, out.write(), -1), pi),
              0u);
    out.closeWrite();
    EXPECT_EQ(out.readAll(), std::to_string(pi->dwProcessId) + "\n");
    EXPECT_EQ(waitFor(*pi), 0);
}

TEST(Launcher, RelativeProgramFromTheCallersDirectory)
{
    // "./sh" is looked up where the caller is (/bin), not in the new working
    // directory (/), as on Windows.
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir("/bin"), 0);
    auto pi = std::make_shared<ProcessInfo>();
    uint32_t r = NativeWrapper::Win32CreateProcess(HostString(), HostString(u"./sh -c \"exit 4\""), false, 0,
                                                   HostString(u"/"), nullptr, pi);
    ASSERT_EQ(chdir(cwd), 0);
    ASSERT_EQ(r, 0u);
    EXPECT_EQ(waitFor(*pi), 4);
}

#endif

} // namespace

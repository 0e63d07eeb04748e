// NativeWrapper.Win32CreateProcess on Linux: exit codes through waitpid,
// start-up data, redirection, failures, and the handles ProcessInfo owns.
using System;
using System.Runtime.InteropServices;
using System.Threading;
using TavloNative;
using Xunit;

namespace TavloNative.Tests
{
    public class LauncherTests
    {
        private const string LibC = "libc.so.6";

        [DllImport(LibC, SetLastError = true)]
        private static extern int waitpid(int pid, out int status, int options);
        [DllImport(LibC, SetLastError = true)]
        private static extern int pipe(int[] fds);
        [DllImport(LibC, SetLastError = true)]
        private static extern IntPtr read(int fd, byte[] buffer, IntPtr count);
        [DllImport(LibC)]
        private static extern int close(int fd);
        [DllImport(LibC, SetLastError = true)]
        private static extern int fcntl(int fd, int command, int argument);
        [DllImport(LibC, SetLastError = true)]
        private static extern int kill(int pid, int signal);

        private const int F_GETFD = 1;
        private const int EINTR = 4;

        // The exit code of a child of this process, through its id.
        private static int ExitCodeOf(uint pid)
        {
            int status;
            int r;
            do
                r = waitpid((int)pid, out status, 0);
            while (r < 0 && Marshal.GetLastWin32Error() == EINTR);
            Assert.True(r == (int)pid, "waitpid answered " + r + ", errno " + Marshal.GetLastWin32Error());
            Assert.True((status & 0x7f) == 0, "exited normally");
            return (status >> 8) & 0xff;
        }

        private static uint Start(string commandLine, ref ProcessInfo? pi)
        {
            StartupInfo? si = null;
            return NativeWrapper.Win32CreateProcess(null, commandLine, false, 0, null, ref si, ref pi);
        }

        // Closing a process's handle releases it, as on Windows: once it has
        // ended it is reaped, so it no longer answers kill() as a zombie would.
        private static void AssertReleased(uint pid)
        {
            DateTime deadline = DateTime.UtcNow.AddSeconds(10);
            while (kill((int)pid, 0) == 0 && DateTime.UtcNow < deadline)
                Thread.Sleep(5);
            Assert.Equal(-1, kill((int)pid, 0));
        }

        [Fact]
        public void TheLauncherStartsAShellThatExits3()
        {
            ProcessInfo? pi = new ProcessInfo();
            Assert.Equal(0u, Start("/bin/sh -c \"exit 3\"", ref pi));
            Assert.NotEqual(0u, pi!.dwProcessId);
            Assert.NotEqual(IntPtr.Zero, pi.hProcess);
            Assert.Equal(3, ExitCodeOf(pi.dwProcessId));
            pi.Dispose();
            Assert.Equal(IntPtr.Zero, pi.hProcess);
            pi.Dispose();
            Assert.NotEqual(0u, pi.dwProcessId);
        }

        [Fact]
        public void TheLauncherWithStartupDataAndNoProcessRecord()
        {
            StartupInfo? si = new StartupInfo { lpTitle = "title", dwFlags = 0 };
            ProcessInfo? none = null;
            // No record: nothing is handed back, so nothing to wait for, but
            // the call must still succeed and leak nothing.
            uint r = NativeWrapper.Win32CreateProcess("/bin/sh", "sh -c \"exit 0\"", false,
                                                      (uint)CreateProcessFlags.CP_NORMAL_PRIORITY_CLASS, "/", ref si,
                                                      ref none);
            Assert.Equal(0u, r);
            Assert.Null(none);
        }

        [Fact]
        public void TheLauncherPassesStandardOutputAndTheWorkingDirectory()
        {
            int[] fds = new int[2];
            Assert.Equal(0, pipe(fds));
            StartupInfo? si = new StartupInfo
            {
                dwFlags = 0x100, // STARTF_USESTDHANDLES
                hStdOutput = new IntPtr(fds[1]),
            };
            ProcessInfo? pi = new ProcessInfo();
            uint r;
            try
            {
                r = NativeWrapper.Win32CreateProcess(null, "sh -c pwd", false, 0, "/tmp", ref si, ref pi);
            }
            finally
            {
                close(fds[1]);
            }
            byte[] buffer = new byte[64];
            string output = "";
            if (r == 0)
            {
                int total = 0;
                long n;
                while (total < buffer.Length &&
                       (n = (long)read(fds[0], buffer, new IntPtr(buffer.Length - total))) > 0)
                {
                    output += System.Text.Encoding.ASCII.GetString(buffer, 0, (int)n);
                    total += (int)n;
                }
            }
            close(fds[0]);
            Assert.Equal(0u, r);
            Assert.Equal("/tmp\n", output);
            Assert.Equal(0, ExitCodeOf(pi!.dwProcessId));
            pi.Dispose();
        }

        [Fact]
        public void TheLauncherReportsAProgramThatCannotStart()
        {
            StartupInfo? si = null;
            ProcessInfo? pi = new ProcessInfo { dwProcessId = 12345 };
            uint r = NativeWrapper.Win32CreateProcess("/nonexistent/program", null, false, 0, null, ref si, ref pi);
            Assert.NotEqual(0u, r);
            Assert.Equal(12345u, pi!.dwProcessId);
            Assert.Equal(IntPtr.Zero, pi.hProcess);
        }

        // Starts a shell and drops its record; answers the handle and the id.
        // With disposedFirst the record has served and been disposed before.
        private static void StartAndForget(bool disposedFirst, out int handle, out uint pid)
        {
            ProcessInfo? pi = new ProcessInfo();
            if (disposedFirst)
            {
                Assert.Equal(0u, Start("/bin/sh -c \"exit 0\"", ref pi));
                Assert.Equal(0, ExitCodeOf(pi!.dwProcessId));
                pi.Dispose();
            }
            Assert.Equal(0u, Start("/bin/sh -c \"exit 0\"", ref pi));
            handle = pi!.hProcess.ToInt32();
            pid = pi.dwProcessId;
        }

        [Theory]
        [InlineData(false)]
        [InlineData(true)]
        public void AProcessRecordLeftToTheCollectorClosesItsHandle(bool disposedFirst)
        {
            int handle = 0;
            uint pid = 0;
            // On a thread of its own, so that no stack of ours still points at
            // the record when the collector looks (Mono scans stacks
            // conservatively).
            Exception? failure = null;
            Thread starter = new Thread(() =>
            {
                try
                {
                    StartAndForget(disposedFirst, out handle, out pid);
                }
                catch (Exception e)
                {
                    failure = e;
                }
            });
            starter.Start();
            starter.Join();
            if (failure != null)
                throw failure;
            Assert.True(handle != 0 && fcntl(handle, F_GETFD, 0) != -1, "open until the record is collected");
            GC.Collect();
            GC.WaitForPendingFinalizers();
            Assert.Equal(-1, fcntl(handle, F_GETFD, 0));
            AssertReleased(pid);
        }

        [Fact]
        public void AProcessRecordUsedAgainClosesTheHandleItHeld()
        {
            ProcessInfo? pi = new ProcessInfo();
            Assert.Equal(0u, Start("/bin/sh -c \"exit 0\"", ref pi));
            int first = pi!.hProcess.ToInt32();
            uint firstPid = pi.dwProcessId;
            Assert.Equal(0u, Start("/bin/sh -c \"exit 4\"", ref pi));
            Assert.True(pi!.hProcess != IntPtr.Zero && pi.hProcess.ToInt32() != first, "a handle of its own");
            // The first handle closed, not lost, and its process released.
            Assert.Equal(-1, fcntl(first, F_GETFD, 0));
            AssertReleased(firstPid);
            Assert.Equal(4, ExitCodeOf(pi.dwProcessId));
            pi.Dispose();
            Assert.Equal(IntPtr.Zero, pi.hProcess);
        }
    }
}

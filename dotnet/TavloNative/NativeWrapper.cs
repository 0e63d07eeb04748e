using System;
using System.Threading;

namespace TavloNative
{
    /// <summary>
    /// Window and handle start-up data for NativeWrapper.Win32CreateProcess,
    /// with the platform's member names (STARTUPINFOW). The handles belong to
    /// the caller and are only copied; IntPtr.Zero means none. Away from
    /// Windows they are file descriptors, used with STARTF_USESTDHANDLES
    /// (0x100) in dwFlags.
    /// </summary>
    public class StartupInfo
    {
        /// <summary>The desktop name; null: none.</summary>
        public string? lpDesktop;
        /// <summary>The console window's title; null: none.</summary>
        public string? lpTitle;
        /// <summary>Window position, x.</summary>
        public uint dwX;
        /// <summary>Window position, y.</summary>
        public uint dwY;
        /// <summary>Window width.</summary>
        public uint dwXSize;
        /// <summary>Window height.</summary>
        public uint dwYSize;
        /// <summary>Console width in characters.</summary>
        public uint dwXCountChars;
        /// <summary>Console height in characters.</summary>
        public uint dwYCountChars;
        /// <summary>Console colours.</summary>
        public uint dwFillAttribute;
        /// <summary>Which members count (STARTF_* flags).</summary>
        public uint dwFlags;
        /// <summary>How the window is shown.</summary>
        public ushort wShowWindow;
        /// <summary>Standard input; IntPtr.Zero: none.</summary>
        public IntPtr hStdInput;
        /// <summary>Standard output; IntPtr.Zero: none.</summary>
        public IntPtr hStdOutput;
        /// <summary>Standard error; IntPtr.Zero: none.</summary>
        public IntPtr hStdError;
    }

    /// <summary>
    /// The handles and ids of a started process. Owns the two handles:
    /// Dispose closes them, and so does the finalizer when Dispose was not
    /// called. A record passed again to a successful Win32CreateProcess closes
    /// the handles it held before it takes the new ones. Away from Windows
    /// hProcess is a process descriptor (pidfd), hThread is IntPtr.Zero and
    /// both ids are the process id.
    /// </summary>
    public class ProcessInfo : IDisposable
    {
        /// <summary>The process handle (a process descriptor away from Windows).</summary>
        public IntPtr hProcess;
        /// <summary>The main thread's handle; IntPtr.Zero away from Windows.</summary>
        public IntPtr hThread;
        /// <summary>The process id.</summary>
        public uint dwProcessId;
        /// <summary>The main thread's id (the process id away from Windows).</summary>
        public uint dwThreadId;

        // Dispose took the record off the finalizer's list.
        private bool finalizerSuppressed;

        /// <summary>Closes the handles Dispose did not close.</summary>
        ~ProcessInfo()
        {
            CloseHandles();
        }

        /// <summary>Closes both handles (once; the ids stay).</summary>
        public void Dispose()
        {
            CloseHandles();
            GC.SuppressFinalize(this);
            finalizerSuppressed = true;
        }

        // The handles and ids of a new process: the old handles are closed,
        // not lost, and a disposed record is finalized again, so that the new
        // handles are closed even when Dispose is not called a second time.
        internal void Take(IntPtr process, IntPtr thread, uint processId, uint threadId)
        {
            CloseHandles();
            hProcess = process;
            hThread = thread;
            dwProcessId = processId;
            dwThreadId = threadId;
            if (finalizerSuppressed)
            {
                finalizerSuppressed = false;
                GC.ReRegisterForFinalize(this);
            }
        }

        // Closes hProcess, then hThread, when present, and makes them
        // IntPtr.Zero; the ids stay. Closing twice closes nothing.
        private void CloseHandles()
        {
            Close(ref hProcess);
            Close(ref hThread);
        }

        // Taken out of the member first, so that a handle is closed once
        // even when two threads dispose the record at the same time (a
        // descriptor closed twice could be another file's by then).
        private static void Close(ref IntPtr handle)
        {
            IntPtr value = Interlocked.Exchange(ref handle, IntPtr.Zero);
            if (value != IntPtr.Zero)
                NativeMethods.tavlo_close_handle(value);
        }
    }

    /// <summary>
    /// Starts processes for the host.
    /// </summary>
    public class NativeWrapper
    {
        /// <summary>Every member is static; an instance has no state.</summary>
        public NativeWrapper()
        {
        }

        /// <summary>
        /// Starts applicationName (or, when it is null, the program the command
        /// line names) with the command line, creation flags (passed on
        /// unchanged, see CreateProcessFlags), working directory and start-up
        /// data given; null strings and records are passed as absent. Answers
        /// 0, or the platform's error code of the failure (GetLastError() on
        /// Windows, errno elsewhere), in which case processInfo is untouched.
        /// On success a processInfo that is not null receives the handles and
        /// ids; the library never blocks on the process. Disposing the record
        /// releases the process, as closing its handles does on Windows: read
        /// its exit code first.
        /// </summary>
        public static unsafe uint Win32CreateProcess(string? applicationName, string? commandLine, bool inheritHandles,
                                                     uint creationFlags, string? currentDirectory,
                                                     ref StartupInfo? startupInfo, ref ProcessInfo? processInfo)
        {
            StartupInfo? s = startupInfo;
            NativeMethods.StartupInfoNative si = new NativeMethods.StartupInfoNative();
            NativeMethods.ProcessInfoNative pi = new NativeMethods.ProcessInfoNative();
            IntPtr error;
            uint result;
            string? desktop = s?.lpDesktop;
            string? title = s?.lpTitle;
            fixed (char* application = applicationName)
            fixed (char* command = commandLine)
            fixed (char* directory = currentDirectory)
            fixed (char* desktopUnits = desktop)
            fixed (char* titleUnits = title)
            {
                if (s != null)
                    si = NativeMethods.StartupInfoNative.From(s, desktop, desktopUnits, title, titleUnits);
                error = NativeMethods.tavlo_create_process(
                    application, NativeMethods.LengthOf(applicationName), command, NativeMethods.LengthOf(commandLine),
                    inheritHandles ? 1 : 0, creationFlags, directory, NativeMethods.LengthOf(currentDirectory),
                    s != null ? &si : null, processInfo != null ? &pi : null, out result);
            }
            NativeMethods.Check(error);
            if (result == 0 && processInfo != null)
                processInfo.Take(pi.ProcessHandle, pi.ThreadHandle, pi.dwProcessId, pi.dwThreadId);
            return result;
        }
    }
}

#include "ProgressBar.h"

#include <algorithm>
#include <cstdio>

#ifdef _WIN32
#include "misc/windows/Win32Api.h"
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

int terminalColumns()
{
#ifdef _WIN32
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info))
        return info.srWindow.Right - info.srWindow.Left + 1;
    return 0;
#else
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0)
        return size.ws_col;
    return 0;
#endif
}

std::string progressBar(double percent, int columns)
{
    constexpr int MaxBar = 40;
    // "[" "] " and "100 %" around the bar, and the spare column.
    constexpr int Around = 2 + 1 + 5 + 1;
    if (columns <= 0)
        columns = 80;
    char number[16];
    std::snprintf(number, sizeof number, "%3.0f %%", percent);
    const int bar = std::min(MaxBar, columns - Around);
    if (bar < 5)
        return std::string("\r") + number;
    const int filled = std::clamp(static_cast<int>(percent * bar / 100), 0, bar);
    return "\r[" + std::string(filled, '#') + std::string(bar - filled, '.') + "] " + number;
}

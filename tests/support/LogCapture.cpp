/*
 * Swaps the buffer behind std::cerr for its own and restores the earlier one on destruction, so
 * nested captures must end in reverse order. Log::mutex guards the swaps and each access to the
 * text.
 */
#include "LogCapture.h"

#include "misc/Log.h"

#include <iostream>
#include <mutex>

LogCapture::LogCapture()
{
    Log::resetLevels();
    std::lock_guard<std::mutex> lock(Log::mutex);
    _previous = std::cerr.rdbuf(&_captured);
}

LogCapture::~LogCapture()
{
    {
        std::lock_guard<std::mutex> lock(Log::mutex);
        std::cerr.rdbuf(_previous);
    }
    Log::resetLevels();
}

std::string LogCapture::text() const
{
    std::lock_guard<std::mutex> lock(Log::mutex);
    return _captured.str();
}

std::vector<std::string> LogCapture::lines() const
{
    const std::string all = text();
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\n', start);
        if (end == std::string::npos)
            end = all.size();
        result.push_back(all.substr(start, end - start));
        // Steps past the newline: "a\n\nb" gives "a", "" and "b", while a final newline adds no
        // empty line.
        start = end + 1;
    }
    return result;
}

void LogCapture::clear()
{
    std::lock_guard<std::mutex> lock(Log::mutex);
    _captured.str(std::string());
}

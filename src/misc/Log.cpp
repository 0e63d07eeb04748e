/*
 * Decides which log messages are wanted and writes them to std::cerr in prefixed chunks. Each
 * level has a default switch and per-category overrides, set from a comma-separated setting by
 * init(). open() gives a log its stream and prefix; text then collects in a LogBuf until a flush
 * sends it out as one chunk. Log::mutex is shared by all logs and keeps their chunks from mixing.
 */
#include "misc/Log.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string_view>

// These starting values are repeated in resetLevels(); change both together.
Log::Level Log::DebugLevel("debug", false);
Log::Level Log::InfoLevel("info", false);
Log::Level Log::WarningLevel("warning", false);
Log::Level Log::ErrorLevel("error", true);
std::mutex Log::mutex;

Log::Level::Level(const char *name, bool enabled)
    : _enabled(enabled), _name(name)
{
}

// An override for the category decides, whether on or off; without one the level's default
// applies.
bool Log::Level::lookUp(const char *category) const
{
    auto it = _categories.find(category);
    return it == _categories.end() ? _enabled : it->second;
}

void Log::Level::setEnabled(bool enabled)
{
    // Overrides stay in place: after "debug:usb,-debug" the usb category is still on.
    _enabled = enabled;
}

void Log::Level::setEnabled(const char *category, bool enabled)
{
    _categories[category ? category : ""] = enabled;
}

void Log::Level::reset(bool enabled)
{
    _enabled = enabled;
    _categories.clear();
}

std::string Log::Level::prefix(const char *category) const
{
    if (!category || !*category)
        return _name;
    return _name + ":" + category;
}

Log::LogBuf::LogBuf(std::string prefix)
    : _prefix(std::move(prefix))
{
}

// Unflushed text is dropped, never written.
Log::LogBuf::~LogBuf() = default;

int Log::LogBuf::sync()
{
    // Build the whole chunk first so the lock covers a single write.
    const char *begin = pbase();
    std::string chunk;
    chunk.reserve(_prefix.size() + 3 + static_cast<std::size_t>(pptr() - begin));
    chunk += '[';
    chunk += _prefix;
    chunk += "] ";
    chunk.append(begin, static_cast<std::size_t>(pptr() - begin));
    {
        std::lock_guard<std::mutex> lock(Log::mutex);
        std::cerr.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        std::cerr.flush();
    }
    // Start the next chunk with fresh storage.
    std::stringbuf fresh;
    // Without this swap the next flush would write the same text again.
    swap(fresh);
    return 0;
}

void Log::open(Level &level, const char *category)
{
    // Any earlier stream is destroyed here, together with its unflushed text.
    _stream = std::make_unique<Stream>(level.prefix(category));
}

void Log::printf(const char *format, ...)
{
    if (fail() || !format)
        return;

    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf uses up args, so the second pass needs its own copy.
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length < 0) {
        // Nothing was formatted: drop the message.
        va_end(again);
        return;
    }
    // The extra byte takes the terminating zero, which the resize below removes again.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    const int written = std::vsnprintf(&text[0], text.size(), format, again);
    va_end(again);
    if (written < 0)
        return;
    text.resize(std::min(static_cast<std::size_t>(written), static_cast<std::size_t>(length)));

    // Every complete line is its own chunk; a tail without newline stays
    // buffered for the next flush.
    std::size_t start = 0;
    // "a\nb" sends "a" out at once and keeps "b". Text left over from an earlier call goes out in
    // front of the first line.
    while (start < text.size()) {
        const std::size_t newline = text.find('\n', start);
        if (newline == std::string::npos) {
            _stream->out.write(text.data() + start,
                               static_cast<std::streamsize>(text.size() - start));
            break;
        }
        _stream->out.write(text.data() + start, static_cast<std::streamsize>(newline - start));
        _stream->out << std::endl;
        start = newline + 1;
    }
}

// Adds a space and two digits to the buffer, 0x3f as " 3f", without flushing.
void Log::writeByte(uint8_t byte)
{
    static const char digits[] = "0123456789abcdef";
    const char group[3] = {' ', digits[byte >> 4], digits[byte & 0x0f]};
    _stream->out.write(group, sizeof group);
}

namespace
{

// Applies one item of the form [-]level[:category]: "-debug:usb" turns debug off for usb alone.
// Only the first colon splits, so a category may contain more.
void applyItem(std::string_view item)
{
    static const std::map<std::string, Log::Level *, std::less<>> levels = {
        {"debug", &Log::DebugLevel},
        {"info", &Log::InfoLevel},
        {"warning", &Log::WarningLevel},
        {"error", &Log::ErrorLevel},
    };

    bool on = true;
    if (!item.empty() && item.front() == '-') {
        on = false;
        item.remove_prefix(1);
    }
    const std::size_t colon = item.find(':');
    const std::string_view name = item.substr(0, colon);
    auto it = levels.find(name);
    if (it == levels.end()) {
        // Reported straight to std::cerr, so it shows whatever the levels say. The remaining items
        // still apply.
        std::lock_guard<std::mutex> lock(Log::mutex);
        std::cerr << "Invalid log category tag: " << name << std::endl;
        return;
    }
    if (colon == std::string_view::npos)
        it->second->setEnabled(on);
    else
        it->second->setEnabled(std::string(item.substr(colon + 1)).c_str(), on);
}

} // namespace

void Log::init(const char *setting)
{
    // An argument takes precedence over the environment. With neither, the levels stay untouched.
    if (!setting) {
        setting = std::getenv("HIDPP_LOG");
        if (!setting)
            return;
    }
    // Done before the items are read, so that "-warning" can still turn it off. Even an empty
    // setting enables warnings.
    WarningLevel.setEnabled(true);

    // Items between commas; a trailing comma adds no empty item.
    std::string_view rest(setting);
    // Items apply from left to right, so a later one wins. An empty item between two commas is
    // reported as invalid.
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        applyItem(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
}

// Restores the starting defaults and clears the category overrides, which init() does not do by
// itself.
void Log::resetLevels()
{
    DebugLevel.reset(false);
    InfoLevel.reset(false);
    WarningLevel.reset(false);
    ErrorLevel.reset(true);
}

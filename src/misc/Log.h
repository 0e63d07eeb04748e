#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>

// Category-filtered diagnostics on the standard error stream. A Log is one
// message stream of one level and optional category; when that level and
// category are off it is a dead stream that formats nothing.
//
//   Log::debug("call") << "text" << std::endl;   // "[debug:call] text"
//
// Log::init() applies a setting such as "debug:call,-error" (from
// HIDPP_LOG when given null); the library itself never calls it.
class Log : public std::ostream
{
public:
    class Level
    {
    public:
        Level(const char *name, bool enabled);

        bool isEnabled(const char *category) const;
        void setEnabled(bool enabled);
        void setEnabled(const char *category, bool enabled);
        // Sets the default and drops every category override.
        void reset(bool enabled);
        std::string prefix(const char *category) const;
        const std::string &name() const { return _name; }

    private:
        bool _enabled;
        std::map<std::string, bool, std::less<>> _categories;
        std::string _name;
    };

    class LogBuf : public std::stringbuf
    {
    public:
        explicit LogBuf(std::string prefix = std::string());
        LogBuf(LogBuf &&other) = default;
        ~LogBuf() override;

        const std::string &prefix() const { return _prefix; }
        void setPrefix(std::string prefix) { _prefix = std::move(prefix); }

    protected:
        int sync() override;

    private:
        std::string _prefix;
    };

    Log(Level &level, const char *category);
    Log(Log &&other);
    Log(const Log &) = delete;
    Log &operator=(const Log &) = delete;
    ~Log() override;

    void printf(const char *format, ...)
#if defined(__MINGW32__)
        // C99 directives (hh, z) are checked as C99, not as msvcrt knows them.
        __attribute__((format(gnu_printf, 2, 3)))
#elif defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;

    template <typename InputIterator>
    void printBytes(const std::string &label, InputIterator first, InputIterator last)
    {
        if (fail())
            return;
        setf(std::ios_base::hex, std::ios_base::basefield);
        *this << label;
        for (InputIterator it = first; it != last; ++it)
            writeByte(static_cast<uint8_t>(*it));
        *this << std::endl;
    }

    static Log debug(const char *category = nullptr) { return Log(DebugLevel, category); }
    static Log info(const char *category = nullptr) { return Log(InfoLevel, category); }
    static Log warning(const char *category = nullptr) { return Log(WarningLevel, category); }
    static Log error(const char *category = nullptr) { return Log(ErrorLevel, category); }

    static void init(const char *spec = nullptr);
    // Back to the built-in defaults: only "error" on, no category overrides.
    static void resetLevels();

    static Level DebugLevel;
    static Level InfoLevel;
    static Level WarningLevel;
    static Level ErrorLevel;
    static std::mutex mutex;

private:
    void writeByte(uint8_t byte);

    LogBuf _buf;
};

#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

// Category-filtered diagnostics on the standard error stream. A Log is one
// message of one level and optional category. Whether it is live is decided
// when it is made; a dead one is a light handle that builds no stream and
// formats nothing, so a switched-off statement costs one level test.
//
//   Log::debug("call") << "text" << std::endl;   // "[debug:call] text"
//
// Log::init() applies a setting such as "debug:call,-error" (from
// HIDPP_LOG when given null); the library itself never calls it.
class Log
{
public:
    class Level
    {
    public:
        Level(const char *name, bool enabled);

        bool isEnabled(const char *category) const
        {
            // The common case (no category, or no overrides) stays inline:
            // every dead message pays for this test.
            if (!category || !*category || _categories.empty())
                return _enabled;
            return lookUp(category);
        }
        void setEnabled(bool enabled);
        void setEnabled(const char *category, bool enabled);
        // Sets the default and drops every category override.
        void reset(bool enabled);
        std::string prefix(const char *category) const;
        const std::string &name() const { return _name; }

    private:
        bool lookUp(const char *category) const;

        bool _enabled;
        std::map<std::string, bool, std::less<>> _categories;
        std::string _name;
    };

    class LogBuf : public std::stringbuf
    {
    public:
        explicit LogBuf(std::string prefix = std::string());
        ~LogBuf() override;

        const std::string &prefix() const { return _prefix; }

    protected:
        int sync() override;

    private:
        std::string _prefix;
    };

    Log(Level &level, const char *category)
    {
        if (level.isEnabled(category))
            open(level, category);
    }
    // The buffered text and the prefix move with it; the moved-from Log is dead.
    Log(Log &&other) noexcept = default;
    Log &operator=(Log &&) = delete;
    Log(const Log &) = delete;
    Log &operator=(const Log &) = delete;
    ~Log() = default;

    // A dead Log has no buffer and tests as failed, as a stream without one.
    bool fail() const { return !_stream || _stream->out.fail(); }
    bool good() const { return _stream && _stream->out.good(); }
    std::streambuf *rdbuf() const { return _stream ? _stream->out.rdbuf() : nullptr; }
    // The stream of a live message, for code that writes to any std::ostream;
    // null when the message is dead.
    std::ostream *stream() { return _stream ? &_stream->out : nullptr; }

    template <typename T>
    Log &operator<<(const T &value)
    {
        if (_stream)
            _stream->out << value;
        return *this;
    }
    // std::endl, std::flush and the other manipulators.
    Log &operator<<(std::ostream &(*manipulator)(std::ostream &))
    {
        if (_stream)
            manipulator(_stream->out);
        return *this;
    }
    Log &operator<<(std::ios_base &(*manipulator)(std::ios_base &))
    {
        if (_stream)
            manipulator(_stream->out);
        return *this;
    }

    void printf(const char *format, ...)
#if defined(__MINGW32__)
        // C99 directives (hh, z) are checked as C99, not as msvcrt knows them.
        __attribute__((format(gnu_printf, 2, 3)))
#elif defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;

    template <typename InputIterator>
    void printBytes(std::string_view label, InputIterator first, InputIterator last)
    {
        if (fail())
            return;
        std::ostream &out = _stream->out;
        out.setf(std::ios_base::hex, std::ios_base::basefield);
        out << label;
        for (InputIterator it = first; it != last; ++it)
            writeByte(static_cast<uint8_t>(*it));
        out << std::endl;
    }

    static Log debug(const char *category = nullptr) { return Log(DebugLevel, category); }
    static Log info(const char *category = nullptr) { return Log(InfoLevel, category); }
    static Log warning(const char *category = nullptr) { return Log(WarningLevel, category); }
    static Log error(const char *category = nullptr) { return Log(ErrorLevel, category); }

    static void init(const char *setting = nullptr);
    // Back to the built-in defaults: only "error" on, no category overrides.
    static void resetLevels();

    static Level DebugLevel;
    static Level InfoLevel;
    static Level WarningLevel;
    static Level ErrorLevel;
    static std::mutex mutex;

private:
    // What a live message writes into; made only when the message is live.
    struct Stream
    {
        explicit Stream(std::string prefix) : buf(std::move(prefix)), out(&buf) {}
        LogBuf buf;
        std::ostream out;
    };

    void open(Level &level, const char *category);
    void writeByte(uint8_t byte);

    std::unique_ptr<Stream> _stream;
};

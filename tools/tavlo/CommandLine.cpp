/*
 * Sorts a command's arguments into flags, option values and positionals. Each query scans the list
 * anew and marks what it took in _used, which finish() checks last. Option queries also mark
 * separate values in _option_part, and only that keeps them out of the positionals: in
 * "--descriptor F PATH", F counts as the first positional until the option has been asked for.
 * From "--" on, nothing is an option.
 */
#include "CommandLine.h"

#include "misc/Excerpt.h"

#include <algorithm>

// The two mark lists take their size from the member _args, not the moved-from parameter, which
// works only while _args is declared before them in the class.
CommandLine::CommandLine(std::string command, std::vector<std::string> args)
    : _command(std::move(command)), _args(std::move(args)), _used(_args.size(), false),
      _option_part(_args.size(), false)
{
    auto end = std::find(_args.begin(), _args.end(), "--");
    _end_of_options = end - _args.begin();
    if (end != _args.end())
        _used[_end_of_options] = true;
}

bool CommandLine::isOption(std::size_t i) const
{
    // "-1" is a (negative, so invalid) number for the command to reject in
    // its own words, not an unknown option; no option starts with a digit.
    if (i >= _end_of_options)
        return false;
    const std::string &arg = _args[i];
    // A lone "-" is too short to be an option and counts as a positional argument.
    return arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9');
}

bool CommandLine::matches(std::size_t i, const std::string &name) const
{
    if (!isOption(i))
        return false;
    const std::string &arg = _args[i];
    // The character after the name must be "=", so "--json" does not match "--jsonx". valueIndex
    // relies on this when it takes a longer argument for the "=" form.
    return arg == name || (arg.compare(0, name.size(), name) == 0 && arg.size() > name.size() &&
                           arg[name.size()] == '=');
}

std::size_t CommandLine::valueIndex(std::size_t i, const std::string &name) const
{
    if (_args[i].size() > name.size())
        return i; // --name=VALUE
    // The value may not be "--" or lie beyond it, nor be another option; "-1" is accepted, as
    // isOption says no to it.
    if (i + 1 >= _end_of_options || isOption(i + 1))
        throw UsageError(_command + ": " + name + " needs a value");
    return i + 1;
}

bool CommandLine::flag(const std::string &name) const
{
    bool found = false;
    for (std::size_t i = 0; i < _end_of_options; ++i) {
        // The scan goes on after a hit so that repeated flags are all marked; an unmarked one
        // would fail in finish().
        if (isOption(i) && _args[i] == name) {
            _used[i] = true;
            found = true;
        }
        else if (matches(i, name)) {
            throw UsageError(_command + ": " + name + " takes no value");
        }
    }
    return found;
}

std::optional<std::string> CommandLine::option(const std::string &name) const
{
    std::vector<std::string> all = options(name);
    if (all.size() > 1)
        throw UsageError(_command + ": " + name + " given more than once");
    if (all.empty())
        return std::nullopt;
    return all.front();
}

std::vector<std::string> CommandLine::options(const std::string &name) const
{
    std::vector<std::string> values;
    for (std::size_t i = 0; i < _end_of_options; ++i) {
        if (!matches(i, name))
            continue;
        std::size_t v = valueIndex(i, name);
        _used[i] = _used[v] = true;
        _option_part[v] = true;
        values.push_back(v == i ? _args[i].substr(name.size() + 1) : _args[v]);
        // Skips the value just taken, so the scan goes on behind it.
        i = v;
    }
    return values;
}

std::vector<std::string> CommandLine::optionValues(const std::string &name) const
{
    std::vector<std::string> values;
    for (std::size_t i = 0; i < _end_of_options; ++i) {
        if (!matches(i, name))
            continue;
        std::size_t v = valueIndex(i, name);
        _used[i] = true;
        if (v == i) {
            values.push_back(_args[i].substr(name.size() + 1));
            continue;
        }
        // Takes all plain arguments that follow, so a positional has to stand before the option or
        // after "--". The "=" form above takes only its own value.
        for (; v < _end_of_options && !isOption(v); ++v) {
            _used[v] = true;
            _option_part[v] = true;
            values.push_back(_args[v]);
        }
        // v is the first argument not taken; the loop's own increment brings i back to it.
        i = v - 1;
    }
    return values;
}

bool CommandLine::isPositional(std::size_t i) const
{
    return i != _end_of_options && !isOption(i) && !_option_part[i];
}

std::vector<std::string> CommandLine::positionals() const
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < _args.size(); ++i) {
        if (!isPositional(i))
            continue;
        _used[i] = true;
        out.push_back(_args[i]);
    }
    return out;
}

std::string CommandLine::positional(std::size_t index, const char *what) const
{
    std::size_t seen = 0;
    for (std::size_t i = 0; i < _args.size(); ++i) {
        if (!isPositional(i))
            continue;
        // Only the returned argument is marked, so surplus positionals are left for finish() to
        // reject.
        if (seen++ == index) {
            _used[i] = true;
            return _args[i];
        }
    }
    throw UsageError(_command + ": missing " + what);
}

void CommandLine::finish() const
{
    for (std::size_t i = 0; i < _args.size(); ++i) {
        if (_used[i])
            continue;
        if (isOption(i))
            throw UsageError(_command + ": unknown option " + Excerpt::of(_args[i]));
        throw UsageError(_command + ": unexpected argument " + Excerpt::of(_args[i]));
    }
}

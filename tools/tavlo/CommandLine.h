#pragma once

#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <vector>

// A wrong command line; main() prints it on one line and exits with 2.
class UsageError : public std::exception
{
public:
    explicit UsageError(std::string message) : _message(std::move(message)) {}
    const char *what() const noexcept override { return _message.c_str(); }

private:
    std::string _message;
};

// The arguments of one command (after the command name). A command asks for
// its options first, then its positional arguments, then calls finish(),
// which rejects whatever it did not ask for:
//
//   bool dump = args.flag("--dump");
//   std::optional<std::string> file = args.option("--descriptor");
//   std::string path = args.positional(0, "PATH");
//   args.finish();
//
// Options are "--name", "--name VALUE" or "--name=VALUE"; "--" ends them.
// An argument of "-" and a digit ("-1") is no option but a positional
// argument or an option's value, which the command then rejects as a number.
// The queries are const for the command's sake but record what was used.
class CommandLine
{
public:
    CommandLine(std::string command, std::vector<std::string> args);

    const std::string &command() const { return _command; }
    const std::vector<std::string> &arguments() const { return _args; }

    // True when the option is given (any number of times).
    bool flag(const std::string &name) const;
    // The value of an option given at most once.
    std::optional<std::string> option(const std::string &name) const;
    // The values of an option that may be repeated, in order.
    std::vector<std::string> options(const std::string &name) const;
    // Every value after each occurrence of the option up to the next option:
    // "--preparsed A B --preparsed C" gives A, B, C.
    std::vector<std::string> optionValues(const std::string &name) const;

    // The positional arguments not taken as option values. Ask for options first.
    std::vector<std::string> positionals() const;
    // Positional argument `index`; UsageError naming `what` when missing.
    std::string positional(std::size_t index, const char *what) const;

    // UsageError for the first argument nobody asked for.
    void finish() const;

private:
    bool isOption(std::size_t i) const;
    // Index of the option's value, or throws when it has none.
    std::size_t valueIndex(std::size_t i, const std::string &name) const;
    bool matches(std::size_t i, const std::string &name) const;
    bool isPositional(std::size_t i) const;

    std::string _command;
    std::vector<std::string> _args;
    std::size_t _end_of_options; // index of "--", or size
    mutable std::vector<bool> _used;        // asked for by the command
    mutable std::vector<bool> _option_part; // the value of an option
};

#pragma once

// The one JSON contract of every command's --json: a single object on
// standard output, on success {"ok": true, ...} and on failure
// {"ok": false, "error": "..."} (the error line goes to standard error as
// well). Ids (device indexes, unit and model ids, product ids, usages,
// report ids) are hexadecimal strings in upper case with a fixed number of
// digits and no prefix ("FF", "C542"); counts, levels, sizes and voltages
// are numbers. docs/json.md describes each command's object.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// `value` as `digits` upper-case hexadecimal digits: hexId(0xff, 2) is "FF".
std::string hexId(uint64_t value, int digits);

// Prints {"ok": true} merged with `fields` (an object); or, when the
// success check gives a reason, the failure object with that reason.
void printJsonSuccess(nlohmann::json fields);
// Asked before each success object: a failure that the command itself did
// not see (main: a replay that met a request it had no answer for), so that
// the object and the exit status agree. Empty: success.
void setJsonSuccessCheck(std::function<std::string()> check);
// Prints {"ok": false, "error": message} merged with `fields` (an object).
void printJsonFailure(const std::string &message, nlohmann::json fields = nlohmann::json::object());

// One object on one line: the output of a command that goes on, an object
// per line (list --watch).
void printJsonLine(const nlohmann::json &object);

// Whether the command's arguments ask for --json (before any "--").
bool jsonRequested(const std::vector<std::string> &args);

#include "JsonOutput.h"

#include <cstdio>
#include <iostream>

namespace {

// Text that is no valid UTF-8 (a file name, a device string) is shown with
// U+FFFD in place of its bad bytes rather than ending the output.
void print(const nlohmann::json &object)
{
    std::cout << object.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

} // namespace

std::string hexId(uint64_t value, int digits)
{
    char text[20];
    std::snprintf(text, sizeof text, "%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

namespace {
std::function<std::string()> successCheck;
}

void setJsonSuccessCheck(std::function<std::string()> check)
{
    successCheck = std::move(check);
}

void printJsonSuccess(nlohmann::json fields)
{
    if (successCheck) {
        const std::string failure = successCheck();
        if (!failure.empty()) {
            printJsonFailure(failure, std::move(fields));
            return;
        }
    }
    fields["ok"] = true;
    print(fields);
}

void printJsonFailure(const std::string &message, nlohmann::json fields)
{
    fields["ok"] = false;
    fields["error"] = message;
    print(fields);
}

void printJsonLine(const nlohmann::json &object)
{
    std::cout << object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

bool jsonRequested(const std::vector<std::string> &args)
{
    for (const std::string &arg : args) {
        if (arg == "--")
            break;
        if (arg == "--json")
            return true;
    }
    return false;
}

#pragma once

#include <string>
#include <system_error>

namespace windows {

// Windows error codes with the system's own message texts (UTF-8, without the
// trailing line break; empty when the system has no text for a code).
class error_category : public std::error_category
{
public:
    ~error_category() override;
    const char *name() const noexcept override;
    std::string message(int code) const override;
};

const std::error_category &category();

// The exception every failed Windows call is reported with.
inline std::system_error systemError(unsigned long code, const char *call)
{
    return std::system_error(static_cast<int>(code), category(), call);
}

// The failure of a Configuration Manager call: its own result values are no
// Windows error codes, so they all become ERROR_UNIDENTIFIED_ERROR.
inline std::system_error configManagerError(const char *call)
{
    return systemError(1287, call);
}

} // namespace windows

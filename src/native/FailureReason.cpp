#include "native/FailureReason.h"

#include <utility>

namespace TavloNative {

namespace {

// Per thread: host threads call the operations side by side.
thread_local FailureReason last;

} // namespace

namespace LastFailure {

FailureReason get()
{
    return last;
}

void clear()
{
    last = FailureReason{};
}

void set(FailureReason::Kind kind, std::string text)
{
    last.kind = kind;
    last.text = std::move(text);
}

void setIfNone(FailureReason::Kind kind, std::string text)
{
    if (last.kind == FailureReason::Kind::None)
        set(kind, std::move(text));
}

} // namespace LastFailure

} // namespace TavloNative

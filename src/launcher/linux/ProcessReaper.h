#pragma once

#include <sys/types.h>

namespace TavloNative {

// Reaps the processes the launcher started once nobody holds them any more,
// as closing the last handle of a process releases it on Windows: a process
// started and let go of leaves no zombie behind. Waiting goes through the
// process descriptor, which names that very process even after its id has
// been reused.
namespace ProcessReaper {

// Takes `processDescriptor` (or -1 when the kernel gave none) of a child
// nobody else knows about, and reaps the child when it ends.
void reapWhenItExits(pid_t pid, int processDescriptor);

// Closes a process handle the host lets go of. When it names a child of
// ours that still runs, the child is reaped when it ends; one that has ended
// is reaped now, so its exit status goes with the handle.
void release(int processDescriptor);

} // namespace ProcessReaper
} // namespace TavloNative

#pragma once

// Heap allocations counted by replacing operator new. Include it in exactly
// one file of a benchmark program (each bench/*.cpp is a program of its own).

#include <atomic>
#include <cstdlib>
#include <new>

namespace bench {

// Every operator new counts while `counting` is on, except on a thread while
// its `uncounted` is set (work that is not the library's, such as a virtual
// device's model answering).
inline std::atomic<bool> counting{true};
inline std::atomic<unsigned long> allocations{0};
inline thread_local bool uncounted = false;

} // namespace bench

// The replacements pair malloc with free; GCC, inlining a delete where the
// pointer came from new, takes the pair for a mismatched one.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void *operator new(std::size_t size)
{
    if (bench::counting.load(std::memory_order_relaxed) && !bench::uncounted)
        bench::allocations.fetch_add(1, std::memory_order_relaxed);
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }

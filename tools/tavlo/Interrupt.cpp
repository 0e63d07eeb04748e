/*
 * Takes over SIGINT and SIGTERM for the lifetime of an object and lets a thread wait for either.
 * On POSIX the constructor blocks both and wait() accepts one synchronously, so no handler runs;
 * on Windows, handlers set a flag that wait() polls. The destructor puts the earlier mask or
 * handlers back.
 */
#include "Interrupt.h"

#include <stdexcept>

#ifndef _WIN32

#include <pthread.h>
#include <signal.h>
#include <time.h>

struct Interrupt::Saved
{
    sigset_t signals;
    sigset_t previous;
};

Interrupt::Interrupt() : _saved(new Saved)
{
    sigemptyset(&_saved->signals);
    sigaddset(&_saved->signals, SIGINT);
    sigaddset(&_saved->signals, SIGTERM);
    // The destructor does not run when a constructor throws, so _saved is freed here.
    if (pthread_sigmask(SIG_BLOCK, &_saved->signals, &_saved->previous) != 0) {
        delete _saved;
        throw std::runtime_error("pthread_sigmask failed");
    }
}

Interrupt::~Interrupt()
{
    // A second Ctrl-C still pending is taken here, not delivered once the
    // mask is back.
    const timespec now = {0, 0};
    while (sigtimedwait(&_saved->signals, nullptr, &now) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &_saved->previous, nullptr);
    delete _saved;
}

void Interrupt::wait()
{
    int received = 0;
    sigwait(&_saved->signals, &received);
}

#else

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

namespace {

// The console's Ctrl-C handler runs on a thread of its own.
std::atomic<bool> interrupted{false};

extern "C" void onInterrupt(int) { interrupted = true; }

} // namespace

struct Interrupt::Saved
{
    void (*previousInt)(int);
    void (*previousTerm)(int);
};

Interrupt::Interrupt() : _saved(new Saved)
{
    // The flag is shared by the process: left set by an earlier object, it would end the next
    // wait() at once.
    interrupted = false;
    _saved->previousInt = std::signal(SIGINT, onInterrupt);
    _saved->previousTerm = std::signal(SIGTERM, onInterrupt);
}

Interrupt::~Interrupt()
{
    std::signal(SIGINT, _saved->previousInt);
    std::signal(SIGTERM, _saved->previousTerm);
    delete _saved;
}

void Interrupt::wait()
{
    while (!interrupted)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

#endif

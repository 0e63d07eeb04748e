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
    pthread_t waiter;
};

Interrupt::Interrupt() : _saved(new Saved)
{
    sigemptyset(&_saved->signals);
    sigaddset(&_saved->signals, SIGINT);
    sigaddset(&_saved->signals, SIGTERM);
    sigaddset(&_saved->signals, SIGHUP);
    sigaddset(&_saved->signals, SIGUSR1); // wake()
    _saved->waiter = pthread_self();
    if (pthread_sigmask(SIG_BLOCK, &_saved->signals, &_saved->previous) != 0) {
        delete _saved;
        throw std::runtime_error("pthread_sigmask failed");
    }
}

Interrupt::~Interrupt()
{
    // A second Ctrl-C or a wake() still pending is taken here, not
    // delivered once the mask is back.
    const timespec now = {0, 0};
    while (sigtimedwait(&_saved->signals, nullptr, &now) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &_saved->previous, nullptr);
    delete _saved;
}

bool Interrupt::wait()
{
    int received = 0;
    sigwait(&_saved->signals, &received);
    return received != SIGUSR1;
}

void Interrupt::wake()
{
    // Pending until the waiter takes it, even before it waits.
    pthread_kill(_saved->waiter, SIGUSR1);
}

#else

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

namespace {

// The console's Ctrl-C handler runs on a thread of its own.
std::atomic<bool> interrupted{false};
std::atomic<bool> woken{false};

extern "C" void onInterrupt(int) { interrupted = true; }

} // namespace

struct Interrupt::Saved
{
    void (*previousInt)(int);
    void (*previousTerm)(int);
};

Interrupt::Interrupt() : _saved(new Saved)
{
    interrupted = false;
    woken = false;
    _saved->previousInt = std::signal(SIGINT, onInterrupt);
    _saved->previousTerm = std::signal(SIGTERM, onInterrupt);
}

Interrupt::~Interrupt()
{
    std::signal(SIGINT, _saved->previousInt);
    std::signal(SIGTERM, _saved->previousTerm);
    delete _saved;
}

bool Interrupt::wait()
{
    while (!interrupted && !woken)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return interrupted;
}

void Interrupt::wake()
{
    woken = true;
}

#endif

#pragma once

// Waiting for Ctrl-C (SIGINT), SIGTERM or SIGHUP in a command that runs
// until then. Made before any thread is started, so that every thread
// inherits the blocked signals and only wait() takes them.
//
//   Interrupt interrupt;
//   ... start threads; one of them may call interrupt.wake() ...
//   interrupt.wait();
class Interrupt
{
public:
    Interrupt();
    ~Interrupt();
    Interrupt(const Interrupt &) = delete;
    Interrupt &operator=(const Interrupt &) = delete;

    // Blocks until a signal or a wake(); true for a signal. A wake() made
    // before wait() is not lost.
    bool wait();
    // Ends wait() from any thread: the command ends for a reason of its own
    // (its output failed, its monitor stopped).
    void wake();

private:
    struct Saved;
    Saved *_saved;
};

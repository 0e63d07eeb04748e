#pragma once

// Waiting for Ctrl-C (SIGINT) or SIGTERM in a command that runs until then.
// Made before any thread is started, so that every thread inherits the
// blocked signals and only wait() takes them.
//
//   Interrupt interrupt;
//   ... start threads ...
//   interrupt.wait();
class Interrupt
{
public:
    Interrupt();
    ~Interrupt();
    Interrupt(const Interrupt &) = delete;
    Interrupt &operator=(const Interrupt &) = delete;

    // Blocks until Ctrl-C or SIGTERM.
    void wait();

private:
    struct Saved;
    Saved *_saved;
};

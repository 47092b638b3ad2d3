#pragma once

#include <signal.h>

// Temporary trajectory files must not outlive an interrupted run. While
// the runs go on, SIGINT, SIGTERM and SIGHUP remove every temporary file
// named here and then end the program by the same signal, so that the
// shell sees the usual status. A signal that was ignored when the program
// started stays ignored.

// Installs the handler. Returns false when the system refuses it.
bool install_interrupt_cleanup();

// Names `path` (which must stay valid until forgotten) as a file to remove
// on an interrupt. Returns its slot, or -1 when all slots are taken.
int remember_temporary(const char* path);
void forget_temporary(int slot);

// Holds the interrupts off for the life of the object: creating a file and
// remembering it, or renaming it and forgetting it, happen as one.
class InterruptsHeld {
public:
    InterruptsHeld();
    ~InterruptsHeld();
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;

private:
    sigset_t before_;
};

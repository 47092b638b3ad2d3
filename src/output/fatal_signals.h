#pragma once

#include <fcntl.h>
#include <signal.h>

// Hidden temporary files must not outlive a program that a signal ends.
//
// Every catchable signal whose default action ends the process removes
// every temporary file named here, writes one note on standard error and
// then ends the program by that same signal with its default action, so
// that the shell sees the usual status (and a core dump where the signal
// makes one):
// - the asynchronous ones: SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM,
//   SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGPWR, SIGSTKFLT,
//   SIGIO, SIGSYS and every real-time signal. While the clean-up runs, or
//   while InterruptsHeld holds them, they wait; every thread of a companion
//   tool but the main one holds them for good, so the clean-up runs once.
// - the faults: SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP. These
//   are held only by InterruptsHeld (the kernel kills at once a thread
//   that faults with its signal blocked); the thread that takes one
//   cleans up.
// The note is written without waiting: where standard error would block
// (a pipe nobody reads), it is left out rather than holding the signals
// for ever. A signal that was ignored when the program started stays
// ignored.

// Installs the handler. `program` starts the note ("trajectory: interrupted;
// ..."), which goes on with `old_kept` ("the trajectory files are as they
// were") until the results are settled, and with `new_in_place` ("the new
// trajectory files are in place") once they all are; all three must stay
// valid. Returns false when the system refuses it.
bool install_fatal_signal_cleanup(const char* program, const char* old_kept, const char* new_in_place);

// Names `path` (relative to the directory open as `directory`, which must
// stay open, or to the current one) as a file to remove on a fatal signal;
// `path` must stay valid until forgotten. Returns its slot, or -1 when all
// slots are taken.
int remember_temporary(const char* path, int directory = AT_FDCWD);
void forget_temporary(int slot);

// Names `path` as a directory to remove, once the files in it are gone,
// on a fatal signal (a fresh directory that holds no result yet). Returns
// its slot, or -1 when all slots are taken.
int remember_directory(const char* path);
void forget_directory(int slot);

// Removes every temporary file and directory named here, now: for a
// program that ends some other way than by a signal (memory exhausted).
void remove_temporaries_now();

// Called once the results are settled: from now on the note says that the
// new results are in place (`all_new`), or (some of them failed and were
// reported) no more than that the program was interrupted.
void note_results_in_place(bool all_new);

// Holds the asynchronous fatal signals off in the calling thread for good:
// every thread but the main one calls it first, so that the clean-up runs
// once, in the main thread.
void block_fatal_signals_in_this_thread();

// In a child about to exec another program: every fatal signal that is
// caught here goes back to its default action. Async-signal-safe.
void reset_fatal_signals_to_default();

// Lets SIGABRT end the program without the clean-up's note: for a program
// that has said why it aborts and removed its temporary files itself.
void let_abort_end_quietly();

// Holds the fatal signals, the faults too, off for the life of the object:
// creating a file and remembering it, or renaming it and forgetting it,
// happen as one, and a signal that arrives meanwhile is delivered
// afterwards.
class InterruptsHeld {
public:
    InterruptsHeld();
    ~InterruptsHeld();
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;

private:
    sigset_t before_;
};

#pragma once

#include <signal.h>

#include <algorithm>
#include <iterator>

// The signals of a fault: a failed instruction's, or abort's. The kernel
// kills at once a thread that takes one of them while it holds it, so they
// are held only for the moments a file is made, renamed or copied and
// noted as one: otherwise the thread that faults cleans up.
inline constexpr int fault_signals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP};

inline bool is_fault_signal(int signal) {
    return std::find(std::begin(fault_signals), std::end(fault_signals), signal) != std::end(fault_signals);
}

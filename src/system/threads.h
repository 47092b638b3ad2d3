#pragma once

#include <sched.h>
#include <signal.h>

#include <cstddef>
#include <thread>
#include <utility>

#include "system/cpu_budget.h"
#include "system/fault_signals.h"

// The one place a thread is started. It starts with every signal held but
// the faults, so that a signal is taken, and cleaned up after, by the
// thread that was there first alone (the program's handlers, the
// explorer's sigwait); a fault is taken by the thread that makes it
// (system/fault_signals.h). Throws std::system_error where no thread can
// be had (a process limit), as std::thread does, with the caller's mask
// as it was. The new thread works for the calling thread's CPU budget,
// if it has one (system/cpu_budget.h).
template <class Work>
std::thread start_thread(Work&& work) {
    sigset_t all, before;
    (void)sigfillset(&all);
    for (const int fault : fault_signals) (void)sigdelset(&all, fault);
    (void)pthread_sigmask(SIG_BLOCK, &all, &before);  // a valid set: cannot fail
    struct Restore {
        const sigset_t& mask;
        ~Restore() { (void)pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
    } restore{before};
    CpuBudget* const budget = CpuBudget::current();
    return std::thread([budget, work = std::forward<Work>(work)]() mutable {
        const CpuBudget::Here here(budget);
        work();
    });
}

// The CPUs this process may run on: its affinity (taskset, a container's
// cpuset), not the cores the machine has; those where the affinity cannot
// be read. At least one.
inline std::size_t usable_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<std::size_t>(CPU_COUNT(&set));
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : cores;
}

#pragma once

#include <sched.h>
#include <signal.h>

#include <cstddef>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "common/fault_signals.h"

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

// Runs job(0) ... job(n - 1) side by side, one thread each where threads
// can be had, and here, one after another, where they cannot (a process
// or memory limit); returns when all are done. The jobs must not share
// what they write. The threads start with every signal held but the
// faults, so that a signal is taken, and cleaned up after, by the calling
// thread alone; a fault is taken by the thread that makes it
// (common/fault_signals.h).
template <class Job>
void side_by_side(std::size_t n, const Job& job) {
    std::vector<std::thread> threads;
    std::size_t started = 0;
    sigset_t all, before;
    (void)sigfillset(&all);
    for (const int fault : fault_signals) (void)sigdelset(&all, fault);
    (void)pthread_sigmask(SIG_BLOCK, &all, &before);  // a valid set: cannot fail
    try {
        threads.reserve(n);
        for (; started < n; ++started) threads.emplace_back([&job, started] { job(started); });
    } catch (const std::system_error&) {
        // Those started go on; the rest run here.
    } catch (const std::bad_alloc&) {
    }
    (void)pthread_sigmask(SIG_SETMASK, &before, nullptr);
    for (std::size_t k = started; k < n; ++k) job(k);
    for (std::thread& t : threads) t.join();
}

#pragma once

#include <cstddef>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "system/threads.h"

// Runs job(0) ... job(n - 1) side by side, one thread each where threads
// can be had, and here, one after another, where they cannot (a process
// or memory limit); returns when all are done. The jobs must not share
// what they write. The threads are start_thread's: the signals are the
// calling thread's to take.
template <class Job>
void side_by_side(std::size_t n, const Job& job) {
    std::vector<std::thread> threads;
    std::size_t started = 0;
    try {
        threads.reserve(n);
        for (; started < n; ++started) threads.push_back(start_thread([&job, started] { job(started); }));
    } catch (const std::system_error&) {
        // Those started go on; the rest run here.
    } catch (const std::bad_alloc&) {
    }
    for (std::size_t k = started; k < n; ++k) job(k);
    for (std::thread& t : threads) t.join();
}

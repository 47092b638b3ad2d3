// Every thread is started with the signals held but the faults, so that
// the program's handlers (and the explorer's sigwait) take a signal on the
// thread that was there first, and a fault on the thread that makes it.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <cstddef>
#include <vector>

#include "system/side_by_side.h"
#include "system/threads.h"

namespace {

sigset_t current_mask() {
    sigset_t mask;
    (void)pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return mask;
}

void expect_held_but_the_faults(const sigset_t& mask, const char* where) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ, SIGUSR1, SIGALRM})
        EXPECT_EQ(sigismember(&mask, signal), 1) << where << ": signal " << signal << " not held";
    for (const int fault : fault_signals)
        EXPECT_EQ(sigismember(&mask, fault), 0) << where << ": fault " << fault << " held";
}

TEST(Threads, AStartedThreadHoldsEverySignalButTheFaults) {
    const sigset_t before = current_mask();
    sigset_t inside;
    std::thread t = start_thread([&inside] { inside = current_mask(); });
    t.join();
    expect_held_but_the_faults(inside, "start_thread");
    // The starter's own mask is as it was.
    const sigset_t after = current_mask();
    for (int signal = 1; signal < NSIG; ++signal)
        EXPECT_EQ(sigismember(&after, signal), sigismember(&before, signal)) << "signal " << signal;
}

TEST(Threads, SideBySideJobsOffTheCallingThreadHoldTheSignalsToo) {
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<sigset_t> masks(4);
    std::vector<bool> elsewhere(4);
    side_by_side(masks.size(), [&](std::size_t k) {
        masks[k] = current_mask();
        elsewhere[k] = std::this_thread::get_id() != caller;
    });
    for (std::size_t k = 0; k < masks.size(); ++k)
        if (elsewhere[k]) expect_held_but_the_faults(masks[k], "side_by_side");
}

}  // namespace

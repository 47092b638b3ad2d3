#pragma once

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <numeric>
#include <vector>

// The CPU time one piece of work has taken, over every thread it runs on:
// the thread that takes it up (a CpuBudget::Here while it works) and each
// thread that start_thread starts from there, which carries the budget on.
// Another thread (a watcher) reads it while the work goes on, from the
// threads' own CPU clocks, and stops the work past its limit through the
// work's stop flag, which every long loop already looks at.
class CpuBudget {
public:
    CpuBudget(double limit_seconds, std::atomic<bool>& stop) : limit_(limit_seconds), stop_(stop) {}
    CpuBudget(const CpuBudget&) = delete;
    CpuBudget& operator=(const CpuBudget&) = delete;

    // While it lives, the calling thread's CPU time counts against
    // `budget` (none: nothing counts), and the threads it starts carry
    // `budget` on.
    class Here {
    public:
        explicit Here(CpuBudget* budget) : budget_(budget), outer_(current()) {
            current() = budget;
            if (budget_ != nullptr) budget_->begin_here(*this);
        }
        ~Here() {
            if (budget_ != nullptr) budget_->end_here(*this);
            current() = outer_;
        }
        Here(const Here&) = delete;
        Here& operator=(const Here&) = delete;

    private:
        friend class CpuBudget;
        CpuBudget* const budget_;
        CpuBudget* const outer_;
        clockid_t clock_{};
        std::int64_t began_ = 0;
    };

    // While it lives, the calling thread's CPU time is added to `budget`
    // (none: nothing is), without the lock a Here takes: for a moment's
    // work on a thread that serves many (a download's write).
    class Charge {
    public:
        explicit Charge(CpuBudget* budget)
            : budget_(budget), began_(budget != nullptr ? cpu_now(CLOCK_THREAD_CPUTIME_ID) : 0) {}
        ~Charge() {
            if (budget_ != nullptr) budget_->charged_ += cpu_now(CLOCK_THREAD_CPUTIME_ID) - began_;
        }
        Charge(const Charge&) = delete;
        Charge& operator=(const Charge&) = delete;

    private:
        CpuBudget* const budget_;
        const std::int64_t began_;
    };

    // The budget the calling thread works for, if any.
    static CpuBudget*& current() {
        thread_local CpuBudget* budget = nullptr;
        return budget;
    }

    // The CPU seconds its threads have taken.
    double spent() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        const std::int64_t nanoseconds = std::accumulate(
            working_.begin(), working_.end(), ended_ + charged_.load(),
            [](std::int64_t sum, const Here* here) { return sum + (cpu_now(here->clock_) - here->began_); });
        return static_cast<double>(nanoseconds) * 1e-9;
    }

    // Past its limit: the work is stopped and the budget says it was
    // spent. Returns whether it is.
    bool check() {
        if (!spent_ && spent() > limit_) {
            spent_ = true;
            stop_ = true;
        }
        return spent_;
    }

    bool is_spent() const { return spent_; }
    double limit() const { return limit_; }

private:
    static std::int64_t cpu_now(clockid_t clock) {
        timespec now{};
        if (::clock_gettime(clock, &now) != 0) return 0;
        return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
    }

    void begin_here(Here& here) {
        // A thread's own clock, which another thread may read while it lives.
        if (::pthread_getcpuclockid(::pthread_self(), &here.clock_) != 0)
            here.clock_ = CLOCK_THREAD_CPUTIME_ID;
        here.began_ = cpu_now(here.clock_);
        const std::lock_guard<std::mutex> lock(mutex_);
        working_.push_back(&here);
    }

    void end_here(Here& here) {
        const std::lock_guard<std::mutex> lock(mutex_);
        ended_ += cpu_now(here.clock_) - here.began_;
        working_.erase(std::remove(working_.begin(), working_.end(), &here), working_.end());
    }

    const double limit_;
    std::atomic<bool>& stop_;
    std::atomic<bool> spent_{false};
    mutable std::mutex mutex_;
    std::vector<const Here*> working_;
    std::int64_t ended_ = 0;                // nanoseconds of the threads that stopped working for it
    std::atomic<std::int64_t> charged_{0};  // and of the Charges
};

#pragma once

#include <atomic>
#include <boost/asio/basic_waitable_timer.hpp>
#include <chrono>

// The clock the connections' deadlines run on: the steady clock, unless a
// test takes it over (advance): from then on it stands still but for the
// test's moves, so that a deadline passes exactly when a move passes it,
// never by waiting.
struct ServiceClock {
    using base = std::chrono::steady_clock;
    using rep = base::rep;
    using period = base::period;
    using duration = base::duration;
    using time_point = std::chrono::time_point<ServiceClock>;
    static constexpr bool is_steady = true;

    static time_point now() noexcept {
        const rep stood_at = stopped_at().load();
        const duration since = stood_at != 0 ? duration(stood_at) : base::now().time_since_epoch();
        return time_point(since + duration(moved().load()));
    }

    // Stops the clock where it is (the first time), then moves it on by `d`.
    static void advance(duration d) {
        rep running = 0;
        (void)stopped_at().compare_exchange_strong(running, base::now().time_since_epoch().count());
        moved().fetch_add(d.count());
    }
    static bool moved_by_hand() { return stopped_at().load(std::memory_order_relaxed) != 0; }

private:
    static std::atomic<rep>& moved() {
        static std::atomic<rep> ticks{0};
        return ticks;
    }
    static std::atomic<rep>& stopped_at() {
        static std::atomic<rep> ticks{0};
        return ticks;
    }
};

// How long a timer of the clock waits at a time: until its deadline, or,
// once a test moves the clock by hand, a millisecond at most, so that a
// deadline a move passed is seen at once.
struct ServiceWaitTraits {
    static ServiceClock::duration to_wait_duration(const ServiceClock::duration& d) {
        if (ServiceClock::moved_by_hand() && d > std::chrono::milliseconds(1))
            return std::chrono::milliseconds(1);
        return d;
    }
    static ServiceClock::duration to_wait_duration(const ServiceClock::time_point& t) {
        return to_wait_duration(t - ServiceClock::now());
    }
};

using ServiceTimer = boost::asio::basic_waitable_timer<ServiceClock, ServiceWaitTraits>;

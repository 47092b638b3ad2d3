#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "explorer/api.h"
#include "explorer/compute_pool.h"

// Answers shared between requests: a job asked by many at once (a class
// of students on the same numbers) is computed once on the pool, the
// others waiting for it, and the most recent answers are kept, up to a
// bound in bytes, so that asking again costs nothing. Keys are the
// answers' ETags (explorer/etag.h), which name the job whatever the form
// of its numbers.
//
// What one computation may cost is bounded: past `max_cpu_seconds` of CPU
// time over every thread it runs on, it is stopped and its answer is a
// 422 that says so, kept as an answer is (asking again costs nothing). A
// computation whose askers have all left goes on for a grace of
// `abandoned_grace_cpu_seconds` of CPU time, so that the same job asked
// again at once (a page reloaded, a client that gave up and asked anew)
// finds it running and waits for it; then it is stopped. The grace is
// CPU time, not time: work that nobody wants costs little whatever the
// machine's load.
using SharedAnswer = std::shared_ptr<const Answer>;

// A computation: returns its answer, or anything once `stop` is set (it
// is then thrown away).
using Computation = std::function<Answer(const std::atomic<bool>& stop)>;

class SharedAnswers {
public:
    SharedAnswers(std::size_t most_bytes, ComputePool& pool,
                  double max_cpu_seconds = default_max_cpu_seconds);
    ~SharedAnswers();
    SharedAnswers(const SharedAnswers&) = delete;
    SharedAnswers& operator=(const SharedAnswers&) = delete;

    static constexpr double default_max_cpu_seconds = 2;
    static constexpr double abandoned_grace_cpu_seconds = 0.03;

    // One asker's place among those waiting for an answer.
    struct Asker;
    using Ticket = std::shared_ptr<Asker>;

    // The answer for `key`, handed to `deliver` exactly once, on this
    // thread when it is kept (or the pool refuses the work: 503), else on
    // a worker of the pool when it is computed. The ticket is for leave().
    // It is computed in `lane` for `client`, on `threads` threads (ComputePool).
    Ticket get(const std::string& key, const Computation& compute,
               const std::function<void(const SharedAnswer&)>& deliver,
               ComputePool::Lane lane = ComputePool::Lane::light, const std::string& client = "",
               std::size_t threads = 1);

    // The asker of `ticket` has gone: it is delivered nothing more, and
    // where it was the last waiting, the computation stops once its grace
    // is spent (unless the job is asked again first).
    void leave(const Ticket& ticket);

    // The answer kept for `key`, or none: costs no work.
    SharedAnswer kept(const std::string& key);

    // The server stops: every computation running or waiting stops, and
    // answers that the server is stopping.
    void stop_all();

    // How many answers were computed, for tests and the bench.
    std::size_t computed() const;

    // Looks at every computation now: stops one past its budget, or
    // abandoned past its grace. A watcher does so every 10 ms while any
    // runs.
    void watch_now();

private:
    struct InFlight;

    void finish(const std::string& key, const std::shared_ptr<InFlight>& flight, const Answer& answer);
    void keep(const std::string& key, const SharedAnswer& answer);  // under the lock
    void watch();

    const double max_cpu_seconds_;
    const std::size_t most_bytes_;
    ComputePool& pool_;
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<InFlight>> in_flight_;
    // Most recent first; each key's place in it.
    std::list<std::pair<std::string, SharedAnswer>> kept_;
    std::map<std::string, std::list<std::pair<std::string, SharedAnswer>>::iterator> where_;
    std::size_t kept_bytes_ = 0;
    std::size_t computed_ = 0;
    std::condition_variable running_;  // a computation began, or the end
    bool ended_ = false;
    std::thread watcher_;
};

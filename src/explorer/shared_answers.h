#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "explorer/api.h"
#include "explorer/compute_pool.h"

// Answers shared between requests: a job asked by many at once (a class
// of students on the same numbers) is computed once on the pool, the
// others waiting for it, and the most recent answers are kept, up to a
// bound in bytes, so that asking again costs nothing. Keys are the
// answers' ETags (explorer/etag.h), which name the job whatever the form
// of its numbers. A computation whose askers have all left is stopped.
using SharedAnswer = std::shared_ptr<const Answer>;

// A computation: returns its answer, or anything once `stop` is set (it
// is then thrown away).
using Computation = std::function<Answer(const std::atomic<bool>& stop)>;

class SharedAnswers {
public:
    SharedAnswers(std::size_t most_bytes, ComputePool& pool) : most_bytes_(most_bytes), pool_(pool) {}

    // One asker's place among those waiting for an answer.
    struct Asker;
    using Ticket = std::shared_ptr<Asker>;

    // The answer for `key`, handed to `deliver` exactly once, on this
    // thread when it is kept (or the pool refuses the work: 503), else on
    // a worker of the pool when it is computed. The ticket is for leave().
    Ticket get(const std::string& key, const Computation& compute,
               const std::function<void(const SharedAnswer&)>& deliver);

    // The asker of `ticket` has gone: it is delivered nothing more, and
    // where it was the last waiting, the computation stops.
    void leave(const Ticket& ticket);

    // The answer kept for `key`, or none: costs no work.
    SharedAnswer kept(const std::string& key);

    // The server stops: every computation running or waiting stops, and
    // answers that the server is stopping.
    void stop_all();

    // How many answers were computed, for tests and the bench.
    std::size_t computed() const;

private:
    struct InFlight;

    void finish(const std::string& key, const std::shared_ptr<InFlight>& flight, const Answer& answer);
    void keep(const std::string& key, const SharedAnswer& answer);  // under the lock

    const std::size_t most_bytes_;
    ComputePool& pool_;
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<InFlight>> in_flight_;
    // Most recent first; each key's place in it.
    std::list<std::pair<std::string, SharedAnswer>> kept_;
    std::map<std::string, std::list<std::pair<std::string, SharedAnswer>>::iterator> where_;
    std::size_t kept_bytes_ = 0;
    std::size_t computed_ = 0;
};

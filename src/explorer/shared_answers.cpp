/*
 * Answers equal jobs with one computation: get hands back a kept answer, joins a flight already
 * running for the key, or starts one on the pool. The worker ends in finish, which removes the
 * flight, may keep the answer and delivers it to its askers. A watcher thread checks the CPU
 * budgets of running flights and drops those left without askers. One mutex guards the kept list,
 * its index and the flights; deliveries are made outside it. Jobs on the pool point back here, so
 * the pool has to stop before this object goes.
 */
#include "explorer/shared_answers.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "system/cpu_budget.h"
#include "system/threads.h"

// Ticket and flight hold each other by shared pointer; finish and leave both undo the pair, or
// neither would be freed.
struct SharedAnswers::Asker {
    std::function<void(const SharedAnswer&)> deliver;
    std::shared_ptr<InFlight> flight;  // none once delivered or gone
};

struct SharedAnswers::InFlight {
    // The budget works on the same stop flag the computation reads, so a set flag alone does not
    // tell a spent budget from a stop; finish asks is_spent() for that.
    explicit InFlight(double max_cpu_seconds) : budget(max_cpu_seconds, stop) {}
    std::atomic<bool> stop{false};
    CpuBudget budget;
    std::vector<Ticket> askers;  // those still waiting
    // The CPU seconds it had taken when its last asker left; none while one waits.
    std::optional<double> abandoned;
};

namespace {

SharedAnswer shared(Answer answer) { return std::make_shared<const Answer>(std::move(answer)); }

std::size_t bytes_of(const std::string& key, const Answer& answer) {
    return key.size() + answer.body.size() + answer.content_type.size();
}

// The answer of a computation stopped at its budget.
Answer over_cpu_budget(double limit) {
    char seconds[32];
    (void)std::snprintf(seconds, sizeof seconds, "%g", limit);
    return error_answer(422, std::string("this job would take more than ") + seconds +
                                 " s of the server's time: take a larger step or a larger weight, or run "
                                 "trajectory-study on this machine");
}

}  // namespace

SharedAnswers::SharedAnswers(std::size_t most_bytes, ComputePool& pool, double max_cpu_seconds)
    : max_cpu_seconds_(max_cpu_seconds), most_bytes_(most_bytes), pool_(pool) {
    watcher_ = start_thread([this] { watch(); });
}

SharedAnswers::~SharedAnswers() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex, so that the watcher cannot miss it between testing its condition
        // and falling asleep.
        ended_ = true;
    }
    running_.notify_all();
    watcher_.join();
}

void SharedAnswers::watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        running_.wait(lock, [this] { return ended_ || !in_flight_.empty(); });
        if (ended_) return;
        // watch_now takes the mutex itself, and a std::mutex cannot be locked twice by one thread.
        lock.unlock();
        watch_now();
        lock.lock();
        (void)running_.wait_for(lock, std::chrono::milliseconds(10), [this] { return ended_; });
    }
}

void SharedAnswers::watch_now() {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = in_flight_.begin(); it != in_flight_.end();) {
        InFlight& flight = *it->second;
        (void)flight.budget.check();
        // The grace is CPU time, not time on the clock: work left at 0.3 s goes on until it has
        // spent 0.3 s plus the grace.
        if (flight.abandoned && flight.budget.spent() - *flight.abandoned >= abandoned_grace_cpu_seconds) {
            // Nobody came back for it: the work stops, and a new asker starts afresh.
            flight.stop = true;
            // The worker's task still holds the flight, so it outlives its place in the map.
            it = in_flight_.erase(it);
        } else {
            ++it;
        }
    }
}

SharedAnswers::Ticket SharedAnswers::get(const std::string& key, const Computation& compute,
                                         const std::function<void(const SharedAnswer&)>& deliver,
                                         ComputePool::Lane lane, const std::string& client,
                                         std::size_t threads) {
    Ticket ticket = std::make_shared<Asker>();
    ticket->deliver = deliver;
    std::shared_ptr<InFlight> flight;
    SharedAnswer kept_answer;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (const auto found = where_.find(key); found != where_.end()) {
            // A splice moves the node without invalidating iterators, so the index stays right.
            kept_.splice(kept_.begin(), kept_, found->second);  // the most recent now
            kept_answer = found->second->second;
        } else if (const auto running = in_flight_.find(key); running != in_flight_.end()) {
            ticket->flight = running->second;
            running->second->askers.push_back(ticket);
            running->second->abandoned.reset();  // asked again within its grace
            return ticket;
        } else {
            // Entered in the map under the same lock as the lookup, so that two requests at once
            // cannot both start the job.
            flight = std::make_shared<InFlight>(max_cpu_seconds_);
            flight->askers.push_back(ticket);
            ticket->flight = flight;
            in_flight_.emplace(key, flight);
            ++computed_;
        }
    }
    if (kept_answer) {
        ticket->deliver = nullptr;
        deliver(kept_answer);
        return ticket;
    }
    running_.notify_all();
    const bool queued = pool_.submit(
        [this, key, compute, flight] {
            Answer answer;
            try {
                // Its CPU time, and its threads', counts from here.
                const CpuBudget::Here here(&flight->budget);
                // A flight stopped while it was queued is never computed.
                answer = flight->stop ? error_answer(503, "the server is stopping") : compute(flight->stop);
            } catch (...) {
                answer = error_answer(500, "the answer could not be computed");
            }
            // Whatever a computation cut short returned, or threw, is replaced by the refusal.
            if (flight->budget.is_spent() && !pool_.stopping())
                answer = over_cpu_budget(flight->budget.limit());
            finish(key, flight, answer);
        },
        lane, client, threads);
    if (!queued) {
        Answer busy = error_answer(503, "the server is busy; try again in a moment");
        // Runs on the caller's thread, so the delivery comes before get returns; others who joined
        // meanwhile get the 503 too.
        finish(key, flight, busy);
    }
    return ticket;
}

void SharedAnswers::finish(const std::string& key, const std::shared_ptr<InFlight>& flight,
                           const Answer& answer) {
    const SharedAnswer whole = shared(answer);
    std::vector<std::function<void(const SharedAnswer&)>> deliveries;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // A dropped flight may have been replaced by a fresh one under the same key, which must
        // stay.
        if (const auto found = in_flight_.find(key); found != in_flight_.end() && found->second == flight)
            in_flight_.erase(found);
        // A stopped computation's answer is nobody's; only whole ones are
        // kept, and the refusal of one past its budget, which would cost
        // as much again.
        const bool spent = flight->budget.is_spent();
        if ((spent || (!flight->stop && answer.status == 200)) && !pool_.stopping()) keep(key, whole);
        // Each asker let go of, and of what it holds (its reply), once
        // delivered: a ticket outlives its answer.
        for (const Ticket& asker : flight->askers) {
            asker->flight = nullptr;
            deliveries.push_back(std::move(asker->deliver));
            asker->deliver = nullptr;
        }
        flight->askers.clear();
    }
    // Without the lock, since a delivery may take time or call back into this object.
    for (const auto& deliver : deliveries) deliver(whole);
}

void SharedAnswers::leave(const Ticket& ticket) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // This copy keeps the flight alive once the ticket lets go of it.
    const std::shared_ptr<InFlight> flight = ticket->flight;
    if (!flight) return;  // delivered already
    ticket->flight = nullptr;
    auto& askers = flight->askers;
    askers.erase(std::remove(askers.begin(), askers.end(), ticket), askers.end());
    // Nobody waits: the work goes on for its grace (watch_now).
    if (askers.empty()) flight->abandoned = flight->budget.spent();
}

void SharedAnswers::stop_all() {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [key, flight] : in_flight_) flight->stop = true;
}

// Only looks: unlike get, it leaves the order of eviction as it was.
SharedAnswer SharedAnswers::kept(const std::string& key) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = where_.find(key);
    return found == where_.end() ? nullptr : found->second->second;
}

// Called with the mutex held.
void SharedAnswers::keep(const std::string& key, const SharedAnswer& answer) {
    const std::size_t bytes = bytes_of(key, *answer);
    // With the server's 32 MiB, an answer above 8 MiB is delivered but not kept.
    if (bytes > most_bytes_ / 4) return;  // one answer may not push out all the rest
    if (where_.count(key) != 0) return;
    kept_.emplace_front(key, answer);
    where_[key] = kept_.begin();
    kept_bytes_ += bytes;
    while (kept_bytes_ > most_bytes_ && !kept_.empty()) {
        const auto& [oldest_key, oldest_answer] = kept_.back();
        kept_bytes_ -= bytes_of(oldest_key, *oldest_answer);
        // Erased before pop_back, because oldest_key refers into the node that goes.
        where_.erase(oldest_key);
        kept_.pop_back();
    }
}

// Counts flights begun, those the pool turned away included, but not kept or joined answers.
std::size_t SharedAnswers::computed() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return computed_;
}

/*
 * Gives many askers of the same key one computation and one shared answer. get() looks among the
 * kept answers, then among the computations in flight, and only then starts a new one on the pool.
 * finish() closes a flight: it takes it off the map, may keep the answer, and delivers to the
 * askers still listed. leave() and stop_all() raise a flight's stop flag, which the computation is
 * handed to read. One mutex guards the maps, the list and the askers, and answers are delivered
 * with it released.
 */
#include "explorer/shared_answers.h"

#include <algorithm>

struct SharedAnswers::Asker {
    std::function<void(const SharedAnswer&)> deliver;
    // The flight's list points back here, a cycle of shared pointers; finish() and leave() clear
    // this field, or neither object would ever be freed.
    std::shared_ptr<InFlight> flight;  // none once delivered or gone
};

struct SharedAnswers::InFlight {
    // Atomic because a worker reads it without the mutex.
    std::atomic<bool> stop{false};
    std::vector<Ticket> askers;  // those still waiting
};

namespace {

SharedAnswer shared(Answer answer) { return std::make_shared<const Answer>(std::move(answer)); }

// Used both to add and to subtract, so an entry takes off exactly what it put on; the answers are
// const and cannot change size meanwhile.
std::size_t bytes_of(const std::string& key, const Answer& answer) {
    return key.size() + answer.body.size() + answer.content_type.size();
}

}  // namespace

SharedAnswers::Ticket SharedAnswers::get(const std::string& key, const Computation& compute,
                                         const std::function<void(const SharedAnswer&)>& deliver) {
    Ticket ticket = std::make_shared<Asker>();
    ticket->deliver = deliver;
    std::shared_ptr<InFlight> flight;
    SharedAnswer kept_answer;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (const auto found = where_.find(key); found != where_.end()) {
            // splice moves the node without invalidating iterators, so where_ needs no update.
            kept_.splice(kept_.begin(), kept_, found->second);  // the most recent now
            kept_answer = found->second->second;
        } else if (const auto running = in_flight_.find(key); running != in_flight_.end()) {
            ticket->flight = running->second;
            running->second->askers.push_back(ticket);
            return ticket;
        } else {
            flight = std::make_shared<InFlight>();
            flight->askers.push_back(ticket);
            ticket->flight = flight;
            in_flight_.emplace(key, flight);
            ++computed_;
        }
    }
    // Delivered after the unlock; the ticket has no flight, so a later leave() on it does nothing.
    if (kept_answer) {
        ticket->deliver = nullptr;
        deliver(kept_answer);
        return ticket;
    }
    // The key and the function are captured by value, since the caller's references may be gone
    // when a worker runs this.
    const bool queued = pool_.submit([this, key, compute, flight] {
        Answer answer;
        try {
            answer = flight->stop ? error_answer(503, "the server is stopping") : compute(flight->stop);
        } catch (...) {
            answer = error_answer(500, "the answer could not be computed");
        }
        finish(key, flight, answer);
    });
    // Others may have joined this flight since the unlock, so the refusal goes through finish(),
    // which reaches them too.
    if (!queued) {
        Answer busy = error_answer(503, "the server is busy; try again in a moment");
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
        // After leave() dropped this flight, a new one may stand under the same key; comparing the
        // pointers leaves that one in place.
        if (const auto found = in_flight_.find(key); found != in_flight_.end() && found->second == flight)
            in_flight_.erase(found);
        // A stopped computation's answer is nobody's; only whole ones are kept.
        if (!flight->stop && !pool_.stopping() && answer.status == 200) keep(key, whole);
        // Each asker let go of, and of what it holds (its reply), once
        // delivered: a ticket outlives its answer.
        for (const Ticket& asker : flight->askers) {
            asker->flight = nullptr;
            deliveries.push_back(std::move(asker->deliver));
            asker->deliver = nullptr;
        }
        flight->askers.clear();
    }
    // Outside the lock, because a deliver function that called get() or leave() would wait for a
    // mutex its own thread holds.
    for (const auto& deliver : deliveries) deliver(whole);
}

void SharedAnswers::leave(const Ticket& ticket) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const std::shared_ptr<InFlight> flight = ticket->flight;
    if (!flight) return;  // delivered already
    ticket->flight = nullptr;
    auto& askers = flight->askers;
    askers.erase(std::remove(askers.begin(), askers.end(), ticket), askers.end());
    if (!askers.empty()) return;
    // Nobody waits: the work stops, and a new asker starts afresh.
    flight->stop = true;
    // A ticket does not know its key, so the flight is found by its pointer.
    const auto mine = std::find_if(in_flight_.begin(), in_flight_.end(),
                                   [&flight](const auto& entry) { return entry.second == flight; });
    if (mine != in_flight_.end()) in_flight_.erase(mine);
}

void SharedAnswers::stop_all() {
    const std::lock_guard<std::mutex> lock(mutex_);
    // The flights stay in the map with their askers, whom finish() answers later.
    for (const auto& [key, flight] : in_flight_) flight->stop = true;
}

SharedAnswer SharedAnswers::kept(const std::string& key) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = where_.find(key);
    return found == where_.end() ? nullptr : found->second->second;
}

void SharedAnswers::keep(const std::string& key, const SharedAnswer& answer) {
    const std::size_t bytes = bytes_of(key, *answer);
    // With a bound of 4000 bytes, an answer of 1000 is kept and one of 1001 is not.
    if (bytes > most_bytes_ / 4) return;  // one answer may not push out all the rest
    if (where_.count(key) != 0) return;
    kept_.emplace_front(key, answer);
    where_[key] = kept_.begin();
    kept_bytes_ += bytes;
    // With a bound of 100 and 90 bytes held, a new 25 makes 115; dropping an oldest entry of 20
    // leaves 95 and ends the loop.
    while (kept_bytes_ > most_bytes_ && !kept_.empty()) {
        const auto& [oldest_key, oldest_answer] = kept_.back();
        kept_bytes_ -= bytes_of(oldest_key, *oldest_answer);
        // oldest_key refers into the list's last node, so that node is removed only after this.
        where_.erase(oldest_key);
        kept_.pop_back();
    }
}

std::size_t SharedAnswers::computed() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return computed_;
}

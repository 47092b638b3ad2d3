#include "explorer/shared_answers.h"

Answer SharedAnswers::get(const std::string& key, const std::function<Answer()>& compute) {
    std::shared_ptr<InFlight> mine;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (const auto found = where_.find(key); found != where_.end()) {
            kept_.splice(kept_.begin(), kept_, found->second);  // the most recent now
            return found->second->second;
        }
        if (const auto running = in_flight_.find(key); running != in_flight_.end()) {
            const std::shared_ptr<InFlight> theirs = running->second;
            finished_.wait(lock, [&theirs] { return theirs->done; });
            return theirs->answer;
        }
        mine = std::make_shared<InFlight>();
        in_flight_.emplace(key, mine);
        ++computed_;
    }
    Answer answer;
    try {
        answer = compute();
    } catch (...) {
        // Those waiting get a refusal rather than waiting for good.
        settle(key, *mine, error_answer(500, "the answer could not be computed"));
        throw;
    }
    settle(key, *mine, answer);
    return answer;
}

void SharedAnswers::settle(const std::string& key, InFlight& mine, const Answer& answer) {
    const std::lock_guard<std::mutex> lock(mutex_);
    mine.answer = answer;
    mine.done = true;
    in_flight_.erase(key);
    if (answer.status == 200) keep(key, answer);
    finished_.notify_all();
}

namespace {

std::size_t bytes_of(const std::string& key, const Answer& answer) {
    return key.size() + answer.body.size() + answer.content_type.size();
}

}  // namespace

void SharedAnswers::keep(const std::string& key, const Answer& answer) {
    const std::size_t bytes = bytes_of(key, answer);
    if (bytes > most_bytes_ / 4) return;  // one answer may not push out all the rest
    kept_.emplace_front(key, answer);
    where_[key] = kept_.begin();
    kept_bytes_ += bytes;
    while (kept_bytes_ > most_bytes_ && !kept_.empty()) {
        const auto& [oldest_key, oldest_answer] = kept_.back();
        kept_bytes_ -= bytes_of(oldest_key, oldest_answer);
        where_.erase(oldest_key);
        kept_.pop_back();
    }
}

std::size_t SharedAnswers::computed() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return computed_;
}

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
        const std::lock_guard<std::mutex> lock(mutex_);
        mine->answer = error_answer(500, "the answer could not be computed");
        mine->done = true;
        in_flight_.erase(key);
        finished_.notify_all();
        throw;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    mine->answer = answer;
    mine->done = true;
    in_flight_.erase(key);
    if (answer.status == 200) keep(key, answer);
    finished_.notify_all();
    return answer;
}

void SharedAnswers::keep(const std::string& key, const Answer& answer) {
    const std::size_t bytes = key.size() + answer.body.size() + answer.content_type.size();
    if (bytes > most_bytes_ / 4) return;  // one answer may not push out all the rest
    kept_.emplace_front(key, answer);
    where_[key] = kept_.begin();
    kept_bytes_ += bytes;
    while (kept_bytes_ > most_bytes_ && !kept_.empty()) {
        const auto& oldest = kept_.back();
        kept_bytes_ -= oldest.first.size() + oldest.second.body.size() + oldest.second.content_type.size();
        where_.erase(oldest.first);
        kept_.pop_back();
    }
}

std::size_t SharedAnswers::computed() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return computed_;
}

#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "explorer/api.h"

// Answers shared between requests: a job asked by many at once (a class
// of students on the same numbers) is computed once, the others waiting
// for it, and the most recent answers are kept, up to a bound in bytes,
// so that asking again costs nothing. Keys are the answers' ETags
// (explorer/etag.h), which name the job whatever the form of its numbers.
class SharedAnswers {
public:
    explicit SharedAnswers(std::size_t most_bytes) : most_bytes_(most_bytes) {}

    // The answer for `key`: kept, being computed by another request (then
    // waited for), or computed here by `compute`. Only whole answers (200)
    // are kept; a refusal is computed each time, for it costs nothing.
    Answer get(const std::string& key, const std::function<Answer()>& compute);

    // How many answers were computed here, for tests and the bench.
    std::size_t computed() const;

private:
    struct InFlight {
        bool done = false;
        Answer answer;
    };

    // The computation for `key` is over: its answer to those waiting, and
    // kept where whole.
    void settle(const std::string& key, InFlight& mine, const Answer& answer);
    void keep(const std::string& key, const Answer& answer);  // under the lock

    const std::size_t most_bytes_;
    mutable std::mutex mutex_;
    std::condition_variable finished_;
    std::map<std::string, std::shared_ptr<InFlight>> in_flight_;
    // Most recent first; each key's place in it.
    std::list<std::pair<std::string, Answer>> kept_;
    std::map<std::string, std::list<std::pair<std::string, Answer>>::iterator> where_;
    std::size_t kept_bytes_ = 0;
    std::size_t computed_ = 0;
};

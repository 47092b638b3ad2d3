#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "explorer/routes.h"

// What the request targets seen before came to: a target names one job of
// one route, so its refusal before work, its answer's key and its ETag are
// worked out once, and a request for an answer kept (a class on the same
// numbers, a page reloaded) is answered without parsing a number again.
// Only targets past their refusal are remembered, up to a bound in bytes;
// past it the table starts again empty.
class KnownTargets {
public:
    struct Known {
        const Route* route;
        std::string key;   // the answer's key (explorer/etag.h)
        std::string etag;  // and its tag
    };

    explicit KnownTargets(std::size_t most_bytes) : most_bytes_(most_bytes) {}

    std::optional<Known> find(const std::string& target) const {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto found = known_.find(target);
        if (found == known_.end()) return std::nullopt;
        return found->second;
    }

    void remember(const std::string& target, const Known& known) {
        const std::size_t bytes = target.size() + known.key.size() + known.etag.size();
        const std::lock_guard<std::mutex> lock(mutex_);
        if (known_.count(target) != 0) return;
        if (bytes_ + bytes > most_bytes_) {
            known_.clear();
            bytes_ = 0;
        }
        known_.emplace(target, known);
        bytes_ += bytes;
    }

private:
    const std::size_t most_bytes_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Known> known_;
    std::size_t bytes_ = 0;
};

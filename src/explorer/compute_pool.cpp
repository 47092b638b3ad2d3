#include "explorer/compute_pool.h"

#include <algorithm>
#include <system_error>

#include "system/threads.h"

ComputePool::ComputePool(std::size_t workers, std::size_t most_queued) : most_queued_(most_queued) {
    if (workers == 0) workers = 1;
    workers_.reserve(workers + 1);
    // The light lane's own worker first: a pool has it whatever else.
    workers_.push_back(start_thread([this] { work(true); }));
    for (std::size_t k = 0; k < workers; ++k) {
        try {
            workers_.push_back(start_thread([this] { work(false); }));
        } catch (const std::system_error&) {
            // Fewer threads than CPUs (a process limit): slower, not wrong,
            // as long as there is one for each lane.
            if (workers_.size() < 2) throw;
            break;
        }
    }
    share_ = std::max<std::size_t>(1, (workers_.size() - 1) / 2);
}

ComputePool::~ComputePool() { stop(); }

bool ComputePool::submit(std::function<void()> task, Lane lane, const std::string& client,
                         std::size_t threads) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (ended_ || light_.size() + heavy_.size() >= most_queued_) return false;
        if (lane == Lane::light) {
            light_.push_back(std::move(task));
        } else {
            heavy_.push_back({std::move(task), client, std::max<std::size_t>(1, threads)});
        }
    }
    // One worker woken for it, not all (a download's blocks come a
    // thousand a second); a light task may also be the light lane's own
    // worker's, should every other be busy.
    ready_.notify_one();
    if (lane == Lane::light) light_ready_.notify_one();
    return true;
}

void ComputePool::stop() {
    stopping_ = true;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (ended_) return;
        ended_ = true;
    }
    ready_.notify_all();
    light_ready_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

std::deque<ComputePool::Heavy>::iterator ComputePool::runnable() {
    // Once ended, the shares no longer hold: what is queued only says so.
    if (ended_) return heavy_.begin();
    // The first whose client is within its share; a client over it is
    // passed by the others.
    const auto first = std::find_if(heavy_.begin(), heavy_.end(), [this](const Heavy& h) {
        const auto running = running_.find(h.client);
        return running == running_.end() || running->second < share_;
    });
    // Without room for its threads it waits, and so do those behind it:
    // no lighter task passes it.
    if (first != heavy_.end() && heavy_threads_ != 0 && heavy_threads_ + first->threads > workers())
        return heavy_.end();
    return first;
}

void ComputePool::work(bool light_only) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        (light_only ? light_ready_ : ready_).wait(lock, [&] {
            return !light_.empty() || (!light_only && runnable() != heavy_.end()) || ended_;
        });
        if (!light_.empty()) {
            std::function<void()> task = std::move(light_.front());
            light_.pop_front();
            lock.unlock();
            task();
            lock.lock();
            continue;
        }
        const auto found = light_only ? heavy_.end() : runnable();
        if (found == heavy_.end()) {
            if (ended_ && (light_only || heavy_.empty())) return;  // ended, and nothing left for it
            continue;
        }
        Heavy heavy = std::move(*found);
        heavy_.erase(found);
        ++running_[heavy.client];
        heavy_threads_ += heavy.threads;
        lock.unlock();
        heavy.task();
        heavy.task = nullptr;  // what it holds goes before the next is taken
        lock.lock();
        if (--running_[heavy.client] == 0) running_.erase(heavy.client);
        heavy_threads_ -= heavy.threads;
        ready_.notify_all();  // the client's next heavy task may now run, or two lighter ones
    }
}

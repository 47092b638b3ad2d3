#include "explorer/compute_pool.h"

#include <system_error>

#include "system/threads.h"

ComputePool::ComputePool(std::size_t workers, std::size_t most_queued) : most_queued_(most_queued) {
    if (workers == 0) workers = 1;
    workers_.reserve(workers);
    for (std::size_t k = 0; k < workers; ++k) {
        try {
            workers_.push_back(start_thread([this] { work(); }));
        } catch (const std::system_error&) {
            // Fewer threads than cores (a process limit): slower, not wrong,
            // as long as there is one.
            if (workers_.empty()) throw;
            break;
        }
    }
}

ComputePool::~ComputePool() { stop(); }

bool ComputePool::submit(std::function<void()> task) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (ended_ || queue_.size() >= most_queued_) return false;
        queue_.push_back(std::move(task));
    }
    ready_.notify_one();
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
    for (std::thread& worker : workers_) worker.join();
}

void ComputePool::work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            ready_.wait(lock, [this] { return !queue_.empty() || ended_; });
            if (queue_.empty()) return;  // ended, and nothing left
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        task();
    }
}

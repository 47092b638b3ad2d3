#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The explorer's computations, apart from its connections: a fixed number
// of workers (one a core) taking tasks from a bounded queue in order. A
// connection waiting for its answer holds no worker, and a worker never
// waits on a client.
class ComputePool {
public:
    ComputePool(std::size_t workers, std::size_t most_queued);
    ~ComputePool();
    ComputePool(const ComputePool&) = delete;
    ComputePool& operator=(const ComputePool&) = delete;

    // Queues `task`; false when the queue is full (or the pool stopping),
    // and then `task` is not run.
    bool submit(std::function<void()> task);

    // Set once the pool stops: every computation checks it beside its own
    // stop, and ends at once; the tasks still queued run so (their
    // answers say the server is stopping) and the workers end.
    const std::atomic<bool>& stopping() const { return stopping_; }
    void stop();

    std::size_t workers() const { return workers_.size(); }

private:
    void work();

    const std::size_t most_queued_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
    bool ended_ = false;
    std::vector<std::thread> workers_;
};

#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The explorer's computations, apart from its connections: a fixed number
// of workers (one a CPU) taking tasks from a bounded queue. A connection
// waiting for its answer holds no worker, and a worker never waits on a
// client.
//
// Tasks go in one of two lanes. A light one (a short flight, a block of a
// download) never waits behind heavy ones: every worker takes light tasks
// first, and one more worker takes nothing else, so that a light task
// finds one free even while heavy tasks hold all the others. Heavy tasks
// run in order, but one client (its address) holds at most half the
// workers with them (one at least): another client's heavy task, queued
// behind a burst of the first one's, runs as soon as a worker is free.
// A heavy task that runs threads of its own (a study, its two laws side
// by side) counts as that many workers: the heavy tasks running never
// take more threads than the pool has workers (but one may always run),
// and one waiting for room keeps its turn.
class ComputePool {
public:
    enum class Lane { light, heavy };

    ComputePool(std::size_t workers, std::size_t most_queued);
    ~ComputePool();
    ComputePool(const ComputePool&) = delete;
    ComputePool& operator=(const ComputePool&) = delete;

    // Queues `task` in `lane` for `client`; false when the queue is full
    // (or the pool stopping), and then `task` is not run.
    bool submit(std::function<void()> task, Lane lane = Lane::light, const std::string& client = "",
                std::size_t threads = 1);

    // Set once the pool stops: every computation checks it beside its own
    // stop, and ends at once; the tasks still queued run so (their
    // answers say the server is stopping) and the workers end.
    const std::atomic<bool>& stopping() const { return stopping_; }
    void stop();

    // The workers that take heavy tasks (the light lane's own one besides).
    std::size_t workers() const { return workers_.size() - 1; }
    // The heavy tasks one client may run at once.
    std::size_t client_share() const { return share_; }

private:
    struct Heavy {
        std::function<void()> task;
        std::string client;
        std::size_t threads;
    };

    void work(bool light_only);
    // The first heavy task whose client is within its share, where there is
    // room for its threads; end() for none.
    std::deque<Heavy>::iterator runnable();  // under the lock

    const std::size_t most_queued_;
    std::size_t share_ = 1;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::condition_variable ready_;        // for the workers of both lanes
    std::condition_variable light_ready_;  // for the light lane's own one
    std::deque<std::function<void()>> light_;
    std::deque<Heavy> heavy_;
    std::map<std::string, std::size_t> running_;  // heavy tasks running, by client
    std::size_t heavy_threads_ = 0;               // the threads they run on
    bool ended_ = false;
    std::vector<std::thread> workers_;
};

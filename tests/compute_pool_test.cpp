// The pool's two lanes: a light task is never queued behind heavy ones,
// and one client's heavy tasks take at most its share of the workers.
#include "explorer/compute_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "test_support.h"

namespace {

using Lane = ComputePool::Lane;

// Heavy tasks that hold their worker until let go, counted by client.
struct HeldTasks {
    std::atomic<bool> let_go{false};
    std::atomic<int> running{0}, running_a{0}, done{0};

    void submit(ComputePool& pool, const std::string& client, std::size_t threads = 1) {
        ASSERT_TRUE(pool.submit(
            [this, a = client == "a"] {
                ++running;
                if (a) ++running_a;
                while (!let_go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (a) --running_a;
                --running;
                ++done;
            },
            Lane::heavy, client, threads));
    }
};

// Lets the held tasks go when a test ends, failed or not, before the
// pool (declared after the tasks, before this) joins its workers.
struct LetGoAtTheEnd {
    HeldTasks& held;
    ~LetGoAtTheEnd() { held.let_go = true; }
};

bool within_seconds(const std::function<bool()>& ready) {
    return test_support::wait_until(ready, std::chrono::seconds(10));
}

TEST(ComputePool, ALightTaskRunsWhileHeavyOnesHoldEveryWorker) {
    HeldTasks held;
    ComputePool pool(2, 64);
    const LetGoAtTheEnd at_the_end{held};
    for (const char* client : {"a", "b", "c", "d"}) held.submit(pool, client);
    ASSERT_TRUE(within_seconds([&] { return held.running == 2; }));
    std::atomic<bool> light_done{false};
    ASSERT_TRUE(pool.submit([&] { light_done = true; }, Lane::light, "c"));
    EXPECT_TRUE(within_seconds([&] { return light_done.load(); })) << "the light task waited";
    EXPECT_EQ(held.running, 2) << "a heavy task took the light lane's worker";
    held.let_go = true;
    EXPECT_TRUE(within_seconds([&] { return held.done == 4; }));
}

TEST(ComputePool, OneClientHoldsAtMostItsShareOfTheWorkers) {
    HeldTasks held;
    ComputePool pool(4, 64);
    const LetGoAtTheEnd at_the_end{held};
    ASSERT_EQ(pool.client_share(), 2U);
    for (int k = 0; k < 4; ++k) held.submit(pool, "a");
    ASSERT_TRUE(within_seconds([&] { return held.running_a >= 2; }));
    // Queued behind a's two waiting tasks, b's starts on a free worker.
    held.submit(pool, "b");
    EXPECT_TRUE(within_seconds([&] { return held.running == 3; })) << "another client waited behind a";
    EXPECT_EQ(held.running_a, 2) << "a took more than its share";
    held.let_go = true;
    EXPECT_TRUE(within_seconds([&] { return held.done == 5; }));
}

// A task that runs two threads of its own (a study's two laws) takes two
// workers' room: on two workers, another client's task waits for it,
// while light tasks still run; alone on one worker it runs all the same.
TEST(ComputePool, ATaskOfTwoThreadsCountsAsTwoWorkers) {
    HeldTasks held;
    ComputePool pool(2, 64);
    const LetGoAtTheEnd at_the_end{held};
    held.submit(pool, "a", 2);
    ASSERT_TRUE(within_seconds([&] { return held.running == 1; }));
    held.submit(pool, "b");
    std::atomic<bool> light_done{false};
    ASSERT_TRUE(pool.submit([&] { light_done = true; }, Lane::light, "b"));
    EXPECT_TRUE(within_seconds([&] { return light_done.load(); })) << "the light task waited";
    EXPECT_EQ(held.running, 1) << "b's task ran beside the two threads of a's on two workers";
    held.let_go = true;
    EXPECT_TRUE(within_seconds([&] { return held.done == 2; }));

    HeldTasks alone;
    ComputePool one(1, 64);
    const LetGoAtTheEnd then{alone};
    alone.submit(one, "a", 2);
    EXPECT_TRUE(within_seconds([&] { return alone.running == 1; }))
        << "a task of two threads never ran on one worker";
}

// A task waiting for room for its threads keeps its turn: a lighter
// heavy task queued after it does not pass it (a stream of long flights
// would otherwise keep a study waiting for ever).
TEST(ComputePool, ATaskWaitingForRoomKeepsItsTurn) {
    HeldTasks held;
    ComputePool pool(2, 64);
    const LetGoAtTheEnd at_the_end{held};
    held.submit(pool, "a");
    ASSERT_TRUE(within_seconds([&] { return held.running == 1; }));
    held.submit(pool, "b", 2);  // no room for its two threads beside a's
    held.submit(pool, "c");
    // A light task after them, run once the workers have looked at the queue.
    std::atomic<bool> light_done{false};
    ASSERT_TRUE(pool.submit([&] { light_done = true; }, Lane::light, "d"));
    ASSERT_TRUE(within_seconds([&] { return light_done.load(); }));
    EXPECT_EQ(held.running, 1) << "c's task passed b's, which waits for room";
    held.let_go = true;
    EXPECT_TRUE(within_seconds([&] { return held.done == 3; }));
}

// With one worker, a client's share is that worker; the tasks still
// queued when the pool stops run (and so say the server is stopping).
TEST(ComputePool, OneWorkerIsAShareOfOneAndAStopRunsWhatIsQueued) {
    std::atomic<int> done{0};
    {
        ComputePool pool(1, 64);
        EXPECT_EQ(pool.workers(), 1U);
        EXPECT_EQ(pool.client_share(), 1U);
        for (int k = 0; k < 3; ++k) ASSERT_TRUE(pool.submit([&] { ++done; }, Lane::heavy, "a"));
        pool.stop();
        EXPECT_FALSE(pool.submit([&] { ++done; }, Lane::light, "a"));
    }
    EXPECT_EQ(done, 3);
}

}  // namespace

// Answers shared between requests: one job asked at once is computed once,
// a kept one costs nothing, refusals are not kept, the bytes kept stay
// within their bound, and a computation whose askers all left stops.
#include "explorer/shared_answers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "system/side_by_side.h"
#include "test_support.h"

namespace {

Answer whole(const std::string& body) { return {200, "application/json", body}; }

// The answer of one asker, waited for.
class Asked {
public:
    std::function<void(const SharedAnswer&)> deliver() {
        return [this](const SharedAnswer& a) { promise_.set_value(a); };
    }
    SharedAnswer get() { return future_.get(); }
    bool delivered() { return future_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

private:
    std::promise<SharedAnswer> promise_;
    std::future<SharedAnswer> future_ = promise_.get_future();
};

// Asks `key` and waits for its answer.
SharedAnswer ask(SharedAnswers& shared, const std::string& key, const std::function<Answer()>& compute) {
    Asked asked;
    shared.get(
        key, [&](const std::atomic<bool>&) { return compute(); }, asked.deliver());
    return asked.get();
}

TEST(SharedAnswers, OneJobAskedAtOnceIsComputedOnce) {
    ComputePool pool(4, 64);
    SharedAnswers shared(1 << 20, pool);
    std::atomic<int> computing{0};
    std::atomic<bool> may_finish{false};
    std::vector<Asked> asked(16);
    for (Asked& a : asked) {
        shared.get(
            "job",
            [&](const std::atomic<bool>&) {
                ++computing;
                // Held until every asker has come: they all find it running.
                while (!may_finish) std::this_thread::yield();
                return whole("figures");
            },
            a.deliver());
    }
    may_finish = true;
    for (Asked& a : asked) EXPECT_EQ(a.get()->body, "figures");
    EXPECT_EQ(computing, 1);
    EXPECT_EQ(shared.computed(), 1U);
}

TEST(SharedAnswers, AKeptAnswerCostsNothingAndARefusalIsNotKept) {
    ComputePool pool(2, 64);
    SharedAnswers shared(1 << 20, pool);
    int computed = 0;
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(ask(shared, "a", [&] { return ++computed, whole("A"); })->body, "A");
    EXPECT_EQ(computed, 1);
    EXPECT_EQ(shared.kept("a")->body, "A");
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(ask(shared, "bad", [&] { return ++computed, error_answer(400, "no"); })->status, 400);
    EXPECT_EQ(computed, 4);
    EXPECT_EQ(shared.kept("bad"), nullptr);
}

TEST(SharedAnswers, TheOldestGoWhenTheBoundIsPassed) {
    ComputePool pool(2, 64);
    SharedAnswers shared(4000, pool);
    int computed = 0;
    const std::string kilobyte(900, 'x');
    for (const char* key : {"1", "2", "3", "4", "5"})
        ask(shared, key, [&] { return ++computed, whole(kilobyte); });
    EXPECT_EQ(computed, 5);
    ask(shared, "5", [&] { return ++computed, whole(kilobyte); });
    EXPECT_EQ(computed, 5) << "the newest is kept";
    ask(shared, "1", [&] { return ++computed, whole(kilobyte); });
    EXPECT_EQ(computed, 6) << "the oldest went";
    const std::string huge(2000, 'h');
    ask(shared, "huge", [&] { return ++computed, whole(huge); });
    ask(shared, "huge", [&] { return ++computed, whole(huge); });
    EXPECT_EQ(computed, 8) << "an answer of more than a quarter of the bound is not kept";
}

// The computation stops once the last of its askers has left, and is not
// kept; while one asker stays, it runs on for that one.
TEST(SharedAnswers, AComputationStopsWhenAllItsAskersHaveLeft) {
    ComputePool pool(2, 64);
    SharedAnswers shared(1 << 20, pool);
    std::atomic<bool> stopped{false};
    // The computation looks at its stop flag when the test asks it to, and
    // says what it saw: after one asker left, while the other stays.
    std::atomic<int> looks_asked{0}, looks_done{0};
    std::atomic<bool> seen_stopped{false};
    const Computation until_stopped = [&](const std::atomic<bool>& stop) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!stop && std::chrono::steady_clock::now() < give_up) {
            if (looks_asked > looks_done) {
                seen_stopped = stop.load();
                ++looks_done;
            }
            std::this_thread::yield();
        }
        stopped = stop.load();
        return whole("late");
    };
    Asked first, second;
    const SharedAnswers::Ticket one = shared.get("job", until_stopped, first.deliver());
    const SharedAnswers::Ticket two = shared.get("job", until_stopped, second.deliver());
    shared.leave(one);
    ++looks_asked;
    ASSERT_TRUE(test_support::wait_until([&] { return looks_done > 0 || stopped; }, std::chrono::seconds(5)));
    EXPECT_FALSE(seen_stopped || stopped) << "one asker is still waiting";
    shared.leave(two);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!stopped && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_TRUE(stopped);
    pool.stop();
    EXPECT_EQ(shared.kept("job"), nullptr) << "a stopped answer is nobody's";
    EXPECT_FALSE(first.delivered());
}

// Past its CPU budget a computation is stopped, whichever of its threads
// spent it (here two that start_thread started from the worker, the
// worker itself only waiting), and its answer is a 422 that is kept.
TEST(SharedAnswers, AComputationPastItsCpuBudgetIsStoppedAndItsRefusalKept) {
    ComputePool pool(1, 8);
    SharedAnswers shared(1 << 20, pool, 0.05);
    std::atomic<bool> seen_stopped{false};
    EXPECT_EQ(ask(shared, "quick", [] { return whole("quick"); })->status, 200)
        << "a short computation is within its budget";
    Asked asked;
    shared.get(
        "spinning",
        [&](const std::atomic<bool>& stop) {
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            side_by_side(2, [&](std::size_t) {
                while (!stop && std::chrono::steady_clock::now() < give_up) {
                }
            });
            seen_stopped = stop.load();
            return whole("finished");
        },
        asked.deliver());
    const SharedAnswer refused = asked.get();
    EXPECT_TRUE(seen_stopped);
    EXPECT_EQ(refused->status, 422);
    EXPECT_NE(refused->body.find("this job would take more than 0.05 s of the server's time"),
              std::string::npos)
        << refused->body;
    int computed_again = 0;
    EXPECT_EQ(ask(shared, "spinning", [&] { return ++computed_again, whole("x"); })->status, 422);
    EXPECT_EQ(computed_again, 0);
}

// The same job asked again just after its last asker left finds it still
// running (it has spent none of its grace, waiting without work) and
// waits for its answer: it is computed once.
TEST(SharedAnswers, AJobAskedAgainAfterItsAskerLeftFindsItRunning) {
    ComputePool pool(1, 8);
    SharedAnswers shared(1 << 20, pool);
    std::atomic<bool> may_finish{false};
    std::atomic<bool> seen_stopped{false};
    Asked first, second;
    const SharedAnswers::Ticket one = shared.get(
        "job",
        [&](const std::atomic<bool>& stop) {
            while (!may_finish && !stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            seen_stopped = stop.load();
            return whole("figures");
        },
        first.deliver());
    shared.leave(one);
    shared.get(
        "job", [](const std::atomic<bool>&) { return whole("computed again"); }, second.deliver());
    may_finish = true;
    EXPECT_EQ(second.get()->body, "figures");
    EXPECT_FALSE(seen_stopped);
    EXPECT_FALSE(first.delivered());
    EXPECT_EQ(shared.computed(), 1U);
}

// A full queue is a 503 for the askers of that job, never a wait.
TEST(SharedAnswers, AFullPoolIsABusyAnswer) {
    ComputePool pool(1, 1);  // a worker, the light lane's own, and room for one task
    SharedAnswers shared(1 << 20, pool);
    std::atomic<bool> may_finish{false};
    // Whatever fails, the held computations end before the pool does.
    struct Release {
        std::atomic<bool>& flag;
        ~Release() { flag = true; }
    } release{may_finish};
    std::atomic<int> begun{0};
    const Computation held = [&](const std::atomic<bool>&) {
        ++begun;
        while (!may_finish) std::this_thread::yield();
        return whole("x");
    };
    Asked running, also_running, queued, refused;
    // Each taken by a worker before the next is queued (the queue holds
    // one): both workers hold one, and the queue is empty again.
    shared.get("running", held, running.deliver());
    ASSERT_TRUE(test_support::wait_until([&] { return begun == 1; }, std::chrono::seconds(10)));
    shared.get("also running", held, also_running.deliver());
    ASSERT_TRUE(test_support::wait_until([&] { return begun == 2; }, std::chrono::seconds(10)));
    shared.get("queued", held, queued.deliver());
    shared.get("refused", held, refused.deliver());
    ASSERT_TRUE(refused.delivered());
    EXPECT_EQ(refused.get()->status, 503);
    may_finish = true;
    EXPECT_EQ(running.get()->status, 200);
    EXPECT_EQ(also_running.get()->status, 200);
    EXPECT_EQ(queued.get()->status, 200);
}

}  // namespace

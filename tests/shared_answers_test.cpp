// Answers shared between requests: one job asked at once is computed once,
// a kept one costs nothing, refusals are not kept, and the bytes kept stay
// within their bound.
#include "explorer/shared_answers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

Answer whole(const std::string& body) { return {200, "application/json", body}; }

TEST(SharedAnswers, OneJobAskedAtOnceIsComputedOnce) {
    SharedAnswers shared(1 << 20);
    std::atomic<int> computing{0};
    std::atomic<bool> may_finish{false};
    std::vector<std::thread> askers;
    std::vector<std::string> got(16);
    for (std::size_t k = 0; k < got.size(); ++k) {
        askers.emplace_back([&, k] {
            got[k] = shared
                         .get("job",
                              [&] {
                                  ++computing;
                                  // Held until every asker has come: they all find it running.
                                  while (!may_finish) std::this_thread::yield();
                                  return whole("figures");
                              })
                         .body;
        });
    }
    while (computing == 0) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the others reach the wait
    may_finish = true;
    for (std::thread& t : askers) t.join();
    EXPECT_EQ(computing, 1);
    EXPECT_EQ(shared.computed(), 1U);
    for (const std::string& body : got) EXPECT_EQ(body, "figures");
}

TEST(SharedAnswers, AKeptAnswerCostsNothingAndARefusalIsNotKept) {
    SharedAnswers shared(1 << 20);
    int computed = 0;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(shared.get("a", [&] { return ++computed, whole("A"); }).body, "A");
    EXPECT_EQ(computed, 1);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(shared.get("bad", [&] { return ++computed, error_answer(400, "no"); }).status, 400);
    }
    EXPECT_EQ(computed, 4);
}

TEST(SharedAnswers, TheOldestGoWhenTheBoundIsPassed) {
    SharedAnswers shared(4000);
    int computed = 0;
    const std::string kilobyte(900, 'x');
    for (const char* key : {"1", "2", "3", "4", "5"})
        shared.get(key, [&] { return ++computed, whole(kilobyte); });
    EXPECT_EQ(computed, 5);
    shared.get("5", [&] { return ++computed, whole(kilobyte); });
    EXPECT_EQ(computed, 5) << "the newest is kept";
    shared.get("1", [&] { return ++computed, whole(kilobyte); });
    EXPECT_EQ(computed, 6) << "the oldest went";
    const std::string huge(2000, 'h');
    shared.get("huge", [&] { return ++computed, whole(huge); });
    shared.get("huge", [&] { return ++computed, whole(huge); });
    EXPECT_EQ(computed, 8) << "an answer of more than a quarter of the bound is not kept";
}

}  // namespace

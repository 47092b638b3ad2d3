// The headers every answer carries, and the two that depend on it.
#include "explorer/answer_headers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Looks a header up by its exact name. A name found twice comes back as "(given 2 times)", which
// equals none of the expected values, so a doubled header fails its check. An absent one comes
// back as the empty string, which is how the cases below say that no Retry-After is sent.
std::string header(const HttpAnswer& a, const std::string& name) {
    std::string found;
    int times = 0;
    for (const auto& [n, value] : a.headers) {
        if (n == name) found = value, ++times;
    }
    return times > 1 ? "(given " + std::to_string(times) + " times)" : found;
}

TEST(AnswerHeaders, EveryAnswerIsLockedToItsPageAndUncachedUnlessItSaysSo) {
    const struct {
        const char* name;
        int status;
        const char* caching;  // the answer's own, or none
        const char* cache_control;
        const char* retry_after;
    } cases[] = {
        {"AWholeAnswer", 200, "public, max-age=86400", "public, max-age=86400", ""},
        {"ARefusal", 400, nullptr, "no-store", ""},
        {"APoolFull", 503, nullptr, "no-store", "1"},
        {"AStillValidCopy", 304, "no-cache", "no-cache", ""},
    };
    for (const auto& c : cases) {
        HttpAnswer a;
        a.status = c.status;
        // Set before add_common_headers runs, so that the case shows the answer's own caching
        // kept, neither replaced by no-store nor joined by a second header.
        if (c.caching != nullptr) a.headers.emplace_back("Cache-Control", c.caching);
        add_common_headers(a);
        EXPECT_EQ(header(a, "Cache-Control"), c.cache_control) << c.name;
        EXPECT_EQ(header(a, "Retry-After"), c.retry_after) << c.name;
        EXPECT_EQ(header(a, "X-Content-Type-Options"), "nosniff") << c.name;
        EXPECT_EQ(header(a, "Referrer-Policy"), "no-referrer") << c.name;
        // rfind from position 0 can match at the very start and nowhere else, so the policy must
        // begin with this directive.
        EXPECT_EQ(header(a, "Content-Security-Policy").rfind("default-src 'self'", 0), 0U) << c.name;
        EXPECT_NE(header(a, "Content-Security-Policy").find("frame-ancestors 'none'"), std::string::npos)
            << c.name;
    }
}

}  // namespace

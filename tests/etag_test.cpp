// The answers' ETags: one a job, whatever the form of its numbers, and the
// If-None-Match lists that name them.
#include "explorer/etag.h"

#include <gtest/gtest.h>

namespace {

// The base job: the first test rewrites values in copies of it, so a tag that changes or holds can
// be put down to those values.
const QueryParameters typical{
    {"step", "0.1"}, {"angle", "45"}, {"weight", "1"}, {"resistance", "0.1"}, {"speed", "10"}};

TEST(AnswerEtag, IsOneAJobWhateverTheFormOfItsNumbers) {
    const std::string tag = answer_etag("/api/flights", typical, 3);
    EXPECT_EQ(tag.front(), '"');
    EXPECT_EQ(tag.back(), '"');
    QueryParameters same = typical;
    // "0.10" and "1e1" equal 0.1 and 10 as numbers, so a tag hashed from the raw text would fail
    // here.
    same.find("step")->second = "0.10";
    same.find("speed")->second = "1e1";
    EXPECT_EQ(answer_etag("/api/flights", same, 3), tag);
    // 45.000001 would print as 45 at six significant digits, so this row catches a tag built from
    // rounded numbers.
    const struct {
        const char* name;
        const char* parameter;
        const char* value;
    } others[] = {{"AnotherStep", "step", "0.01"}, {"AnotherAngle", "angle", "45.000001"}};
    for (const auto& o : others) {
        QueryParameters other = typical;
        // The iterator is dereferenced unchecked: a row's parameter must be a key of `typical`.
        other.find(o.parameter)->second = o.value;
        EXPECT_NE(answer_etag("/api/flights", other, 3), tag) << o.name;
    }
    EXPECT_NE(answer_etag("/api/study", typical, 3), tag) << "another path";
    EXPECT_NE(answer_etag("/api/flights", typical, 2), tag) << "another exponent width";
}

TEST(EtagMatches, NamesTheTagInAListWeakOrStar) {
    // The quotes are part of the tag, which is why the bare digits in "Unquoted" must not match.
    const std::string tag = "\"0123456789abcdef\"";
    // "Another" differs in its last digit alone, so comparing a prefix would fail.
    const struct {
        const char* name;
        std::string header;
        bool matches;
    } cases[] = {
        {"Itself", tag, true},
        {"InAList", "\"aaaa\", " + tag + " ,\"bbbb\"", true},
        {"Weak", "W/" + tag, true},
        {"Star", "*", true},
        {"Another", "\"0123456789abcdee\"", false},
        {"Unquoted", "0123456789abcdef", false},
        {"Empty", "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(etag_matches(c.header, tag), c.matches) << c.name;
}

}  // namespace

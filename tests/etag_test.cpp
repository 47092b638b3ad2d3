// The answers' ETags: one a job, whatever the form of its numbers, and the
// If-None-Match lists that name them.
#include "explorer/etag.h"

#include <gtest/gtest.h>

#include "study/study.h"

namespace {

// Each test copies this job before changing it. The edits below write through find(...)->second
// with no check, so a name they look up must be present here.
const QueryParameters typical{
    {"step", "0.1"}, {"angle", "45"}, {"weight", "1"}, {"resistance", "0.1"}, {"speed", "10"}};

TEST(AnswerEtag, IsOneAJobWhateverTheFormOfItsNumbers) {
    const std::string tag = answer_etag("/api/flights", typical, 3);
    EXPECT_EQ(tag.front(), '"');
    EXPECT_EQ(tag.back(), '"');
    QueryParameters same = typical;
    // 0.10 reads as the same double as 0.1, and 1e1 as the same as 10, so the tag must stay put; a
    // tag taken from the raw text would change.
    same.find("step")->second = "0.10";
    same.find("speed")->second = "1e1";
    EXPECT_EQ(answer_etag("/api/flights", same, 3), tag);
    // Each case changes one parameter to another number. 45.000001 needs eight significant digits:
    // printed with six it would become 45 and wrongly share the typical job's tag.
    const struct {
        const char* name;
        const char* parameter;
        const char* value;
    } others[] = {{"AnotherStep", "step", "0.01"}, {"AnotherAngle", "angle", "45.000001"}};
    for (const auto& o : others) {
        QueryParameters other = typical;
        other.find(o.parameter)->second = o.value;
        EXPECT_NE(answer_etag("/api/flights", other, 3), tag) << o.name;
    }
    EXPECT_NE(answer_etag("/api/study", typical, 3), tag) << "another path";
    EXPECT_NE(answer_etag("/api/flights", typical, 2), tag) << "another exponent width";
}

// 128 bits are 32 hex digits, half of the full digest, set between the quotes that belong to the
// tag.
TEST(AnswerEtag, IsTheFirst128BitsOfTheKeysSha256) {
    // SHA-256("abc") begins ba7816bf 8f01cfea 414140de 5dae2223 (FIPS 180-2).
    EXPECT_EQ(answer_etag("abc"), "\"ba7816bf8f01cfea414140de5dae2223\"");
    // Ties the two overloads together, so the digest checked on a short key above also holds for
    // tags made from a request.
    EXPECT_EQ(answer_etag("/api/flights", typical, 3), answer_etag(answer_key("/api/flights", typical, 3)));
}

TEST(AnswerKey, IsTheJobItselfItsListsTakenAsNumbers) {
    const QueryParameters study{
        {"angle", "45"}, {"resistance", "0.1"}, {"speed", "10"}, {"steps", "0.1,0.01"}, {"weight", "1"}};
    // Numbers are looked for below with 17 significant digits, enough to tell any two doubles
    // apart: 0.1 becomes 0.10000000000000001, while 0.01 stays 0.01.
    const std::string key = answer_key("/api/study", study, 3);
    const struct {
        const char* name;
        const char* steps;
        // Order and length count, and an empty or unreadable item must not be dropped, or a
        // malformed list would get a good job's tag.
        bool same;
    } cases[] = {
        {"TrailingZero", "0.10,0.01", true}, {"Exponent", "1e-1,1e-2", true},
        {"AnotherStep", "0.1,0.02", false},  {"AnotherOrder", "0.01,0.1", false},
        {"OneStepLess", "0.1", false},       {"AnEmptyItem", "0.1,,0.01", false},
        {"NotANumber", "0.1,x", false},
    };
    for (const auto& c : cases) {
        QueryParameters other = study;
        other.find("steps")->second = c.steps;
        EXPECT_EQ(answer_key("/api/study", other, 3) == key, c.same) << c.name;
        EXPECT_EQ(answer_etag("/api/study", other, 3) == answer_etag(key), c.same) << c.name;
    }
    // The key holds every parameter's value: two jobs never share one.
    EXPECT_NE(key.find("steps=0.10000000000000001,0.01"), std::string::npos) << key;
}

// A parameter given as its default is the job without it: one answer,
// one tag; any other value another job.
TEST(AnswerKey, AParameterGivenAsItsDefaultIsTheJobWithoutIt) {
    // Leaves out variants, classic and steps on purpose: insert below adds an entry and does not
    // overwrite one.
    const QueryParameters bare{{"angle", "45"}, {"resistance", "0.1"}, {"speed", "10"}, {"weight", "1"}};
    const std::string key = answer_key("/api/study", bare, 3);
    // Defaults are compared as numbers, so 5e-3 matches 0.005; the last case lacks only the final
    // 0.0001, so a matching beginning is not enough.
    const struct {
        const char* name;
        const char* parameter;
        const char* value;
        bool same;
    } cases[] = {
        {"VariantsZero", "variants", "0", true},
        {"ClassicZero", "classic", "0", true},
        {"TheDefaultSteps", "steps", default_steps, true},
        {"TheDefaultStepsWrittenOtherwise", "steps",
         "0.10,0.05,0.02,0.01,5e-3,0.002,0.001,0.0005,0.0002,0.0001", true},
        {"VariantsOne", "variants", "1", false},
        {"ClassicOne", "classic", "1", false},
        {"TheDefaultStepsButOne", "steps", "0.1,0.05,0.02,0.01,0.005,0.002,0.001,0.0005,0.0002", false},
    };
    for (const auto& c : cases) {
        QueryParameters given = bare;
        given.insert({c.parameter, c.value});
        EXPECT_EQ(answer_key("/api/study", given, 3) == key, c.same) << c.name;
    }
}

TEST(EtagMatches, NamesTheTagInAListWeakOrStar) {
    // The quotes are part of the tag, which is why the bare digits fail below; the near miss
    // differs only in its last digit.
    const std::string tag = "\"0123456789abcdef\"";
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

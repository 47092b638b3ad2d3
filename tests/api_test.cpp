// The explorer's answers, without the server: the numbers of a request
// checked with the dialogue's words, the flights judged as
// trajectory-compare judges the program's files, the study's rows.
#include "explorer/api.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "common/methods.h"
#include "report_row.h"
#include "test_support.h"

namespace {

using nlohmann::json;

QueryParameters typical_job() {
    return {{"step", "0.1"}, {"angle", "45"}, {"weight", "1"}, {"resistance", "0.1"}, {"speed", "10"}};
}

struct Refusal {
    const char* name;
    const char* parameter;  // changed from the typical job; "" to leave it out
    const char* value;
    const char* error;
};

const Refusal refusals[] = {
    {"Missing", "step", nullptr, "missing step"},
    {"NotANumber", "angle", "abc", "angle: \"abc\" is not a number"},
    {"DecimalComma", "step", "0,1",
     "step: \"0,1\" is not a number (the decimal point is a full stop: 0.1, not 0,1)"},
    {"TrailingText", "speed", "10m", "speed: \"10m\" is not a number"},
    {"BeyondADouble", "weight", "1e999", "weight: \"1e999\" is too large for a double"},
    {"StepOfOne", "step", "1", "the step must be less than 1"},
    {"StepOfZero", "step", "0", "the step must not be 0"},
    {"ResistanceOfOne", "resistance", "1", "the value of the resistance must be less than 1"},
    {"Unknown", "colour", "red", "unknown parameter \"colour\""},
};

void PrintTo(const Refusal& r, std::ostream* out) { *out << r.name; }

class FlightsRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(FlightsRefusal, IsA400WithTheToolsWords) {
    const Refusal& r = GetParam();
    QueryParameters q = typical_job();
    q.erase(r.parameter);
    if (r.value != nullptr) q.insert({r.parameter, r.value});
    const Answer a = flights_answer(q, 3);
    EXPECT_EQ(a.status, 400);
    EXPECT_EQ(a.content_type, "application/json");
    EXPECT_EQ(json::parse(a.body), json({{"error", r.error}}));
}

INSTANTIATE_TEST_SUITE_P(Cases, FlightsRefusal, testing::ValuesIn(refusals),
                         [](const testing::TestParamInfo<Refusal>& info) {
                             return std::string(info.param.name);
                         });

TEST(FlightsAnswer, ARepeatedParameterIsRefused) {
    QueryParameters q = typical_job();
    q.insert({"step", "0.2"});
    EXPECT_EQ(json::parse(flights_answer(q, 3).body)["error"],
              "the parameter \"step\" is given more than once");
}

// The typical job's figures, cell for cell as trajectory-compare's report
// on the program's files has them (tests/data/typical/report.txt).
TEST(FlightsAnswer, TheTypicalJobHasTheReportsFigures) {
    const Answer a = flights_answer(typical_job(), 3);
    ASSERT_EQ(a.status, 200) << a.body;
    const json methods_json = json::parse(a.body)["methods"];
    ASSERT_EQ(methods_json.size(), method_count);
    const std::string report = test_support::read_file(std::string(TEST_DATA_DIR) + "/typical/report.txt");
    for (std::size_t k = 0; k < method_count; ++k) {
        const json& m = methods_json[k];
        EXPECT_EQ(m["file"], methods[k].file);
        const json& r = m["report"];
        const std::string row = report_row(methods[k].label, r);
        EXPECT_NE(report.find(row + "\n"), std::string::npos) << row;
        EXPECT_EQ(m["count"], std::stoll(r["points"].get<std::string>()));
        EXPECT_FALSE(m["cut"].get<bool>());
    }
}

TEST(StudyAnswer, RowsAreKeyedByTheCsvHeader) {
    const Answer a = study_answer(
        {{"angle", "45"}, {"weight", "1"}, {"resistance", "0.1"}, {"speed", "10"}, {"steps", "0.1,0.01"}});
    ASSERT_EQ(a.status, 200) << a.body;
    const json answer = json::parse(a.body);
    ASSERT_EQ(answer["rows"].size(), 4U);
    std::string keys;
    for (const auto& [key, value] : answer["rows"][0].items()) keys += key + ",";
    // nlohmann keeps keys sorted; the header's names, all of them.
    EXPECT_EQ(keys,
              "apex_error,flight_time_error,max_deviation,method,note,order,points,range,range_error,"
              "reference_range,step,");
    EXPECT_EQ(answer["rows"][0]["method"], "verlet-quadratic");
    EXPECT_TRUE(answer["rows"][0]["order"].is_null()) << "the first step has no order";
    EXPECT_EQ(answer["fits"].size(), 2U);
}

TEST(StudyAnswer, StepsBelowTheBoundOrTwiceAreRefused) {
    const QueryParameters base{{"angle", "45"}, {"weight", "1"}, {"resistance", "0.1"}, {"speed", "10"}};
    for (const auto& [steps, error] : std::initializer_list<std::pair<const char*, const char*>>{
             {"1e-6", "the step \"1e-6\" is below 1e-05, the smallest this server studies"},
             {"0.1,0.1", "the step \"0.1\" is listed twice"},
             {"0.1,", "the step \"\" is not a number"},
             {"2", "the step \"2\" must be less than 1"}}) {
        QueryParameters q = base;
        q.insert({"steps", steps});
        const Answer a = study_answer(q);
        EXPECT_EQ(a.status, 400) << steps;
        EXPECT_EQ(json::parse(a.body)["error"], error) << steps;
    }
}

}  // namespace

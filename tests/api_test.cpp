// The explorer's answers, without the server: the numbers of a request
// checked with the dialogue's words, the flights judged as
// trajectory-compare judges the program's files, the study's rows.
#include "explorer/api.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "domain/flight.h"
#include "domain/methods.h"
#include "report_row.h"
#include "study/integrator_run.h"
#include "study/richardson.h"
#include "study/study.h"
#include "test_support.h"

namespace {

using nlohmann::json;

// The values are text, as a query string carries them. The container keeps a repeated name, so a
// test that changes a parameter must erase it before inserting the new value; an insert alone
// gives the parameter twice.
QueryParameters typical_job() {
    return {{"step", "0.1"}, {"angle", "45"}, {"weight", "1"}, {"resistance", "0.1"}, {"speed", "10"}};
}

struct Refusal {
    const char* name;
    const char* parameter;  // changed from the typical job; "" to leave it out
    // Null leaves the parameter out of the request; anything else takes the place of the typical
    // job's value.
    const char* value;
    // The whole text of the answer's "error", compared word for word, so a change of wording in
    // the explorer has to be made here too.
    const char* error;
    const char* field;  // the number the page shows the words beside; nullptr for none
};

const Refusal refusals[] = {
    {"Missing", "step", nullptr, "missing step", "step"},
    {"NotANumber", "angle", "abc", "angle: \"abc\" is not a number", "angle"},
    {"DecimalComma", "step", "0,1",
     "step: \"0,1\" is not a number (the decimal point is a full stop: 0.1, not 0,1)", "step"},
    {"TrailingText", "speed", "10m", "speed: \"10m\" is not a number", "speed"},
    {"BeyondADouble", "weight", "1e999",
     "weight: \"1e999\" is too large: the largest number is about 1.8e308", "weight"},
    {"StepOfOne", "step", "1", "the step must be less than 1", "step"},
    {"StepOfZero", "step", "0", "the step must not be 0", "step"},
    {"ResistanceOfOne", "resistance", "1", "the value of the resistance must be less than 1", "resistance"},
    {"Unknown", "colour", "red", "unknown parameter \"colour\"", nullptr},
};

// GoogleTest finds this overload through the argument's type and prints a failing case by its
// name; without it the struct would be shown as raw bytes.
void PrintTo(const Refusal& r, std::ostream* out) { *out << r.name; }

class FlightsRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(FlightsRefusal, IsA400WithTheToolsWords) {
    const Refusal& r = GetParam();
    QueryParameters q = typical_job();
    // Erased first, because the insert below would otherwise add a second value and bring the
    // repeated-parameter refusal instead. For "colour" there is nothing to erase, and the insert
    // adds a parameter to the complete job.
    q.erase(r.parameter);
    if (r.value != nullptr) q.insert({r.parameter, r.value});
    const Answer a = flights_answer(q, 3);
    EXPECT_EQ(a.status, 400);
    EXPECT_EQ(a.content_type, "application/json");
    // The body is compared as a whole object, so a refusal without a field must leave "field" out
    // altogether, and no further key may appear beside these.
    json expected{{"error", r.error}};
    if (r.field != nullptr) expected["field"] = r.field;
    EXPECT_EQ(json::parse(a.body), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, FlightsRefusal, testing::ValuesIn(refusals),
                         [](const testing::TestParamInfo<Refusal>& info) {
                             return std::string(info.param.name);
                         });

TEST(FlightsAnswer, ARepeatedParameterIsRefused) {
    QueryParameters q = typical_job();
    // Inserted without an erase, so the job holds step as both 0.1 and 0.2.
    q.insert({"step", "0.2"});
    EXPECT_EQ(json::parse(flights_answer(q, 3).body)["error"],
              "the parameter \"step\" is given more than once");
}

// The typical job's figures, cell for cell as trajectory-compare's report
// on the program's files has them (tests/data/typical/report.txt).
TEST(FlightsAnswer, TheTypicalJobHasTheReportsFigures) {
    const Answer a = flights_answer(typical_job(), 3);
    // Stops here on a refusal and shows its words; the lines below index into an array that a
    // refusal does not have.
    ASSERT_EQ(a.status, 200) << a.body;
    const json methods_json = json::parse(a.body)["methods"];
    ASSERT_EQ(methods_json.size(), method_count);
    const std::string report = test_support::read_file(std::string(TEST_DATA_DIR) + "/typical/report.txt");
    for (std::size_t k = 0; k < method_count; ++k) {
        const json& m = methods_json[k];
        EXPECT_EQ(m["file"], methods[k].file);
        const json& r = m["report"];
        const std::string row = report_row(methods[k].label, r);
        // The newline ties the row to the end of a line in the report, so a row that is just the
        // beginning of a longer line does not pass.
        EXPECT_NE(report.find(row + "\n"), std::string::npos) << row;
        // The report's cells are text and count is a number, so the cell is converted before the
        // two are compared.
        EXPECT_EQ(m["count"], std::stoll(r["points"].get<std::string>()));
        EXPECT_FALSE(m["cut"].get<bool>());
    }
}

TEST(StudyAnswer, RowsAreKeyedByTheCsvHeader) {
    const Answer a = study_answer(
        {{"angle", "45"}, {"weight", "1"}, {"resistance", "0.1"}, {"speed", "10"}, {"steps", "0.1,0.01"}});
    ASSERT_EQ(a.status, 200) << a.body;
    const json answer = json::parse(a.body);
    // Two steps times the two methods studied when neither variants nor classic is asked for.
    ASSERT_EQ(answer["rows"].size(), 4U);
    // A comma follows each key, the last one too, so the expected text ends in "step,".
    std::string keys;
    for (const auto& [key, value] : answer["rows"][0].items()) keys += key + ",";
    // nlohmann keeps keys sorted; the header's names, all of them.
    EXPECT_EQ(keys,
              "apex_error,flight_time_error,max_deviation,method,note,order,points,range,range_error,"
              "reference_range,step,");
    EXPECT_EQ(answer["rows"][0]["method"], "verlet-quadratic");
    EXPECT_TRUE(answer["rows"][0]["order"].is_null()) << "the first step has no order";
    // One fit for each method, over all its steps, where the rows are one for each method and
    // step.
    EXPECT_EQ(answer["fits"].size(), 2U);
}

TEST(StudyAnswer, StepsBelowTheBoundOrTwiceAreRefused) {
    const QueryParameters base{{"angle", "45"}, {"weight", "1"}, {"resistance", "0.1"}, {"speed", "10"}};
    // The third case ends in a comma, which makes an empty second item rather than being ignored.
    // The base job has no steps of its own, so the inserted list is the one the answer reads.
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

// classic=1 adds the table's other integrators under each law, each fitted
// near its formal order; a value other than 0 or 1 is refused.
TEST(StudyAnswer, TheClassicIntegratorsComeWithClassic) {
    QueryParameters q{
        {"angle", "45"}, {"weight", "1"}, {"resistance", "0.1"}, {"speed", "10"}, {"classic", "1"}};
    const Answer a = study_answer(q);
    ASSERT_EQ(a.status, 200) << a.body;
    const json fits = json::parse(a.body)["fits"];
    const std::vector<Variant> studied = studied_methods(with_classic);
    ASSERT_EQ(fits.size(), studied.size());
    for (std::size_t m = 0; m < studied.size(); ++m) {
        EXPECT_EQ(fits[m]["method"], method_name(studied[m]));
        EXPECT_NEAR(fits[m]["order"].get<double>(), own_order(studied[m]), 0.15) << method_name(studied[m]);
    }
    q.erase("classic");
    q.insert({"classic", "yes"});
    EXPECT_EQ(json::parse(study_answer(q).body)["error"], "classic is 0 or 1");
}

// Work against precision: a point a method and step, its deviation the
// study's, its evaluations those its run counts.
TEST(WorkAnswer, IsTheStudysDeviationBesideTheWork) {
    const QueryParameters q{{"angle", "45"}, {"weight", "1"},       {"resistance", "0.1"},
                            {"speed", "10"}, {"steps", "0.1,0.01"}, {"classic", "1"}};
    const Answer a = work_answer(q);
    ASSERT_EQ(a.status, 200) << a.body;
    const json points = json::parse(a.body)["points"];
    const json rows = json::parse(study_answer(q).body)["rows"];
    ASSERT_EQ(points.size(), rows.size());
    const std::vector<Variant> studied = studied_methods(with_classic);
    for (std::size_t k = 0; k < points.size(); ++k) {
        const Variant v = studied[k % studied.size()];
        EXPECT_EQ(points[k]["method"], rows[k]["method"]);
        EXPECT_EQ(points[k]["max_deviation"], rows[k]["max_deviation"]);
        // As many as the run counts evaluating them.
        const double step = points[k]["step"].get<double>();
        IntegratorRun<double> run = start_run<double>(typed_parameters(step, 45, 1, 0.1, 10), v);
        (void)fly(RunAtSteps<double>{&run, step}, [](const PointIn<double>&, std::int64_t) { return true; });
        EXPECT_EQ(points[k]["evaluations"], evaluations_of(run)) << points[k]["method"];
        EXPECT_GT(points[k]["seconds"].get<double>(), 0);
    }
}

// An integrator of the table flown at the job's step: as many points as
// the study's run of it, its range the study's; an unknown name refused.
TEST(PathAnswer, IsTheStudysRunOfTheIntegrator) {
    QueryParameters q = typical_job();
    q.insert({"method", "rk4-quadratic"});
    const Answer a = path_answer(q);
    ASSERT_EQ(a.status, 200) << a.body;
    const json path = json::parse(a.body);
    const Variant rk4 = table_row(Law::quadratic, "rk4");
    const MethodFigures f = study_step({45, 1, 0.1, 10}, 0.1, {rk4}).methods[0];
    EXPECT_EQ(path["count"], f.points);
    EXPECT_DOUBLE_EQ(path["range"].get<double>(), f.range);
    EXPECT_DOUBLE_EQ(path["flight_time"].get<double>(), f.flight_time);
    EXPECT_FALSE(path["cut"].get<bool>());
    q.erase("method");
    q.insert({"method", "rk5"});
    const Answer unknown = path_answer(q);
    EXPECT_EQ(unknown.status, 400);
    EXPECT_EQ(json::parse(unknown.body)["error"], "no integrator is named \"rk5\": see /api/integrators");
    const json offered = json::parse(integrators_answer().body)["integrators"];
    EXPECT_EQ(offered.size(), studied_methods(every_method).size());
}

QueryParameters typical_study() {
    return {{"angle", "45"}, {"weight", "1"}, {"resistance", "0.1"}, {"speed", "10"}};
}

// The study's own rules, and the field the page shows each beside.
const Refusal study_refusals[] = {
    {"WeightOfZero", "weight", "0",
     "the weight must not be 0 for the study: a body of no weight has no flight", "weight"},
    {"ResistanceOfOne", "resistance", "1", "the value of the resistance must be less than 1", "resistance"},
    {"MissingSpeed", "speed", nullptr, "missing speed", "speed"},
    {"StepNotANumber", "steps", "0.1,abc", "the step \"abc\" is not a number", "step"},
    {"StepOfZero", "steps", "0.1,0", "the step \"0\" must be above 0", "step"},
    {"NegativeStep", "steps", "-0.1", "the step \"-0.1\" must be above 0", "step"},
    {"StepListedTwice", "steps", "0.1,0.10", "the step \"0.10\" is listed twice", "step"},
    {"TooManySteps", "steps", "0.1,0.09,0.08,0.07,0.06,0.05,0.04,0.03,0.02,0.015,0.012,0.011,0.0105",
     "more than 12 steps", nullptr},
    {"VariantsOfTwo", "variants", "2", "variants is 0 or 1", nullptr},
    {"RepeatedAngle", "angle", "45", "the parameter \"angle\" is given more than once", "angle"},
};

class StudyRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(StudyRefusal, IsA400BesideItsField) {
    const Refusal& r = GetParam();
    QueryParameters q = typical_study();
    if (std::string(r.name) != "RepeatedAngle") q.erase(r.parameter);
    if (r.value != nullptr) q.insert({r.parameter, r.value});
    const Answer a = study_answer(q);
    EXPECT_EQ(a.status, 400);
    json expected{{"error", r.error}};
    if (r.field != nullptr) expected["field"] = r.field;
    EXPECT_EQ(json::parse(a.body), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, StudyRefusal, testing::ValuesIn(study_refusals),
                         [](const testing::TestParamInfo<Refusal>& info) {
                             return std::string(info.param.name);
                         });

// The error along the flight: every instant of a short flight as the
// study's own walk gives it (nothing thinned at this length), a curve a
// studied method; one step only.
TEST(AlongAnswer, IsTheStudysWalkAlongTheFlight) {
    const QueryParameters q{{"angle", "45"}, {"weight", "1"},   {"resistance", "0.1"},
                            {"speed", "10"}, {"steps", "0.05"}, {"variants", "1"}};
    const Answer a = along_answer(q);
    ASSERT_EQ(a.status, 200) << a.body;
    const json answer = json::parse(a.body);
    const std::vector<Variant> studied = studied_methods(with_variants);
    ASSERT_EQ(answer["curves"].size(), studied.size());
    std::vector<std::vector<std::pair<double, double>>> walked(studied.size());
    error_along({45, 1, 0.1, 10}, 0.05, studied, [&](double t, const std::vector<double>& errors) {
        for (std::size_t m = 0; m < errors.size(); ++m) {
            if (errors[m] > 0 && std::isfinite(errors[m])) walked[m].emplace_back(t, errors[m]);
        }
    });
    for (std::size_t m = 0; m < studied.size(); ++m) {
        const json& curve = answer["curves"][m];
        EXPECT_EQ(curve["method"], method_name(studied[m]));
        ASSERT_EQ(curve["points"].size(), walked[m].size()) << method_name(studied[m]);
        ASSERT_GT(walked[m].size(), 10U);
        for (std::size_t i = 0; i < walked[m].size(); ++i) {
            EXPECT_EQ(curve["points"][i][0].get<double>(), walked[m][i].first);
            EXPECT_EQ(curve["points"][i][1].get<double>(), walked[m][i].second);
        }
    }
    QueryParameters two = q;
    two.erase("steps");
    two.insert({"steps", "0.1,0.05"});
    EXPECT_EQ(along_answer(two).status, 400);
    int status = 0;
    Reckoning cost;
    EXPECT_EQ(along_refusal(two, status, cost).words,
              "the error along the flight is drawn at one step: give steps one step");
    EXPECT_EQ(status, 400);
}

}  // namespace

namespace {

// Every answer's objects, field by field: what each holds and of what
// type, so that a field dropped, renamed or changed in kind is seen.
struct AnswerShape {
    const char* name;
    // cppcheck-suppress unusedStructMember ; read through GetParam()
    Answer (*answer)();
    // cppcheck-suppress unusedStructMember ; read through GetParam()
    const char* pointer;  // the object, as a JSON pointer into the answer
    // cppcheck-suppress unusedStructMember ; read through GetParam()
    const char* fields;  // each "name:type", in nlohmann's (sorted) order
};

// The typical launch without its step, since the study reads a list called steps. A test that
// needs particular steps inserts them; left out, the study takes its defaults.
QueryParameters study_job() {
    return {{"angle", "45"}, {"weight", "1"}, {"resistance", "0.1"}, {"speed", "10"}};
}

const AnswerShape answer_shapes[] = {
    {"Flights", [] { return flights_answer(typical_job(), 3); }, "", "methods:array,step:number"},
    {"FlightsMethod", [] { return flights_answer(typical_job(), 3); }, "/methods/3",
     "after_launch:boolean,apex:array,count:number,cut:boolean,exact:boolean,file:string,flight_time:number,"
     "label:string,lines:array,points:array,range:number,report:object"},
    {"FlightsReportOfAnExactMethod", [] { return flights_answer(typical_job(), 3); }, "/methods/0/report",
     "apex:string,points:string,range:string,steps:string"},
    {"FlightsReportOfAJudgedMethod", [] { return flights_answer(typical_job(), 3); }, "/methods/3/report",
     "apex:string,deviation:string,points:string,range:string,range_diff:string,steps:string"},
    {"Study", [] { return study_answer(study_job()); }, "", "fits:array,rows:array"},
    {"StudyFit", [] { return study_answer(study_job()); }, "/fits/0",
     "method:string,order:number,steps:array"},
    {"StudyRow", [] { return study_answer(study_job()); }, "/rows/2",
     "apex_error:number,flight_time_error:number,max_deviation:number,method:string,note:string,order:number,"
     "points:number,range:number,range_error:number,reference_range:number,step:number"},
    {"Along",
     [] {
         QueryParameters q = study_job();
         q.insert({"steps", "0.01"});
         return along_answer(q);
     },
     "", "curves:array,step:number"},
    {"AlongCurve",
     [] {
         QueryParameters q = study_job();
         q.insert({"steps", "0.01"});
         return along_answer(q);
     },
     "/curves/0", "method:string,points:array"},
    {"Work", [] { return work_answer(study_job()); }, "", "points:array"},
    {"WorkPoint", [] { return work_answer(study_job()); }, "/points/0",
     "evaluations:number,max_deviation:number,method:string,note:string,noted:boolean,seconds:number,step:"
     "number"},
    {"Integrators", [] { return integrators_answer(); }, "", "integrators:array"},
    {"Integrator", [] { return integrators_answer(); }, "/integrators/0",
     "colour:string,dash:string,evaluations_per_step:number,law:string,marker:number,method:string,name:"
     "string,order:number,words:string"},
    {"Path",
     [] {
         QueryParameters q = typical_job();
         q.insert({"method", "rk4-linear"});
         return path_answer(q);
     },
     "",
     "apex:array,count:number,cut:boolean,evaluations:number,flight_time:number,method:string,points:array,"
     "range:number,step:number,words:string"},
};

void PrintTo(const AnswerShape& s, std::ostream* out) { *out << s.name; }

class AnswerFields : public testing::TestWithParam<AnswerShape> {};

TEST_P(AnswerFields, AreTheseOfTheseTypes) {
    // The request is made here, inside the test, and not while the table is built, so an answer
    // that fails counts against its own case.
    const Answer a = GetParam().answer();
    ASSERT_EQ(a.status, 200) << a.body;
    // An empty pointer stands for the whole document. at() throws when the path is not there,
    // which fails the test instead of comparing the fields of a null.
    const json object = json::parse(a.body).at(json::json_pointer(GetParam().pointer));
    std::string fields;
    // Integers and fractions both have the type name "number", so a change between those two is
    // not seen here, while a value turning null or into text is.
    for (const auto& [key, value] : object.items())
        fields += (fields.empty() ? "" : ",") + key + ":" + value.type_name();
    EXPECT_EQ(fields, GetParam().fields);
}

INSTANTIATE_TEST_SUITE_P(Answers, AnswerFields, testing::ValuesIn(answer_shapes),
                         [](const testing::TestParamInfo<AnswerShape>& info) {
                             return std::string(info.param.name);
                         });

// The first and last line of a file of the typical run, as numbers.
std::pair<Point, Point> first_and_last_points(const char* file) {
    std::istringstream in(test_support::read_file(std::string(TEST_DATA_DIR) + "/typical/" + file));
    Point first{}, last{};
    in >> first.x >> first.y;
    // Each pair read in full replaces the last, until the input ends. The first line is already
    // taken above, so a file of one line would leave last at 0, 0.
    for (Point p{}; in >> p.x >> p.y;) last = p;
    return {first, last};
}

// What the flights view draws of each method: its table row's words, its
// file's first and last points as the file holds them, each kept point's
// line, and the figures the legend shows, the report's.
TEST(FlightsAnswer, EachFieldIsItsMethodsAndItsFiles) {
    const json answer = json::parse(flights_answer(typical_job(), 3).body);
    EXPECT_EQ(answer["step"], 0.1);
    for (std::size_t k = 0; k < method_count; ++k) {
        const json& m = answer["methods"][k];
        SCOPED_TRACE(methods[k].file);
        EXPECT_EQ(m["label"], methods[k].label);
        EXPECT_EQ(m["exact"], methods[k].exact);
        EXPECT_EQ(m["after_launch"], methods[k].after_launch);
        const auto [first, last] = first_and_last_points(methods[k].file);
        const json& points = m["points"];
        ASSERT_GE(points.size(), 2U);
        // Compared without a tolerance: the first and last points must be the very doubles that
        // the file's text reads as, even if points between them are thinned out.
        EXPECT_EQ(points.front(), json({first.x, first.y}));
        EXPECT_EQ(points.back(), json({last.x, last.y}));
        const json& lines = m["lines"];
        ASSERT_EQ(lines.size(), points.size());
        // The lines count from 1 and give each kept point's place in the file, so the last one
        // equals count however many points were left out between.
        EXPECT_EQ(lines.front(), 1);
        EXPECT_EQ(lines.back(), m["count"]);
        const json& report = m["report"];
        // The report's cells are decimal text with limited digits, so the full double in the
        // answer is held to them within 1e-5.
        EXPECT_NEAR(m["range"].get<double>(), std::stod(report["range"].get<std::string>()), 1e-5);
        EXPECT_NEAR(m["apex"][1].get<double>(), std::stod(report["apex"].get<std::string>()), 1e-5);
        // Landed between its last two points' instants.
        const double steps = std::stod(report["steps"].get<std::string>());
        // With 15 steps of 0.1 the landing must come after 1.4 and no later than 1.5. The small
        // allowance covers the rounding of the product at the upper end.
        EXPECT_LE(m["flight_time"].get<double>(), steps * 0.1 + 1e-12);
        EXPECT_GT(m["flight_time"].get<double>(), (steps - 1) * 0.1);
    }
}

// The study's fits name the steps they took, the work's rows the study's
// own steps and notes, the table's integrators their orders, the path its
// integrator, and the walk along the flight its step.
// What "at the same work" divides by: the accelerations a step of each
// evaluates, counted from the row's own step function, and a path's count
// over its run, which at the same step is that many times its steps.
TEST(Integrators, AStepsAccelerationsAreCountedAndAPathSaysItsOwn) {
    const json offered = json::parse(integrators_answer().body)["integrators"];
    std::map<std::string, json> per_step;
    for (const json& one : offered) per_step[one["method"]] = one["evaluations_per_step"];
    const std::pair<const char*, json> expected[] = {
        {"verlet-linear", 1},          {"euler-linear", 1},  {"symplectic-euler-quadratic", 1},
        {"velocity-verlet-linear", 2}, {"rk4-quadratic", 4}, {"dopri5-linear", nullptr},
    };
    for (const auto& [method, count] : expected) EXPECT_EQ(per_step[method], count) << method;
    for (const char* method : {"euler-linear", "rk4-linear"}) {
        QueryParameters q = typical_job();
        q.insert({"method", method});
        const json path = json::parse(path_answer(q).body);
        EXPECT_EQ(path["evaluations"], per_step[method].get<int>() * path["count"].get<int>()) << method;
    }
}

// One name in words a method, told apart from every other: the page shows
// it wherever the method is meant, and the program's two Verlets by the
// words its tools give them, so that the study's and the flights' agree.
TEST(Integrators, EachHasANameOfItsOwnAndTheProgramsVerletsTheirLabels) {
    const json offered = json::parse(integrators_answer().body)["integrators"];
    std::set<std::string> names;
    for (const json& one : offered) {
        EXPECT_TRUE(names.insert(one["name"].get<std::string>()).second) << one["name"];
    }
    std::map<std::string, std::string> of;
    for (const json& one : offered) of[one["method"]] = one["name"];
    EXPECT_EQ(of["verlet-quadratic"], "Verlet, quadratic resistance");
    EXPECT_EQ(of["verlet-linear"], "Verlet, linear resistance");
    EXPECT_EQ(of["verlet-linear-summed"], "Verlet, linear resistance (summed)");
    EXPECT_EQ(of["rk4-quadratic"], "classical Runge-Kutta 4, quadratic resistance");
    for (const Method& m : methods) {
        if (m.exact) continue;
        EXPECT_EQ(of[m.name], m.label) << m.name;
    }
}

TEST(StudyAnswers, EachFieldIsTheStudys) {
    QueryParameters q = study_job();
    q.insert({"steps", "0.1,0.05,0.02,0.01"});
    const json study = json::parse(study_answer(q).body);
    for (const json& fit : study["fits"]) {
        ASSERT_GE(fit["steps"].size(), 2U) << fit["method"];
        for (const json& step : fit["steps"])
            EXPECT_TRUE(step == 0.1 || step == 0.05 || step == 0.02 || step == 0.01);
    }
    const json work = json::parse(work_answer(q).body)["points"];
    ASSERT_EQ(work.size(), study["rows"].size());
    for (std::size_t k = 0; k < work.size(); ++k) {
        const json& row = study["rows"][k];
        EXPECT_EQ(work[k]["step"], row["step"]);
        EXPECT_EQ(work[k]["note"], row["note"]);
        EXPECT_EQ(work[k]["noted"], !row["note"].get<std::string>().empty() && row["order"].is_null()) << k;
    }
    const json offered = json::parse(integrators_answer().body)["integrators"];
    const std::vector<Variant> all = studied_methods(every_method);
    ASSERT_EQ(offered.size(), all.size());
    for (std::size_t k = 0; k < all.size(); ++k) {
        EXPECT_EQ(offered[k]["method"], method_name(all[k]));
        EXPECT_EQ(offered[k]["law"], law_name(all[k].law));
        EXPECT_EQ(offered[k]["order"], own_order(all[k]));
        // Its look, which the page draws it in.
        const CurveLook look = look_of(all[k]);
        EXPECT_EQ(offered[k]["colour"], look.colour);
        EXPECT_EQ(offered[k]["dash"], look.dash);
        EXPECT_EQ(offered[k]["marker"], look.marker);
        if (all[k].integrator != position_verlet) {
            EXPECT_EQ(offered[k]["words"], row_of(all[k]).words);
        }
    }
    QueryParameters path_query = typical_job();
    path_query.insert({"method", "rk4-linear"});
    const json path = json::parse(path_answer(path_query).body);
    EXPECT_EQ(path["method"], "rk4-linear");
    EXPECT_EQ(path["words"], integrators[integrator_named("rk4")].words);
    EXPECT_EQ(path["step"], 0.1);
    // A short flight, nothing thinned: its apex is its highest point.
    double highest = -INFINITY;
    for (const json& point : path["points"]) highest = std::fmax(highest, point[1].get<double>());
    EXPECT_EQ(path["apex"][1].get<double>(), highest);
    EXPECT_LT(path["points"].back()[1].get<double>(), 0)
        << "the last point is the landing's, below the ground";
    QueryParameters along_query = study_job();
    along_query.insert({"steps", "0.01"});
    EXPECT_EQ(json::parse(along_answer(along_query).body)["step"], 0.01);
}

}  // namespace

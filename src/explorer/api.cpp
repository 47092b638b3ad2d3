/*
 * Answers the explorer's requests by running flights, studies and references here and writing
 * their figures as JSON, or as CSV for the study's table. A query is first read into a job: one
 * that breaks the rules gets 400, and one over the points budget gets 422 before a flight is
 * computed. The refusal functions make the same checks alone and reckon a cost, without flying
 * anything. Long runs are handed the `stop` flag and may come back unfinished, so the answers that
 * take it look for a stop before they return figures, and give 503 instead.
 */
#include "explorer/api.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <numeric>
#include <sstream>
#include <vector>

#include "compare/file_report.h"
#include "domain/flight.h"
#include "drawing/thinned_points.h"
#include "explorer/flights.h"
#include "reading/trajectory_summary.h"
#include "study/figures_table.h"
#include "study/fit.h"
#include "study/integrator_run.h"
#include "study/notes.h"
#include "study/reference.h"
#include "study/richardson.h"
#include "study/study.h"
#include "study/work_precision.h"
#include "text/figure_text.h"
#include "text/quoted_text.h"

namespace {

using nlohmann::json;

// A figure that may be none: null then (NaN and infinities too).
json figure(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }
// An empty figure and a held NaN both come out as null, so a reader of the JSON cannot tell them
// apart.
json figure(const std::optional<double>& v) { return v ? figure(*v) : json(nullptr); }

// A reference's range, apex or flight time: the range first, for the
// quadratic reference follows the flight to it.
template <class Law>
json reference_figures(Law& law) {
    // Asked for in a statement of its own, so that the flight has been followed to its landing
    // before the apex and the time are read.
    const json range = figure(static_cast<double>(law.range()));
    return json{{"range", range},
                {"apex", figure(static_cast<double>(law.apex_height()))},
                {"flight_time", figure(static_cast<double>(law.flight_time()))}};
}

// A flight's points as JSON: [[x, y], ...].
json points_json(const std::vector<Point>& points) {
    // Made an array from the start, so that a flight with no points gives [] and not null.
    json list = json::array();
    for (const Point& point : points)
        list.push_back({point.x, point.y});  // cppcheck-suppress useStlAlgorithm
    return list;
}

// The points a run of the job may take before it is cut: twice the
// reckoning, for a flight that a negative resistance keeps up longer.
std::int64_t run_cap(const Parameters& p) {
    // A reckoning of 500 points gives a cap of 2000; the added 1000 leaves room for very short
    // flights, whose doubled reckoning would be only a few points. Call this after the budget
    // check, since a reckoning too large for 64 bits cannot be converted.
    return static_cast<std::int64_t>(2 * points_of_flight(p)) + 1000;
}

// The work's runs, at every step of the job, each cut at twice the
// reckoning of its finest step, as a study's runs are at theirs.
std::int64_t work_cap(const StudyJob& job) {
    // Takes the largest cap, so the steps need not be sorted: reckonings of 100 and 1000 points
    // give caps of 1200 and 3000, and 3000 then serves every run.
    std::int64_t cap = 0;
    for (const double step : job.steps) cap = std::max(cap, run_cap(parameters_at(job.launch, step)));
    return cap;
}

// A study's request: its job and methods, or what is wrong with it (the
// job's numbers 400, the budget 422); `one_step` for the error along the
// flight, which takes one.
struct StudyRequest {
    Refusal error;
    int status = 400;  // of the error
    StudyJob job;
    // Filled only once the job's numbers have passed, so it is still empty after a 400.
    std::vector<Variant> studied;
};

// The study of a request: its methods and each step's figures, or what
// is wrong with it.
struct Study {
    Refusal error;
    int status = 400;  // of the error
    std::vector<Variant> studied;
    // One entry a step, in the job's order, with its methods in the order of `studied`, so that
    // index m means the same method in both. A stop leaves it short.
    std::vector<StepFigures> all;
};

// The points a study takes: each studied method's flight at each step.
double points_of_study(const StudyJob& job, std::size_t methods) {
    // Summed as a double, so that a huge job gives a large number to refuse and not an integer
    // overflow.
    const double points = std::accumulate(
        job.steps.begin(), job.steps.end(), 0.0,
        [&job](double sum, double step) { return sum + points_of_flight(parameters_at(job.launch, step)); });
    return points * static_cast<double>(methods);
}

// The refusal of a job over the budget, or an empty text.
std::string flights_over_budget(const Parameters& p) {
    return over_budget(
        static_cast<double>(method_count) * points_of_flight(p),
        "take a larger step or a smaller speed, or run trajectory on this machine for its files");
}

// The study is weighed as a whole: two steps of 300 and 600 points with three methods count as
// 2700. An empty text means that it fits.
std::string study_over_budget(const StudyJob& job, std::size_t methods) {
    return over_budget(
        points_of_study(job, methods),
        "take fewer or larger steps, or a smaller speed, or run trajectory-study on this machine");
}

// A null flag means that the run cannot be stopped. Relaxed order is enough, for the flag is only
// a signal and no other data is read on the strength of it.
bool stopped(const std::atomic<bool>* stop) {
    return stop != nullptr && stop->load(std::memory_order_relaxed);
}

const char* const along_takes_one_step =
    "the error along the flight is drawn at one step: give steps one step";

// The order of the checks matters: the steps are counted only in a job that was read without a
// fault, and the budget needs the list of methods. The status stays 400 on each return before the
// budget's.
StudyRequest study_request(const QueryParameters& query, bool one_step = false) {
    StudyRequest r;
    r.error = study_job_from(query, smallest_study_step, most_study_steps, r.job);
    if (r.error.refused()) return r;
    if (one_step && r.job.steps.size() != 1) {
        r.error = along_takes_one_step;
        return r;
    }
    r.studied = studied_methods(StudiedSet{r.job.variants, r.job.classic});
    r.error = study_over_budget(r.job, r.studied.size());
    if (r.error.refused()) r.status = 422;
    return r;
}

Answer stopped_answer() { return error_answer(503, "the server is stopping"); }

Study study_of(const QueryParameters& query, const std::atomic<bool>* stop) {
    Study study;
    StudyRequest request = study_request(query);
    study.error = request.error;
    study.status = request.status;
    if (study.error.refused()) return study;
    // Only the methods are moved out of the request; its job stays whole, and the loop below still
    // reads it through references.
    study.studied = std::move(request.studied);
    const StudyJob& job = request.job;
    const Launch& launch = job.launch;
    // Each step in its turn, as the tool runs them; a run that goes on
    // past twice its reckoning is cut there.
    for (const double step : job.steps) {
        const Parameters p = parameters_at(job.launch, step);
        study.all.push_back(study_step(launch, step, study.studied, 1e-14L, run_cap(p), nullptr, stop));
        // The step that was interrupted is already in `all`, perhaps with unfinished figures, so
        // callers must test the flag before they use them.
        if (stopped(stop)) break;
    }
    return study;
}

// The job of /api/path: the five numbers, and the integrator named by
// `method`; what is wrong (and its status), or an empty text.
Refusal path_job(const QueryParameters& query, Parameters& p, Variant& method, int& status) {
    status = 400;
    // Works on a copy, so that `method` can be taken out and job_from sees the job's numbers
    // alone.
    QueryParameters numbers = query;
    const auto named = numbers.find("method");
    if (named == numbers.end()) return "missing method";
    // Copied before the erase, which would leave the iterator and its text invalid.
    const std::string name = named->second;
    numbers.erase(named);
    // One entry has just been erased, so any that is left is a second one.
    if (numbers.count("method") != 0) return "the parameter \"method\" is given more than once";
    if (Refusal wrong = job_from(numbers, p); wrong.refused()) return wrong;
    const std::vector<Variant> all = studied_methods(every_method);
    const auto found =
        std::find_if(all.begin(), all.end(), [&name](Variant v) { return name == method_name(v); });
    // The names searched are those integrators_answer lists, so a name taken from that list is
    // found here.
    if (found == all.end()) return "no integrator is named " + ::quoted(name) + ": see /api/integrators";
    method = *found;
    // From here only the budget can refuse. The status is 422 on success too, so it means
    // something only beside a refusal.
    status = 422;
    return over_budget(points_of_flight(p), "take a larger step or a smaller speed");
}

}  // namespace

double points_of_flight(const Parameters& p) {
    // Up and down again at the launch's vertical speed, without resistance.
    const double rising = std::max(static_cast<double>(p.Vo * std::sin(p.a)), 0.0);
    // With a rising speed of 50, a g of 10 and a step of 0.1, the flight lasts 10, which is 100
    // steps, and the answer is 102 points. A launch aimed down has its rising speed held at 0 and
    // counts 2. The step's sign is dropped, for the program's own rules allow a negative step.
    const double flight_time = 2 * rising / p.g;
    return std::floor(flight_time / std::fabs(p.step)) + 2;  // the launch point and the one below the ground
}

std::string over_budget(double points, const char* advice) {
    // A reckoning that is NaN fails this comparison and so is refused, not let through.
    if (points <= static_cast<double>(most_points_per_request)) return "";
    std::ostringstream text;
    text << "this job would compute about ";
    // Below this bound the count fits a long long and is written in full; above it, and for
    // infinity or NaN, the conversion would be undefined, so the number goes through significant
    // instead.
    if (points < 1e15) {
        text << static_cast<long long>(points);
    } else {
        text << significant(points, 3);
    }
    text << " points, more than the " << most_points_per_request << " a request may: " << advice;
    return text.str();
}

Refusal flights_refusal(const QueryParameters& query, int& status, Reckoning& cost) {
    Parameters p{};
    status = 400;
    if (Refusal wrong = job_from(query, p); wrong.refused()) return wrong;
    status = 422;
    // All four methods are flown, so a flight of 102 points costs 408. The cost is set before the
    // budget is tested and is there for a refused job too.
    cost = {static_cast<double>(method_count) * points_of_flight(p), false};
    return flights_over_budget(p);
}

Refusal study_refusal(const QueryParameters& query, int& status, Reckoning& cost) {
    const StudyRequest request = study_request(query, false);
    status = request.status;
    // Set even when the request is refused; after a 400 no methods have been listed yet, so it is
    // then no measure of the job.
    cost = {points_of_study(request.job, request.studied.size()), true, 2};
    return request.error;
}

// Differs from study_refusal in asking for exactly one step: a job with two is refused with 400,
// whatever its size.
Refusal along_refusal(const QueryParameters& query, int& status, Reckoning& cost) {
    const StudyRequest request = study_request(query, true);
    status = request.status;
    cost = {points_of_study(request.job, request.studied.size()), true, 2};
    return request.error;
}

// There is no budget test here, so the status stays 400, and the cost is the same for every job
// that is accepted.
Refusal reference_refusal(const QueryParameters& query, int& status, Reckoning& cost) {
    Parameters p{};
    status = 400;
    if (Refusal wrong = job_from(query, p); wrong.refused()) return wrong;
    cost = {1000, true};  // one adaptive flight
    return {};
}

Refusal path_refusal(const QueryParameters& query, int& status, Reckoning& cost) {
    Parameters p{};
    Variant method{};
    status = 400;
    // Must run before the cost is reckoned, since it fills in both the job's numbers and the
    // method that the cost reads.
    Refusal refusal = path_job(query, p, method, status);
    cost = {points_of_flight(p), row_of(method).stepping == Stepping::adaptive};
    return refusal;
}

Answer error_answer(int status, const Refusal& refusal) {
    json body{{"error", refusal.words}};
    // Left out, not sent as null, when the refusal belongs to no single number of the job.
    if (refusal.field != nullptr) body["field"] = refusal.field;
    return {status, "application/json", body.dump()};
}

Answer flights_answer(const QueryParameters& query, int exponent_digits, const std::atomic<bool>* stop) {
    Parameters p{};
    if (const Refusal wrong = job_from(query, p); wrong.refused()) return error_answer(400, wrong);
    if (const std::string over = flights_over_budget(p); !over.empty()) return error_answer(422, over);
    // Each flight within its share of the budget.
    const std::vector<FlightReport> reports =
        report_flights(p, exponent_digits, most_points_per_request / static_cast<std::int64_t>(method_count),
                       drawn_points_per_flight, stop);
    if (stopped(stop)) return stopped_answer();
    json list = json::array();
    for (const FlightReport& r : reports) {
        // The report holds its figures as text, worded as the file report words them, beside the
        // plain numbers sent below for drawing.
        json report = {{"points", std::to_string(r.summary.points)},
                       {"steps", std::to_string(r.summary.flight_steps)},
                       {"range", report_number(r.summary.range)},
                       {"apex", report_number(r.summary.apex)}};
        // A flight that was not judged has neither key, so a reader must test for them and not
        // expect null.
        if (r.judged) {
            report["deviation"] = report_number(r.deviation);
            report["range_diff"] = report_number(r.range_difference);
        }
        // The apex goes out as a pair, its x and then its height, or as null; apex_x is read only
        // when an apex was found.
        list.push_back({{"file", r.method->file},
                        {"label", r.method->label},
                        {"exact", r.method->exact},
                        {"count", r.count},
                        {"cut", r.cut},
                        {"range", figure(r.summary.range)},
                        {"apex", r.summary.apex ? json{*r.summary.apex_x, *r.summary.apex} : json(nullptr)},
                        {"flight_time", figure(r.flight_time)},
                        {"points", points_json(r.points)},
                        {"lines", r.lines},
                        {"after_launch", r.method->after_launch},
                        {"report", std::move(report)}});
    }
    return {200, "application/json", json{{"step", p.step}, {"methods", std::move(list)}}.dump()};
}

Answer study_answer(const QueryParameters& query, const std::atomic<bool>* stop) {
    const Study study = study_of(query, stop);
    if (study.error.refused()) return error_answer(study.status, study.error);
    if (stopped(stop)) return stopped_answer();
    const std::vector<Variant>& studied = study.studied;
    const std::vector<StepFigures>& all = study.all;
    json rows = json::array();
    // Rows go step by step and, within a step, method by method. order_at gets the whole table,
    // because an observed order compares the errors of different steps.
    for (std::size_t k = 0; k < all.size(); ++k) {
        for (std::size_t m = 0; m < all[k].methods.size(); ++m) {
            const MethodFigures& f = all[k].methods[m];
            rows.push_back({{"step", all[k].step},
                            {"method", method_name(f.variant)},
                            {"points", f.points},
                            {"max_deviation", figure(f.max_deviation)},
                            {"range", figure(f.range)},
                            {"reference_range", figure(f.reference_range)},
                            {"range_error", figure(f.range_error)},
                            {"order", figure(order_at(all, k, m))},
                            {"apex_error", figure(f.apex_error)},
                            {"flight_time_error", figure(f.flight_time_error)},
                            {"note", note_of(f)}});
        }
    }
    // One fit a method, drawn from all the steps at once, where the rows above give an order at
    // each step.
    json fits = json::array();
    for (std::size_t m = 0; m < studied.size(); ++m) {
        const Fit fit = fit_of(all, m);
        fits.push_back(
            {{"method", method_name(studied[m])}, {"order", figure(fit.order)}, {"steps", fit.steps}});
    }
    return {200, "application/json", json{{"rows", std::move(rows)}, {"fits", std::move(fits)}}.dump()};
}

Answer along_answer(const QueryParameters& query, const std::atomic<bool>* stop) {
    const StudyRequest request = study_request(query, true);
    if (request.error.refused()) return error_answer(request.status, request.error);
    const StudyJob& job = request.job;
    const std::vector<Variant>& studied = request.studied;
    const Launch& launch = job.launch;
    const double step = job.steps.front();
    const Parameters p = parameters_at(job.launch, step);
    // One thinning state a method, since each curve skips its own points and so doubles its stride
    // at its own time.
    std::vector<ThinnedPoints> drawn(studied.size());
    for (ThinnedPoints& t : drawn) t.limit = drawn_points_per_flight;
    error_along(
        launch, step, studied,
        [&](double t, const std::vector<double>& errors) {
            for (std::size_t m = 0; m < errors.size(); ++m) {
                // Errors that are zero, NaN or infinite are left out, so curves may differ in
                // length; each point therefore carries its own time.
                if (errors[m] > 0 && std::isfinite(errors[m])) offer_point(drawn[m], {t, errors[m]});
            }
        },
        1e-14L, run_cap(p), stop);
    if (stopped(stop)) return stopped_answer();
    json curves = json::array();
    // kept_points empties the state it is given, so each curve is taken once, after the run has
    // ended.
    for (std::size_t m = 0; m < studied.size(); ++m)
        curves.push_back(
            {{"method", method_name(studied[m])}, {"points", points_json(kept_points(drawn[m]))}});
    return {200, "application/json", json{{"step", step}, {"curves", std::move(curves)}}.dump()};
}

Answer integrators_answer() {
    json list = json::array();
    for (const Variant v : studied_methods(every_method)) {
        // Verlet's forms get common words here in place of the ones in their row.
        const bool verlet = v.integrator == position_verlet;
        list.push_back(
            {{"method", method_name(v)},  // cppcheck-suppress useStlAlgorithm
             {"name", method_title(v)},
             {"law", law_name(v.law)},
             {"words", verlet ? "the program's position Verlet, in one of its forms" : row_of(v).words},
             {"order", own_order(v)}});
        const CurveLook look = look_of(v);
        list.back()["colour"] = look.colour;
        list.back()["dash"] = look.dash;
        list.back()["marker"] = look.marker;
        // A count that is not above 0 is sent as null, so that it is not read as a method that
        // costs nothing.
        const int per_step = evaluations_per_step(row_of(v));
        list.back()["evaluations_per_step"] = per_step > 0 ? json(per_step) : json(nullptr);
    }
    return {200, "application/json", json{{"integrators", std::move(list)}}.dump()};
}

Answer path_answer(const QueryParameters& query, const std::atomic<bool>* stop) {
    Parameters p{};
    Variant method{};
    int status = 400;
    if (const Refusal wrong = path_job(query, p, method, status); wrong.refused())
        return error_answer(status, wrong);
    // Its points stand at t = k step, as the program's Verlet points do,
    // cut at twice the reckoning like a study's run; taken as the four
    // flights' are.
    SummaryBuilder summary;
    summary.verlet = true;
    ThinnedPoints drawn;
    drawn.limit = drawn_points_per_flight;
    // Kept in this function and lent to the flight by address, so that its count of evaluations
    // can be read once the flight is over.
    IntegratorRun<double> run = start_run<double>(p, method);
    const FlightEnd end = fly(
        RunAtSteps<double>{&run, p.step},
        [&](const PointIn<double>& at, std::int64_t n) {
            const Point point{at.x, at.y};
            // The summary takes every point, while the drawing takes only finite ones, for a NaN
            // or an infinity has no place on a curve or in JSON.
            add_to_summary(summary, point);
            if (std::isfinite(point.x) && std::isfinite(point.y)) offer_point(drawn, point);
            // The flag is read once every stop_check_points points, to keep the check cheap.
            // Returning false ends the flight, which then shows as end.stopped.
            return n % stop_check_points != 0 || !stopped(stop);
        },
        run_cap(p));
    if (end.stopped) return stopped_answer();
    const TrajectorySummary s = summary_of(summary);
    return {200, "application/json",
            json{{"method", method_name(method)},
                 {"words", method.integrator == position_verlet ? std::string("position Verlet")
                                                                : std::string(row_of(method).words)},
                 {"step", p.step},
                 {"count", end.points},
                 {"evaluations", evaluations_of(run)},
                 {"cut", end.cut},
                 {"range", figure(s.range)},
                 {"apex", s.apex ? json{*s.apex_x, *s.apex} : json(nullptr)},
                 {"flight_time", figure(landing_time(summary, end.points, true, p.step))},
                 {"points", points_json(kept_points(drawn))}}
                .dump()};
}

Answer reference_answer(const QueryParameters& query, const std::atomic<bool>* stop) {
    Parameters p{};
    if (Refusal wrong = job_from(query, p); wrong.refused()) return error_answer(400, wrong);
    constexpr Reference tolerance = 1e-14L;
    LinearReference linear(p);
    QuadraticReference quadratic(p, tolerance);
    // Set before any figure is asked for, because asking for the range is what makes the quadratic
    // reference fly.
    quadratic.stop_when(stop);
    const json body{{"linear", reference_figures(linear)},
                    {"quadratic", reference_figures(quadratic)},
                    {"tolerance", static_cast<double>(tolerance)}};
    // The flights ran while the body was being built, so only a test made after it can tell that
    // they were cut short.
    if (stopped(stop)) return stopped_answer();
    return {200, "application/json", body.dump()};
}

Answer work_answer(const QueryParameters& query, const std::atomic<bool>* stop) {
    const StudyRequest request = study_request(query);
    if (request.error.refused()) return error_answer(request.status, request.error);
    const StudyJob& job = request.job;
    // All the steps go in one call with a single cap, unlike study_of, which gives each step a cap
    // of its own.
    const std::vector<WorkPoint> work =
        work_precision(job.launch, job.steps, request.studied, work_cap(job), nullptr, stop);
    if (stopped(stop)) return stopped_answer();
    json points = json::array();
    for (const WorkPoint& w : work) {
        points.push_back({{"method", method_name(w.method)},  // cppcheck-suppress useStlAlgorithm
                          {"step", w.step},
                          {"evaluations", w.evaluations},
                          {"seconds", w.seconds},
                          {"max_deviation", figure(w.max_deviation)},
                          {"note", w.note},
                          {"noted", w.deviation_noted}});
    }
    return {200, "application/json", json{{"points", std::move(points)}}.dump()};
}

Answer study_csv_answer(const QueryParameters& query, const std::atomic<bool>* stop) {
    const Study study = study_of(query, stop);
    if (study.error.refused()) return error_answer(study.status, study.error);
    if (stopped(stop)) return stopped_answer();
    const std::vector<Variant>& studied = study.studied;
    const std::vector<StepFigures>& all = study.all;
    std::ostringstream csv;
    Figures figures(FiguresForm::csv, studied, csv);
    figures.write_head();
    // Grows by one step a turn: for three steps, write_step is given lists of one, two and three,
    // the newest last. The head must be written before them and the end after them, and the text
    // is taken only then.
    std::vector<StepFigures> so_far;
    for (const StepFigures& step : all) {
        so_far.push_back(step);
        figures.write_step(so_far);
    }
    figures.write_end(so_far);
    return {200, study_csv_content_type, csv.str()};
}

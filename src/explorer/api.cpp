#include "explorer/api.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <nlohmann/json.hpp>
#include <numeric>
#include <sstream>
#include <vector>

#include "common/flight.h"
#include "common/quoted_text.h"
#include "common/thinned_points.h"
#include "compare/file_report.h"
#include "explorer/flights.h"
#include "reading/trajectory_summary.h"
#include "study/figures_table.h"
#include "study/integrator_run.h"
#include "study/study.h"
#include "study/work_precision.h"

namespace {

using nlohmann::json;

// A figure that may be none: null then (NaN and infinities too).
json figure(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }
json figure(const std::optional<double>& v) { return v ? figure(*v) : json(nullptr); }

// The study of a request: its methods and each step's figures, or what
// is wrong with it.
struct Study {
    std::string error;
    int status = 400;  // of the error
    std::vector<Variant> studied;
    std::vector<StepFigures> all;
};

// The points a study takes: each studied method's flight at each step.
double points_of_study(const StudyJob& job, std::size_t methods) {
    const double points =
        std::accumulate(job.steps.begin(), job.steps.end(), 0.0, [&job](double sum, double step) {
            return sum +
                   points_of_flight(typed_parameters(step, job.angle, job.weight, job.resistance, job.speed));
        });
    return points * static_cast<double>(methods);
}

// The refusal of a job over the budget, or an empty text.
std::string flights_over_budget(const Parameters& p) {
    return over_budget(
        static_cast<double>(method_count) * points_of_flight(p),
        "take a larger step or a smaller speed, or run trajectory on this machine for its files");
}

std::string study_over_budget(const StudyJob& job, std::size_t methods) {
    return over_budget(
        points_of_study(job, methods),
        "take fewer or larger steps, or a smaller speed, or run trajectory-study on this machine");
}

bool stopped(const std::atomic<bool>* stop) {
    return stop != nullptr && stop->load(std::memory_order_relaxed);
}

const char* const along_takes_one_step =
    "the error along the flight is drawn at one step: give steps one step";

Answer stopped_answer() { return error_answer(503, "the server is stopping"); }

Study study_of(const QueryParameters& query, const std::atomic<bool>* stop) {
    Study study;
    StudyJob job;
    study.error = study_job_from(query, smallest_study_step, most_study_steps, job);
    if (!study.error.empty()) return study;
    study.studied = studied_methods(job.variants, job.classic);
    study.error = study_over_budget(job, study.studied.size());
    if (!study.error.empty()) {
        study.status = 422;
        return study;
    }
    const Launch launch{job.angle, job.weight, job.resistance, job.speed};
    const RunProgress going_on = [stop](const char*, std::int64_t) { return !stopped(stop); };
    // Each step in its turn, as the tool runs them; a run that goes on
    // past twice its reckoning is cut there.
    for (const double step : job.steps) {
        const Parameters p = typed_parameters(step, job.angle, job.weight, job.resistance, job.speed);
        const auto cap = static_cast<std::int64_t>(2 * points_of_flight(p)) + 1000;
        study.all.push_back(study_step(launch, step, study.studied, 1e-14L, cap, going_on));
        if (stopped(stop)) break;
    }
    return study;
}

// The job of /api/path: the five numbers, and the integrator named by
// `method`; what is wrong (and its status), or an empty text.
std::string path_job(const QueryParameters& query, Parameters& p, Variant& method, int& status) {
    status = 400;
    QueryParameters numbers = query;
    const auto named = numbers.find("method");
    if (named == numbers.end()) return "missing method";
    const std::string name = named->second;
    numbers.erase(named);
    if (numbers.count("method") != 0) return "the parameter \"method\" is given more than once";
    if (std::string wrong = job_from(numbers, p); !wrong.empty()) return wrong;
    const std::vector<Variant> all = studied_methods(true, true);
    const auto found =
        std::find_if(all.begin(), all.end(), [&name](Variant v) { return name == method_name(v); });
    if (found == all.end()) return "no integrator is named " + ::quoted(name) + ": see /api/integrators";
    method = *found;
    status = 422;
    return over_budget(points_of_flight(p), "take a larger step or a smaller speed");
}

}  // namespace

double points_of_flight(const Parameters& p) {
    // Up and down again at the launch's vertical speed, without resistance.
    const double rising = std::max(static_cast<double>(p.Vo * std::sin(p.a)), 0.0);
    const double flight_time = 2 * rising / p.g;
    return std::floor(flight_time / std::fabs(p.step)) + 2;  // the launch point and the one below the ground
}

std::string over_budget(double points, const char* advice) {
    if (points <= static_cast<double>(most_points_per_request)) return "";
    std::ostringstream text;
    text << "this job would compute about ";
    if (points < 1e15) {
        text << static_cast<long long>(points);
    } else {
        text << std::setprecision(3) << points;
    }
    text << " points, more than the " << most_points_per_request << " a request may: " << advice;
    return text.str();
}

std::string refusal_before_work(const std::string& path, const QueryParameters& query, int& status) {
    status = 400;
    std::string wrong;
    if (path == "/api/flights") {
        Parameters p{};
        wrong = job_from(query, p);
        if (!wrong.empty()) return wrong;
        wrong = flights_over_budget(p);
    } else if (path == "/api/path") {
        Parameters p{};
        Variant method{};
        wrong = path_job(query, p, method, status);
        return wrong;
    } else if (path == "/api/integrators") {
        return "";
    } else {
        StudyJob job;
        wrong = study_job_from(query, smallest_study_step, most_study_steps, job);
        if (!wrong.empty()) return wrong;
        if (path == "/api/along" && job.steps.size() != 1) return along_takes_one_step;
        wrong = study_over_budget(job, studied_methods(job.variants, job.classic).size());
    }
    if (!wrong.empty()) status = 422;
    return wrong;
}

Answer error_answer(int status, const std::string& message) {
    json body{{"error", message}};
    if (const char* field = refused_field(message)) body["field"] = field;
    return {status, "application/json", body.dump()};
}

Answer flights_answer(const QueryParameters& query, int exponent_digits, const std::atomic<bool>* stop) {
    Parameters p{};
    if (const std::string wrong = job_from(query, p); !wrong.empty()) return error_answer(400, wrong);
    if (const std::string over = flights_over_budget(p); !over.empty()) return error_answer(422, over);
    // Each flight within its share of the budget.
    const std::vector<FlightReport> reports =
        report_flights(p, exponent_digits, most_points_per_request / static_cast<std::int64_t>(method_count),
                       drawn_points_per_flight, stop);
    if (stopped(stop)) return stopped_answer();
    json list = json::array();
    for (const FlightReport& r : reports) {
        json points = json::array();
        for (const Point& point : r.points)
            points.push_back({point.x, point.y});  // cppcheck-suppress useStlAlgorithm
        json report = {{"points", std::to_string(r.summary.points)},
                       {"steps", std::to_string(r.summary.flight_steps)},
                       {"range", report_number(r.summary.range)},
                       {"apex", report_number(r.summary.apex)}};
        if (r.judged) {
            report["deviation"] = report_number(r.deviation);
            report["range_diff"] = report_number(r.range_difference);
        }
        list.push_back(
            {{"file", r.method->file},
             {"label", r.method->label},
             {"exact", r.method->exact},
             {"count", r.count},
             {"cut", r.cut},
             {"range", figure(r.summary.range)},
             {"apex", r.summary.apex && r.apex_x ? json{*r.apex_x, *r.summary.apex} : json(nullptr)},
             {"flight_time", figure(r.flight_time)},
             {"points", std::move(points)},
             {"lines", r.lines},
             {"after_launch", r.method->after_launch},
             {"report", std::move(report)}});
    }
    return {200, "application/json", json{{"step", p.step}, {"methods", std::move(list)}}.dump()};
}

Answer study_answer(const QueryParameters& query, const std::atomic<bool>* stop) {
    const Study study = study_of(query, stop);
    if (!study.error.empty()) return error_answer(study.status, study.error);
    if (stopped(stop)) return stopped_answer();
    const std::vector<Variant>& studied = study.studied;
    const std::vector<StepFigures>& all = study.all;
    json rows = json::array();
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
    json fits = json::array();
    for (std::size_t m = 0; m < studied.size(); ++m) {
        const Fit fit = fit_of(all, m);
        fits.push_back(
            {{"method", method_name(studied[m])}, {"order", figure(fit.order)}, {"steps", fit.steps}});
    }
    return {200, "application/json", json{{"rows", std::move(rows)}, {"fits", std::move(fits)}}.dump()};
}

Answer along_answer(const QueryParameters& query, const std::atomic<bool>* stop) {
    StudyJob job;
    if (const std::string wrong = study_job_from(query, smallest_study_step, most_study_steps, job);
        !wrong.empty())
        return error_answer(400, wrong);
    if (job.steps.size() != 1) return error_answer(400, along_takes_one_step);
    const std::vector<Variant> studied = studied_methods(job.variants, job.classic);
    if (const std::string over = study_over_budget(job, studied.size()); !over.empty())
        return error_answer(422, over);
    const Launch launch{job.angle, job.weight, job.resistance, job.speed};
    const double step = job.steps.front();
    const Parameters p = typed_parameters(step, job.angle, job.weight, job.resistance, job.speed);
    std::vector<ThinnedPoints> drawn(studied.size());
    for (ThinnedPoints& t : drawn) t.limit = drawn_points_per_flight;
    // The walk along the flight has no stop of its own: a client that
    // leaves ends it from inside, at the next instant.
    struct Left {};
    try {
        error_along(
            launch, step, studied,
            [&](double t, const std::vector<double>& errors) {
                if (stopped(stop)) throw Left{};
                for (std::size_t m = 0; m < errors.size(); ++m) {
                    if (errors[m] > 0 && std::isfinite(errors[m])) add_point(drawn[m], {t, errors[m]});
                }
            },
            1e-14L, static_cast<std::int64_t>(2 * points_of_flight(p)) + 1000);
    } catch (const Left&) {
        return stopped_answer();
    }
    json curves = json::array();
    for (std::size_t m = 0; m < studied.size(); ++m) {
        json points = json::array();
        for (const Point& point : finish(drawn[m]))
            points.push_back({point.x, point.y});  // cppcheck-suppress useStlAlgorithm
        curves.push_back({{"method", method_name(studied[m])}, {"points", std::move(points)}});
    }
    return {200, "application/json", json{{"step", step}, {"curves", std::move(curves)}}.dump()};
}

Answer integrators_answer() {
    json list = json::array();
    for (const Variant v : studied_methods(true, true)) {
        const bool verlet = v.integrator == position_verlet;
        list.push_back({{"method", method_name(v)},  // cppcheck-suppress useStlAlgorithm
                        {"law", law_name(v.law)},
                        {"words", verlet ? "the program's position Verlet, in one of its forms"
                                         : integrators[v.integrator].words},
                        {"order", own_order(v)}});
    }
    return {200, "application/json", json{{"integrators", std::move(list)}}.dump()};
}

Answer path_answer(const QueryParameters& query, const std::atomic<bool>* stop) {
    Parameters p{};
    Variant method{};
    int status = 400;
    if (const std::string wrong = path_job(query, p, method, status); !wrong.empty())
        return error_answer(status, wrong);
    // Its points stand at t = k step, as the program's Verlet points do,
    // cut at twice the reckoning like a study's run.
    const auto cap = static_cast<std::int64_t>(2 * points_of_flight(p)) + 1000;
    IntegratorRun<double> run = start_run<double>(p, method);
    ThinnedPoints drawn;
    drawn.limit = drawn_points_per_flight;
    SummaryBuilder summary;
    summary.verlet = true;
    double highest = -INFINITY, highest_x = 0, before_t = 0, before_y = 0, landing_t = NAN;
    std::int64_t k = 1;
    bool cut = true;
    for (; k <= cap; ++k) {
        if ((k & 0xffff) == 0 && stopped(stop)) return stopped_answer();
        const double t = static_cast<double>(k) * p.step;
        const PointIn<double> at = next_point(run, t);
        add_point(drawn, {at.x, at.y});
        add_point(summary, {at.x, at.y});
        if (at.y > highest) {
            highest = at.y;
            highest_x = at.x;
        }
        if (ends_the_flight(at.y)) {
            if (at.y < 0) landing_t = ground_crossing(before_t, before_y, t, at.y);
            cut = false;
            break;
        }
        before_t = t;
        before_y = at.y;
    }
    const TrajectorySummary s = finish(summary);
    json points = json::array();
    for (const Point& point : finish(drawn))
        points.push_back({point.x, point.y});  // cppcheck-suppress useStlAlgorithm
    return {200, "application/json",
            json{{"method", method_name(method)},
                 {"words", method.integrator == position_verlet
                               ? std::string("position Verlet")
                               : std::string(integrators[method.integrator].words)},
                 {"step", p.step},
                 {"count", std::min(k, cap)},
                 {"cut", cut},
                 {"range", figure(s.range)},
                 {"apex", std::isfinite(highest) ? json{highest_x, highest} : json(nullptr)},
                 {"flight_time", figure(landing_t)},
                 {"points", std::move(points)}}
                .dump()};
}

Answer work_answer(const QueryParameters& query, const std::atomic<bool>* stop) {
    StudyJob job;
    if (const std::string wrong = study_job_from(query, smallest_study_step, most_study_steps, job);
        !wrong.empty())
        return error_answer(400, wrong);
    const std::vector<Variant> studied = studied_methods(job.variants, job.classic);
    if (const std::string over = study_over_budget(job, studied.size()); !over.empty())
        return error_answer(422, over);
    const std::vector<WorkPoint> work =
        work_precision({job.angle, job.weight, job.resistance, job.speed}, job.steps, studied,
                       max_points_per_run, [stop] { return !stopped(stop); });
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
    if (!study.error.empty()) return error_answer(study.status, study.error);
    if (stopped(stop)) return stopped_answer();
    const std::vector<Variant>& studied = study.studied;
    const std::vector<StepFigures>& all = study.all;
    std::ostringstream csv;
    Figures figures(FiguresForm::csv, studied, csv);
    figures.write_head();
    std::vector<StepFigures> so_far;
    for (const StepFigures& step : all) {
        so_far.push_back(step);
        figures.write_step(so_far);
    }
    figures.write_end(so_far);
    return {200, study_csv_content_type, csv.str()};
}

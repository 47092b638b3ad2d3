#include "explorer/api.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "compare/file_report.h"
#include "explorer/flights.h"
#include "study/figures_table.h"
#include "study/study.h"

namespace {

using nlohmann::json;

// A figure that may be none: null then (NaN and infinities too).
json figure(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }
json figure(const std::optional<double>& v) { return v ? figure(*v) : json(nullptr); }

// The study of a request: its methods and each step's figures, or what
// is wrong with it.
struct Study {
    std::string error;
    std::vector<Variant> studied;
    std::vector<StepFigures> all;
};

Study study_of(const QueryParameters& query) {
    Study study;
    StudyJob job;
    study.error = study_job_from(query, smallest_study_step, most_study_steps, job);
    if (!study.error.empty()) return study;
    study.studied = studied_methods(job.variants);
    const Launch launch{job.angle, job.weight, job.resistance, job.speed};
    // Each step in its turn, as the tool runs them.
    std::transform(job.steps.begin(), job.steps.end(), std::back_inserter(study.all), [&](double step) {
        return study_step(launch, step, study.studied, 1e-14L, most_points_per_flight);
    });
    return study;
}

}  // namespace

Answer error_answer(int status, const std::string& message) {
    return {status, "application/json", json{{"error", message}}.dump()};
}

Answer flights_answer(const QueryParameters& query, int exponent_digits) {
    Parameters p{};
    std::string wrong = job_from(query, p);
    if (!wrong.empty()) return error_answer(400, wrong);
    const std::vector<FlightReport> reports =
        report_flights(p, exponent_digits, most_points_per_flight, drawn_points_per_flight);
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

Answer study_answer(const QueryParameters& query) {
    const Study study = study_of(query);
    if (!study.error.empty()) return error_answer(400, study.error);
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

Answer study_csv_answer(const QueryParameters& query) {
    const Study study = study_of(query);
    if (!study.error.empty()) return error_answer(400, study.error);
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
    return {200, "text/csv; charset=utf-8", csv.str()};
}

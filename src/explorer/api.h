#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "explorer/job.h"
#include "models/parameters.h"

// What the explorer's page, and any other client, asks of it: the
// answers as text, apart from the HTTP server that carries them, so that
// they can be tested directly. Every error is an answer with a 4xx
// status and a JSON body {"error": "..."} in the tools' words, with
// "field": NAME where one of the job's numbers is refused.

struct Answer {
    int status = 200;
    std::string content_type = "application/json";
    std::string body;
};

// The bounds of one request's work. A request may compute at most
// `most_points_per_request` points (about a second of one core): the
// points of its four flights, or of each studied method at each step. It
// is reckoned before any work from the flight's length without
// resistance (resistance only shortens it) and refused past the budget;
// a run that goes on longer all the same (a negative resistance) is cut at
// its share of the budget.
inline constexpr std::int64_t most_points_per_request = 8'000'000;
inline constexpr std::size_t drawn_points_per_flight = 2000;
inline constexpr double smallest_study_step = 1e-5;
inline constexpr std::size_t most_study_steps = 12;

Answer error_answer(int status, const Refusal& refusal);

// The points one flight of the job takes at most, reckoned so; past what
// a double holds, +infinity.
double points_of_flight(const Parameters& p);

// The refusal of a job over the budget (422), or an empty text where it
// is within it. `points` is what it would take; `advice` what to change.
std::string over_budget(double points, const char* advice);

// Every answer below returns at once with status 503 once `stop` is set;
// nobody is to see it then.

// GET /api/flights?step=&angle=&weight=&resistance=&speed=
// {"methods": [{"file", "label", "count", "cut", "range", "apex": [x, y],
//   "flight_time", "points": [[x, y], ...], "report": {...}}, ...]}
Answer flights_answer(const QueryParameters& query, int exponent_digits,
                      const std::atomic<bool>* stop = nullptr);

// GET /api/study?angle=&weight=&resistance=&speed=&steps=&variants=1
// {"rows": [{"step", "method", "points", "max_deviation", ...}], "fits": [...]}
Answer study_answer(const QueryParameters& query, const std::atomic<bool>* stop = nullptr);

// GET /api/along?angle=&weight=&resistance=&speed=&steps=STEP&variants=1
// The error along the flight at one step, as trajectory-study --along:
// {"step", "curves": [{"method", "points": [[t, error], ...]}]}, each
// curve thinned for drawing.
Answer along_answer(const QueryParameters& query, const std::atomic<bool>* stop = nullptr);

// GET /api/work?angle=&weight=&resistance=&speed=&steps=&variants=1&classic=1
// Work against precision, as trajectory-study --work: {"points": [{"method",
// "step", "evaluations", "seconds", "max_deviation", "note", "noted"}]}.
Answer work_answer(const QueryParameters& query, const std::atomic<bool>* stop = nullptr);

// GET /api/integrators: the integrators the study and the flights' chart
// may add, {"integrators": [{"method", "name", "law", "words", "order", "colour",
// "dash", "marker", "evaluations_per_step"}]}: each one's name in words,
// its look as every chart draws it, and the accelerations a step of it
// evaluates (null where its steps are its own).
Answer integrators_answer();

// GET /api/path?step=&angle=&weight=&resistance=&speed=&method=NAME
// One integrator of the study's table flown at the job's step under its
// law, its points at t = k step thinned for drawing:
// {"method", "words", "step", "count", "evaluations", "cut", "range", "apex": [x, y],
//  "flight_time", "points": [[x, y], ...]}.
Answer path_answer(const QueryParameters& query, const std::atomic<bool>* stop = nullptr);

// GET /api/reference?step=&angle=&weight=&resistance=&speed=
// The flights' references under both resistance laws, which the Verlet
// files approximate: the linear law's closed form and the quadratic law's
// Dormand-Prince flight to 1e-14 (as trajectory-study's), each one's range,
// apex height and flight time, full doubles (null where the flight has
// none): {"linear": {"range", "apex", "flight_time"}, "quadratic": {...},
// "tolerance"}. The step is the flights' own and changes nothing.
Answer reference_answer(const QueryParameters& query, const std::atomic<bool>* stop = nullptr);

// GET /files/study.csv?...: the study's CSV, as trajectory-study --csv writes it.
inline constexpr const char* study_csv_content_type = "text/csv; charset=utf-8";
Answer study_csv_answer(const QueryParameters& query, const std::atomic<bool>* stop = nullptr);

// What a request's job is reckoned to cost before any work: the points
// it computes (its flights', or each studied method's at each step), and
// whether an adaptive integrator is among its work (a study's reference,
// the adaptive row), whose steps no reckoning sees (a stiff job takes
// millions).
struct Reckoning {
    double points = 0;
    bool adaptive = false;
    std::size_t threads = 1;  // it runs on: a study's two laws side by side
};

// The points past which a job's answer is heavy work (ComputePool's
// lanes): about a twentieth of a second of a core.
inline constexpr double light_points = 500000;

// The refusals of a request before any work: its query is no job (400),
// or the job is over the budget (422), with its status in `status` and,
// where it is a job, its reckoning in `cost`. Empty where the answer is
// to be computed. (The study's CSV is refused as the study is; a download
// is bounded by its reader instead.)
Refusal flights_refusal(const QueryParameters& query, int& status, Reckoning& cost);
Refusal study_refusal(const QueryParameters& query, int& status, Reckoning& cost);
Refusal along_refusal(const QueryParameters& query, int& status, Reckoning& cost);
Refusal path_refusal(const QueryParameters& query, int& status, Reckoning& cost);
Refusal reference_refusal(const QueryParameters& query, int& status, Reckoning& cost);

#pragma once

#include <cstdint>
#include <string>

#include "explorer/job.h"

// What the explorer's page, and any other client, asks of it: the
// answers as text, apart from the HTTP server that carries them, so that
// they can be tested directly. Every error is an answer with a 4xx
// status and a JSON body {"error": "..."} in the tools' words.

struct Answer {
    int status = 200;
    std::string content_type = "application/json";
    std::string body;
};

// The bounds of one request's work.
inline constexpr std::int64_t most_points_per_flight = 10'000'000;
inline constexpr std::size_t drawn_points_per_flight = 2000;
inline constexpr double smallest_study_step = 1e-5;
inline constexpr std::size_t most_study_steps = 12;

Answer error_answer(int status, const std::string& message);

// GET /api/flights?step=&angle=&weight=&resistance=&speed=
// {"methods": [{"file", "label", "count", "cut", "range", "apex": [x, y],
//   "flight_time", "points": [[x, y], ...], "report": {...}}, ...]}
Answer flights_answer(const QueryParameters& query, int exponent_digits);

// GET /api/study?angle=&weight=&resistance=&speed=&steps=&variants=1
// {"rows": [{"step", "method", "points", "max_deviation", ...}], "fits": [...]}
Answer study_answer(const QueryParameters& query);

// GET /files/study.csv?...: the study's CSV, as trajectory-study --csv writes it.
Answer study_csv_answer(const QueryParameters& query);

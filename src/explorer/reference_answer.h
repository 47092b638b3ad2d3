#pragma once

#include <atomic>

#include "explorer/api.h"

// GET /api/reference?step=&angle=&weight=&resistance=&speed=
// The flights' references under both resistance laws, which the Verlet
// files approximate: the linear law's closed form and the quadratic law's
// Dormand-Prince flight to 1e-14 (as trajectory-study's), each one's range,
// apex height and flight time, full doubles (null where the flight has
// none): {"linear": {"range", "apex", "flight_time"}, "quadratic": {...},
// "tolerance"}. The step is the flights' own and changes nothing.
Answer reference_answer(const QueryParameters& query, const std::atomic<bool>* stop = nullptr);

// Its refusal before work: the query is no job of the program (400). Its
// reckoning is one adaptive flight.
Refusal reference_refusal(const QueryParameters& query, int& status, Reckoning& cost);

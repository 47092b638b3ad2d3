/*
 * Answers a request for the two reference flights with their figures as JSON. reference_refusal
 * checks the query and sets the cost before any work; reference_answer reads the query again,
 * since the first reading is not kept, and does the reckoning.
 */
#include "explorer/reference_answer.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "study/reference.h"

namespace {

using json = nlohmann::json;

constexpr Reference tolerance = 1e-14L;

// JSON has no infinity or NaN, so a figure that is not finite as a double becomes null.
json figure(Reference v) {
    const auto d = static_cast<double>(v);
    return std::isfinite(d) ? json(d) : json(nullptr);
}

template <class Law>
json figures_of(Law& law) {
    // The range first: the quadratic reference follows the flight to it.
    const json range = figure(law.range());
    return json{
        {"range", range}, {"apex", figure(law.apex_height())}, {"flight_time", figure(law.flight_time())}};
}

}  // namespace

Refusal reference_refusal(const QueryParameters& query, int& status, Reckoning& cost) {
    Parameters p{};
    // Set before the check and left at 400 on success too, so the caller must go by the Refusal
    // and not by `status`.
    status = 400;
    if (Refusal wrong = job_from(query, p); wrong.refused()) return wrong;
    cost = {1000, true};
    return {};
}

Answer reference_answer(const QueryParameters& query, const std::atomic<bool>* stop) {
    Parameters p{};
    if (Refusal wrong = job_from(query, p); wrong.refused()) return error_answer(400, wrong);
    LinearReference linear(p);
    QuadraticReference quadratic(p, tolerance);
    quadratic.stop_when(stop);
    const json body{{"linear", figures_of(linear)},
                    {"quadratic", figures_of(quadratic)},
                    {"tolerance", static_cast<double>(tolerance)}};
    // Checked after the figures are made: a flight cut short by `stop` may have left wrong ones in
    // `body`.
    if (stop != nullptr && stop->load()) return error_answer(503, "the server is stopping");
    return {200, "application/json", body.dump()};
}

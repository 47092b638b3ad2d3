#pragma once

#include <cstddef>
#include <optional>

#include "domain/methods.h"
#include "models/parameters.h"
#include "reading/trajectory_summary.h"

// How a method's flight is judged, as trajectory-compare judges the
// program's files, wherever its points come from (a file, or the flight
// driver for the explorer): its summary, and, for an integrator whose law
// has an exact method, its distance from that exact flight at the same
// instants, fed a point of each at a time.

// Whether method `k` is held against an exact partner.
constexpr bool is_judged(std::size_t k) { return !methods[k].exact && exact_partner_of(k) < method_count; }

// How many of the partner's first points stand before method `k`'s first
// instant: the launch point, where `k`'s points start a step after it.
constexpr int partner_points_ahead(std::size_t k) {
    return is_judged(k) && methods[k].after_launch && !methods[exact_partner_of(k)].after_launch ? 1 : 0;
}

struct JudgedFlight {
    SummaryBuilder summary;
    std::optional<double> deviation;  // the largest distance from the partner's points
    long long pairs = 0;              // of points the deviation was taken over
};

inline JudgedFlight judged_flight(std::size_t k) {
    JudgedFlight j;
    j.summary.verlet = methods[k].after_launch;
    return j;
}

// One point of the flight, and the partner's at the same instant where
// there is one.
inline void take_point(JudgedFlight& j, Point p, const Point* partner) {
    add_to_summary(j.summary, p);
    if (partner == nullptr) return;
    add_pair(j.deviation, p, *partner);
    ++j.pairs;
}

// An integrator's range less its exact partner's; none where either has
// none.
inline std::optional<double> range_difference(const TrajectorySummary& flight,
                                              const TrajectorySummary& partner) {
    if (!flight.range || !partner.range) return std::nullopt;
    return *flight.range - *partner.range;
}

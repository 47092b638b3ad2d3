#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "study/figures.h"
#include "study/integrators.h"

// Richardson's extrapolation: what three steps h, h/2, h/4 say of a
// quantity without a reference.

// The steps --richardson takes unless told others: h, h/2, h/4.
inline constexpr const char* richardson_steps = "0.004,0.002,0.001";

// Richardson's estimate of one quantity from its values at steps h, h/2
// and h/4, without a reference: the observed order p = log2((Q(h) -
// Q(h/2)) / (Q(h/2) - Q(h/4))), the extrapolated value Q(h/4) + (Q(h/4) -
// Q(h/2)) / (2^p - 1), and the fine grid-convergence index with e =
// (Q(h/4) - Q(h/2)) / Q(h/4). `asymptotic` is the check that the three
// steps lie where the error falls as the method's own order q: p within
// a tenth of q. There the GCI is 1.25 |e| / (2^min(p, q) - 1), an order
// above the method's own never trusted; elsewhere Roache's safety factor
// 3 with the method's own order, 3 |e| / (2^q - 1). NaN where the
// differences give no order.
struct RichardsonEstimate {
    double order;
    double extrapolated;
    double gci;
    bool asymptotic;
};
RichardsonEstimate richardson(double coarse, double medium, double fine, double own_order);

// The order a method has by its construction: its row's; a position
// Verlet form 2 with both changes, else 1.
inline double own_order(Variant v) {
    if (v.integrator != position_verlet) return row_of(v).order;
    return v.start && v.velocity ? 2 : 1;
}

// The quantities Richardson's estimates are made for, with each one's
// value in a row, the reference's, and the share of its error that the
// rule finding it makes (the landing's straight line, the apex's vertex
// parabola). A rule's own error falls as step^2 with a coefficient that
// jumps with where the points fall, so that share is taken out first:
// what is left is the path's.
struct EstimatedQuantity {
    const char* name;
    double MethodFigures::*value;
    double MethodFigures::*reference;
    double MethodFigures::*rule_share;
};
inline constexpr EstimatedQuantity estimated_quantities[] = {
    {"range", &MethodFigures::range, &MethodFigures::reference_range, &MethodFigures::range_rule_error},
    {"apex", &MethodFigures::apex, &MethodFigures::reference_apex, &MethodFigures::apex_rule_error},
    {"flight time", &MethodFigures::flight_time, &MethodFigures::reference_flight_time,
     &MethodFigures::flight_time_rule_error},
};

// A row's value of `q`, its rule's share taken out where it is known.
double estimated_value(const MethodFigures& row, const EstimatedQuantity& q);

// The finest three steps h, h/2, h/4 of `steps` (indices into it, coarse
// first); none where the list has no such three.
std::optional<std::array<std::size_t, 3>> richardson_triple(const std::vector<double>& steps);

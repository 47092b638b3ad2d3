#pragma once

#include <cstddef>
#include <vector>

#include "study/figures.h"

// How fast a method's error falls with the step: its local orders and the
// order fitted over its asymptotic range.

// The order of method `method` at step `k` of `all` against the step
// before it: a noted row has no order, nor has the row after it, for then
// the step does not set the deviation. NaN where there is none.
double order_at(const std::vector<StepFigures>& all, std::size_t k, std::size_t method);

// A method's order fitted over its asymptotic range: the rows whose
// deviation no note covers and is a positive finite number, and of those
// the finest run of at least three consecutive steps whose local orders
// agree within `agreement`, as far towards the coarse steps as they go on
// agreeing (two such steps alone are taken as they are). The steps it
// took, and the slope (NaN where none); `disagree` when there were steps
// enough but no local orders that agree.
struct Fit {
    double order;
    std::vector<double> steps;
    bool disagree = false;
};
inline constexpr double local_orders_agree_within = 0.2;
Fit fit_of(const std::vector<StepFigures>& all, std::size_t method);

// ln(d_before / d) / ln(step_before / step): how fast the deviation falls.
double observed_order(double step_before, double d_before, double step, double d);

// The least-squares slope of ln d against ln step over the pairs whose d
// is positive and finite; NaN with fewer than two.
double fitted_order(const std::vector<double>& steps, const std::vector<double>& deviations);

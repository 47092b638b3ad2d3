#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>

#include "models/parameters.h"
#include "study/adaptive_run.h"
#include "study/integrators.h"
#include "study/variants.h"

// One studied method's run, whatever its row: a position Verlet form, a
// fixed-step integrator or an adaptive one, asked for its point at each
// instant t = k step in turn (k = 1, 2, ...), as the program's Verlet
// points stand. `Real` as in variants.h: double for the figures, long
// double for the rounding check.
template <class Real>
struct IntegratorRun {
    Stepping stepping = Stepping::position_verlet;
    VariantVerlet<Real> verlet{};
    StepFunction<Real> step = nullptr;
    Body<Real> body{};
    Pull<Real> pull{};
    Real h = 0;
    std::unique_ptr<AdaptiveRun<Real>> adaptive;
    const OwnIntegrator* own = nullptr;
    std::int64_t steps = 0;
    // The accelerations evaluated, counted as they are (Pull): where the
    // run is moved, the count stays where its pull points.
    std::unique_ptr<std::int64_t> evaluations = std::make_unique<std::int64_t>(0);
};

template <class Real>
StepFunction<Real> step_function_of(const Integrator& row);
template <>
inline StepFunction<double> step_function_of<double>(const Integrator& row) {
    return row.step;
}
template <>
inline StepFunction<long double> step_function_of<long double>(const Integrator& row) {
    return row.wide_step;
}

// One step of an own integrator, in the run's arithmetic.
inline void own_step(const OwnIntegrator& own, Body<double>& b, const Pull<double>& pull, double h) {
    own.step(b, pull, h);
}
inline void own_step(const OwnIntegrator& own, Body<long double>& b, const Pull<long double>& pull,
                     long double h) {
    own.wide_step(b, pull, h);
}

template <class Real>
IntegratorRun<Real> start_run(const Parameters& p, Variant v) {
    IntegratorRun<Real> r;
    const Integrator& row = row_of(v);
    r.stepping = row.stepping;
    if (r.stepping == Stepping::position_verlet) {
        r.verlet = start_variant<Real>(p, v);
        return r;
    }
    const Real a = p.a;
    r.body = {0, 0, std::cos(a) * static_cast<Real>(p.Vo), std::sin(a) * static_cast<Real>(p.Vo)};
    r.pull = {v.law, static_cast<Real>(p.r) / static_cast<Real>(p.m), static_cast<Real>(p.g),
              r.evaluations.get()};
    r.h = p.step;
    if (r.stepping == Stepping::own) {
        r.own = v.own;
    } else if (r.stepping == Stepping::adaptive) {
        r.adaptive = std::make_unique<AdaptiveRun<Real>>(r.body, r.pull,
                                                         static_cast<Real>(adaptive_tolerance(p.step)), r.h);
    } else {
        r.step = step_function_of<Real>(row);
    }
    return r;
}

// A run that looks at `stop` within its steps where they are many (the
// adaptive row's); the others stop between points.
template <class Real>
void stop_when(IntegratorRun<Real>& r, const std::atomic<bool>* stop) {
    if (r.adaptive) r.adaptive->stop_when(stop);
}

// The run's next point, at t.
template <class Real>
PointIn<Real> next_point(IntegratorRun<Real>& r, long double t) {
    ++r.steps;
    if (r.stepping == Stepping::position_verlet) return next_point(r.verlet);
    if (r.adaptive) {
        r.body = r.adaptive->at(static_cast<Real>(t));
    } else if (r.own != nullptr) {
        own_step(*r.own, r.body, r.pull, r.h);
    } else {
        r.step(r.body, r.pull, r.h);
    }
    return {r.body.x, r.body.y};
}

// The accelerations the run has evaluated so far.
template <class Real>
std::int64_t evaluations_of(const IntegratorRun<Real>& r) {
    // A position-Verlet form evaluates the law once a step, inside its
    // recurrence (variants.h); every other row through `acceleration`.
    if (r.stepping == Stepping::position_verlet) return r.steps;
    return *r.evaluations;
}

// A run as the flight driver's source (`fly`, domain/flight.h): its points
// at t = k step, k from 1, as the study's instants have them. It steps the
// run it points to, whose work is read once the flight is over.
template <class Real>
struct RunAtSteps {
    IntegratorRun<Real>* run;
    double step;
    std::int64_t k = 0;
};

template <class Real>
PointIn<Real> next_point(RunAtSteps<Real>& r) {
    ++r.k;
    return next_point(*r.run, static_cast<long double>(r.k) * r.step);
}

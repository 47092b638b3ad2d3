#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <string>

#include "domain/methods.h"

// The integrators trajectory-study and the explorer compare, one row
// each. The first row is the program's own position Verlet, whose five
// forms (plain, start, velocity, both, summed) live in study/variants.h;
// the others are the classic one-step integrators over a plain state
// (position and velocity), and Boost.Odeint's adaptive Dormand-Prince.
// Adding one is its row here and its step function: the study, its
// charts, the explorer and the tests take every row of the table.

// A body's plain state: position and velocity.
template <class Real>
struct Body {
    Real x, y, vx, vy;
};

// What pulls on it: gravity, and the law's resistance over the weight
// (r/m) on the velocity, times the speed under the quadratic law. Where
// `evaluations` is given, each evaluation of the acceleration counts
// itself there: a row's work is counted as its step function runs, never
// typed beside it.
template <class Real>
struct Pull {
    Law law;
    Real r_over_m;
    Real g;
    std::int64_t* evaluations = nullptr;
};

template <class Real>
struct Rate {
    Real ax, ay;
};

template <class Real>
Rate<Real> acceleration(const Pull<Real>& pull, Real vx, Real vy) {
    if (pull.evaluations != nullptr) ++*pull.evaluations;
    const Real factor =
        pull.law == Law::quadratic ? static_cast<Real>(std::sqrt(vx * vx + vy * vy)) : Real(1);
    return {-pull.r_over_m * factor * vx, -pull.r_over_m * factor * vy - pull.g};
}

// One step of h from b.
template <class Real>
using StepFunction = void (*)(Body<Real>& b, const Pull<Real>& pull, Real h);

// Explicit Euler: position and velocity from the start of the step.
template <class Real>
void euler_step(Body<Real>& b, const Pull<Real>& pull, Real h) {
    const Rate<Real> a = acceleration(pull, b.vx, b.vy);
    b.x += h * b.vx;
    b.y += h * b.vy;
    b.vx += h * a.ax;
    b.vy += h * a.ay;
}

// Semi-implicit (symplectic) Euler: the new velocity moves the position.
template <class Real>
void semi_implicit_euler_step(Body<Real>& b, const Pull<Real>& pull, Real h) {
    const Rate<Real> a = acceleration(pull, b.vx, b.vy);
    b.vx += h * a.ax;
    b.vy += h * a.ay;
    b.x += h * b.vx;
    b.y += h * b.vy;
}

// Velocity Verlet, the force taken at the end of the step from the
// velocity predicted by it (the resistance depends on the velocity).
template <class Real>
void velocity_verlet_step(Body<Real>& b, const Pull<Real>& pull, Real h) {
    const Rate<Real> a0 = acceleration(pull, b.vx, b.vy);
    b.x += h * b.vx + h * h / 2 * a0.ax;
    b.y += h * b.vy + h * h / 2 * a0.ay;
    const Rate<Real> a1 = acceleration(pull, b.vx + h * a0.ax, b.vy + h * a0.ay);
    b.vx += h / 2 * (a0.ax + a1.ax);
    b.vy += h / 2 * (a0.ay + a1.ay);
}

// The classical fourth-order Runge-Kutta step.
template <class Real>
void rk4_step(Body<Real>& b, const Pull<Real>& pull, Real h) {
    const auto rate = [&pull](const Body<Real>& s) {
        const Rate<Real> a = acceleration(pull, s.vx, s.vy);
        return Body<Real>{s.vx, s.vy, a.ax, a.ay};
    };
    const auto along = [](const Body<Real>& s, const Body<Real>& d, Real f) {
        return Body<Real>{s.x + f * d.x, s.y + f * d.y, s.vx + f * d.vx, s.vy + f * d.vy};
    };
    const Body<Real> k1 = rate(b);
    const Body<Real> k2 = rate(along(b, k1, h / 2));
    const Body<Real> k3 = rate(along(b, k2, h / 2));
    const Body<Real> k4 = rate(along(b, k3, h));
    b.x += h / 6 * (k1.x + 2 * k2.x + 2 * k3.x + k4.x);
    b.y += h / 6 * (k1.y + 2 * k2.y + 2 * k3.y + k4.y);
    b.vx += h / 6 * (k1.vx + 2 * k2.vx + 2 * k3.vx + k4.vx);
    b.vy += h / 6 * (k1.vy + 2 * k2.vy + 2 * k3.vy + k4.vy);
}

struct CurveLook {
    const char* colour;
    const char* dash;
    int marker;
};

enum class Stepping {
    position_verlet,  // the program's own, in the forms of study/variants.h
    fixed,            // one step function, the same step throughout
    adaptive,         // a tolerance instead of a step (see adaptive_tolerance)
    own,              // a step function from outside the table (OwnIntegrator)
};

struct Integrator {
    const char* name;   // the study's name, the law put after it: "rk4" -> "rk4-quadratic"
    const char* words;  // what it is, for the charts' keys and --help
    // Its formal order; for position Verlet the order of its plain form
    // (variants.h gives each form's).
    double order;
    // The largest h (r/m) it stays stable at under the linear law, where
    // the velocity decays at the rate r/m: the interval its amplification
    // factor keeps on the negative real axis. The quadratic law damps
    // along the velocity at twice (r/m)|v|: half the limit on h (r/m)
    // speed. Infinite for none.
    double linear_stability;
    Stepping stepping;
    StepFunction<double> step;
    StepFunction<long double> wide_step;  // the same in long double, for the rounding check
    // How its curves are drawn, the same on the charts and the page: a
    // colour, a dash pattern (SVG's stroke-dasharray) and a marker (the
    // page's shapes, svg.js; gnuplot's points are matched to them).
    CurveLook look;
};

inline constexpr double no_limit = std::numeric_limits<double>::infinity();

#if defined(TRAJECTORY_SCRATCH_INTEGRATORS)
#include "study/scratch_integrators.h"
#endif

inline constexpr Integrator integrators[] = {
#if defined(TRAJECTORY_SCRATCH_INTEGRATORS)
    scratch_first_row,
#endif
    {"verlet",
     "the program's position Verlet",
     1,
     2,
     Stepping::position_verlet,
     nullptr,
     nullptr,
     {"#1f4e9c", "", 0}},
    {"euler",
     "explicit Euler",
     1,
     2,
     Stepping::fixed,
     euler_step<double>,
     euler_step<long double>,
     {"#2e7d32", "14 3", 5}},
    {"symplectic-euler",
     "semi-implicit (symplectic) Euler",
     1,
     2,
     Stepping::fixed,
     semi_implicit_euler_step<double>,
     semi_implicit_euler_step<long double>,
     {"#d81b60", "6 2 1 2", 6}},
    {"velocity-verlet",
     "velocity Verlet",
     2,
     2,
     Stepping::fixed,
     velocity_verlet_step<double>,
     velocity_verlet_step<long double>,
     {"#00838f", "2 2", 7}},
#if defined(TRAJECTORY_SCRATCH_INTEGRATORS)
    scratch_middle_row,
#endif
    // |1 + z + z^2/2 + z^3/6 + z^4/24| <= 1 on the real axis down to the real
    // root of z^3 + 4 z^2 + 12 z + 24, -2.7852935634052816.
    {"rk4",
     "classical Runge-Kutta 4",
     4,
     2.7852935634052816,
     Stepping::fixed,
     rk4_step<double>,
     rk4_step<long double>,
     {"#9e6a00", "10 2 2 2 2 2", 8}},
    {"dopri5",
     "Dormand-Prince 5(4), adaptive",
     5,
     no_limit,
     Stepping::adaptive,
     nullptr,
     nullptr,
     {"#4e342e", "18 5", 9}},
};

inline constexpr std::size_t integrator_count = std::size(integrators);

// The row named `name`; integrator_count for none. Rows are known by their
// names: their order is how they are presented, nothing more.
constexpr std::size_t integrator_named(const char* name) {
    for (std::size_t k = 0; k < integrator_count; ++k) {
        const char* a = integrators[k].name;
        const char* b = name;
        while (*a != '\0' && *a == *b) {
            ++a;
            ++b;
        }
        if (*a == *b) return k;
    }
    return integrator_count;
}

inline constexpr std::size_t position_verlet = integrator_named("verlet");
static_assert(position_verlet < integrator_count, "the program's own integrator has its row");

// An integrator brought from outside the table (a student's own, from the
// Python module), studied as a row: its step in the program's doubles and
// the same step in long double for the rounding check, its work counted as
// the table's is (Pull). Its row's `stepping` is Stepping::own.
struct OwnIntegrator {
    Integrator row;
    std::string law_names[2];  // the row's name with the law after it: quadratic, linear
    std::function<void(Body<double>&, const Pull<double>&, double)> step;
    std::function<void(Body<long double>&, const Pull<long double>&, long double)> wide_step;
};
// How an own integrator's curves are drawn: apart from every row's.
inline constexpr CurveLook own_look{"#6a1b9a", "3 1 1 1", 10};

// The accelerations one step of a row evaluates, counted by running one
// step of it, not typed beside it: 1 for the program's position Verlet
// (once, inside its recurrence), 0 for a row whose steps are not one
// function of a fixed step (adaptive, or from outside the table).
inline int evaluations_per_step(const Integrator& row) {
    if (row.stepping == Stepping::position_verlet) return 1;
    if (row.stepping != Stepping::fixed || row.step == nullptr) return 0;
    std::int64_t count = 0;
    Body<double> body{0, 0, 1, 1};
    row.step(body, Pull<double>{Law::linear, 0.1, 10, &count}, 0.01);
    return static_cast<int>(count);
}

// Where a studied method's `integrator` stands for an own integrator.
inline constexpr std::size_t own_integrator = integrator_count;

// The adaptive rows are stepped by a tolerance, not a step: at the study's
// step h they keep their error per step within h^5 (absolute and
// relative), so that, as a fifth-order method's would at a fixed step, the
// error falls as the fifth power of h; never below 1e-14, where a double
// has no digits left to meet it with.
inline double adaptive_tolerance(double h) { return std::fmax(std::pow(h, 5.0), 1e-14); }

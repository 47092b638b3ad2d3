#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "domain/flight.h"
#include "models/parameters.h"
#include "study/figures.h"
#include "study/variants.h"

// How far each Verlet integrator strays from a reference of its own law,
// at one time step: the integrator run in the program's arithmetic, every
// point held against the reference at its instant (Verlet point k stands
// at t = (k + 1) * step).

// The steps trajectory-study takes unless told others.
inline constexpr const char* default_steps = "0.1,0.05,0.02,0.01,0.005,0.002,0.001,0.0005,0.0002,0.0001";

// Which methods a study takes besides the program's two integrators: with
// `variants` each law's four variants follow its integrator, and with
// `classic` every other integrator of the table (study/integrators.h)
// under that law.
struct StudiedSet {
    bool variants;
    bool classic;
};
inline constexpr StudiedSet program_integrators{false, false};
inline constexpr StudiedSet with_variants{true, false};
inline constexpr StudiedSet with_classic{false, true};
inline constexpr StudiedSet every_method{true, true};

// The methods of `set`, quadratic law first.
std::vector<Variant> studied_methods(StudiedSet set);

// Told every `points_between_reports` points of a run how far it is; the
// methods run side by side, so it is called from several threads. It
// returns false to stop the runs (their figures are then of no use).
using RunProgress = std::function<bool(const char* method, std::int64_t points)>;
inline constexpr std::int64_t points_between_reports = 1 << 16;

// `tolerance` is the quadratic reference's, absolute and relative; a run
// stops after `max_points` (the program's cap) and is then marked `cut`.
// Each method runs in a thread of its own where one can be started.
// Where `stop` is given, every loop of the runs and the references looks
// at it often (between points, and within an adaptive run's or a
// reference's steps): once it is set the study returns soon, its figures
// of no use.
StepFigures study_step(const Launch& launch, double step, const std::vector<Variant>& methods,
                       long double tolerance = 1e-14L, std::int64_t max_points = max_points_per_run,
                       const RunProgress& progress = nullptr, const std::atomic<bool>* stop = nullptr);

// The error along the flight at one step: each method's distance from the
// reference of its law at every instant t = k step, handed to `row` an
// instant at a time, NaN for a method whose run has ended (by the
// program's rule, or past where the reference has a value). All methods
// run in one loop, so memory stays the same whatever the step. `stop` as
// for study_step.
using AlongRow = std::function<void(double t, const std::vector<double>& errors)>;
void error_along(const Launch& launch, double step, const std::vector<Variant>& methods, const AlongRow& row,
                 long double tolerance = 1e-14L, std::int64_t max_points = max_points_per_run,
                 const std::atomic<bool>* stop = nullptr);

// The height of the vertex of the parabola through three heights one step
// apart, the middle one the highest; the middle one itself where the
// three do not bend down around it.
double vertex_height(double before, double highest, double after);

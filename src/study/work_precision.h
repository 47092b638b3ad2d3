#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "study/study.h"

// What each integrator's precision costs: at each step, its largest
// distance from the reference (as the study's table has it) against the
// accelerations it evaluated and the CPU time its run took, so that a
// student sees which reaches a precision for the least work.
struct WorkPoint {
    Variant method{};
    double step = 0;
    std::int64_t evaluations = 0;  // of the acceleration, over the run
    double seconds = 0;            // CPU time of the run alone, without the reference
    double max_deviation = 0;
    std::string note;              // the study's note on the row
    bool deviation_noted = false;  // the note covers the deviation (study.h)
};

// Every method at every step; each run timed alone, repeated until it has
// taken a few milliseconds so that a short one is timed too.
// `going_on`, asked before each step and each timed run, ends the work
// early when it says false, and so does `stop` where given, which the
// runs and the study look at within their steps too (the points so far
// are then of no use).
std::vector<WorkPoint> work_precision(const Launch& launch, const std::vector<double>& steps,
                                      const std::vector<Variant>& methods,
                                      std::int64_t max_points = max_points_per_run,
                                      const std::function<bool()>& going_on = nullptr,
                                      const std::atomic<bool>* stop = nullptr);

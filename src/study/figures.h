#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "domain/job.h"
#include "study/variants.h"

// What the study finds of each method at one time step, and the launch it
// studies.

// The error columns a note can say rounding sets, each judged on its own.
enum RoundedColumn : unsigned {
    rounded_deviation = 1,
    rounded_range = 2,
    rounded_apex = 4,
    rounded_flight_time = 8,
};

struct MethodFigures {
    Variant variant{};
    std::int64_t points = 0;
    double max_deviation = 0;      // largest distance from the reference at the same instant
    double range = 0;              // where the Verlet path crosses 0, interpolated; NaN if it does not
    double reference_range = 0;    // where the reference comes down, to full precision
    double range_error = 0;        // range - reference_range
    double apex = 0;               // the run's apex height (the vertex through its highest point)
    double apex_error = 0;         // apex - the reference's apex height
    double flight_time = 0;        // the run's landing time, interpolated as the range is
    double flight_time_error = 0;  // flight_time - the reference's
    double reference_apex = 0;
    double reference_flight_time = 0;
    // The same landing rule applied to the reference sampled at the run's
    // own instants, minus the reference's true range and flight time: the
    // share of range_error and flight_time_error the rule makes, whatever
    // the integrator.
    double range_rule_error = 0;
    double flight_time_rule_error = 0;
    // The same for the apex: the vertex rule (the parabola through the
    // highest point and its neighbours) applied to the reference at the
    // run's instants, minus the reference's true apex.
    double apex_rule_error = 0;
    bool cut = false;       // the run reached the point cap before it came down
    bool overflow = false;  // the run left the range of a double
    // The law has no finite solution past this instant, which the run
    // went past: nothing to hold it against there. NaN otherwise.
    double no_reference_past = std::numeric_limits<double>::quiet_NaN();
    // Fewer than ten points, or landing before half or after one and a
    // half times the reference's flight time: not yet where the error falls
    // as a power of the step.
    bool coarse = false;
    // h (r/m) F past the variant's stability limit (variants.h).
    bool unstable = false;
    // The reference's own error (study.cpp measures it) is more than a
    // tenth of the max deviation: the reference, not the run, may set it.
    bool reference_limited = false;
    // The columns (RoundedColumn) where the reference's own error in them
    // is more than a tenth of the column's error, the max deviation among
    // them where reference_limited.
    unsigned reference_columns = 0;
    // The columns (RoundedColumn) where the same run without its roundings
    // to double (its values kept to 64 bits) is more than a tenth of the
    // column's error away: rounding, not the step, sets them.
    unsigned rounded = 0;
    double rounding_distance = 0;  // the largest distance of the two runs at one instant
};

struct StepFigures {
    double step = 0;
    std::vector<MethodFigures> methods;  // in the order asked for
};

// A study's job: the launch, flown at each of its steps, by the program's
// methods and, where asked, the variants and the table's other
// integrators.
struct StudyJob {
    Launch launch;
    std::vector<double> steps;
    bool variants = false;
    bool classic = false;
};

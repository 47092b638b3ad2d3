#include "study/study.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>

#include "domain/flight.h"
#include "reading/trajectory_summary.h"
#include "study/integrator_run.h"
#include "study/reference.h"
#include "study/verlet_rounding.h"
#include "system/side_by_side.h"

namespace {

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

// Where a run stands among the points it has made: the highest one and
// its neighbours (the launch point before the first), and the last two
// for the landing time (the launch point, at time 0, before the first).
struct Heights {
    double before_highest = 0;
    double highest = -std::numeric_limits<double>::infinity();
    double after_highest = not_a_number;
    bool highest_is_last = false;
    double previous = 0;
    double previous_t = 0;
    double landing_t = not_a_number;
};

void add_height(Heights& h, double y, double t) {
    if (h.highest_is_last) {
        h.after_highest = y;
        h.highest_is_last = false;
    }
    if (y > h.highest) {
        h.before_highest = h.previous;
        h.highest = y;
        h.after_highest = not_a_number;
        h.highest_is_last = true;
    }
    if (came_down_between(h.previous, y)) {
        // As the range is found: between the last point at or above the
        // ground and the first below.
        h.landing_t = ground_crossing(h.previous_t, h.previous, t, y);
    }
    h.previous = y;
    h.previous_t = t;
}

double apex_of(const Heights& h) {
    if (std::isnan(h.after_highest)) return h.highest;
    return vertex_height(h.before_highest, h.highest, h.after_highest);
}

// A flight point by point, as the report takes it from a file: its range
// (between its last two points, the launch point before the first), apex
// and landing time, and where it ends by the program's stopping rule.
struct Track {
    SummaryBuilder path;
    Heights heights;
    std::int64_t points = 0;
    bool ended = false;
    bool cut = false;
    bool finite = true;
    double last_t = 0;
};

Track new_track() {
    Track t;
    t.path.verlet = true;
    return t;
}

void add_to(Track& track, double x, double y, double t, std::int64_t max_points) {
    ++track.points;
    add_to_summary(track.path, {x, y});
    add_height(track.heights, y, t);
    track.finite = track.finite && std::isfinite(x) && std::isfinite(y);
    track.last_t = t;
    track.cut = cut_at(track.points, y, max_points);
    track.ended = last_point(track.points, y, max_points);
}

double range_of(const Track& t) { return summary_of(t.path).range.value_or(not_a_number); }

// The square of the distance of two points, in long double: the largest
// distance is the root of the largest square, one root a run instead of
// one a point. Its range (to 1e4932) holds the square of any double.
long double squared_distance(long double dx, long double dy) { return dx * dx + dy * dy; }

// How a run of one method starts and steps: the table's general run, or,
// where a law's methods are all position Verlet forms (the program's
// integrators and their variants), those forms' own state directly, which
// spares the inner loop the row's dispatch.
template <class Real>
void start(IntegratorRun<Real>& r, const Parameters& p, Variant v) {
    r = start_run<Real>(p, v);
}
template <class Real>
void start(VariantVerlet<Real>& r, const Parameters& p, Variant v) {
    r = start_variant<Real>(p, v);
}
template <class Real>
PointIn<Real> advance(IntegratorRun<Real>& r, long double t) {
    return next_point(r, t);
}
template <class Real>
PointIn<Real> advance(VariantVerlet<Real>& r, long double) {
    return next_point(r);
}

// The position-Verlet form a run steps, if it is one.
VariantVerlet<double>* verlet_of(VariantVerlet<double>& r) { return &r; }
VariantVerlet<double>* verlet_of(IntegratorRun<double>& r) {
    return r.stepping == Stepping::position_verlet ? &r.verlet : nullptr;
}

// One method's run in the program's arithmetic, beside the same run
// without its roundings to double: for a position-Verlet form, those
// roundings carried along with it; for the other integrators, a second
// run in long double (the twin).
template <template <class> class RunOf>
struct Run {
    RunOf<double> narrow;
    RunOf<long double> wide;
    bool rounding_carried = false;
    VerletRounding rounding{};
    Track narrow_track = new_track();
    Track wide_track = new_track();
    long double largest = 0;  // the largest squared distance from the reference
    long double apart = 0;    // the largest squared distance from the run without its roundings
};

template <class Real>
void stop_when(VariantVerlet<Real>&, const std::atomic<bool>*) {}

template <template <class> class RunOf>
void start(Run<RunOf>& r, const Parameters& p, Variant v, const std::atomic<bool>* stop) {
    start(r.narrow, p, v);
    stop_when(r.narrow, stop);
    if (const VariantVerlet<double>* verlet = verlet_of(r.narrow)) {
        r.rounding_carried = true;
        r.rounding = rounding_at_start(p, *verlet);
        return;
    }
    start(r.wide, p, v);
    stop_when(r.wide, stop);
}

// The instant past which a reference has no value: the closed form has
// one everywhere.
double reference_end(const LinearReference&) { return not_a_number; }
double reference_end(const QuadraticReference& r) { return static_cast<double>(r.ends()); }

// Whether the double run's figure `narrow` is more than a tenth of its
// `error` away from the long-double run's `wide`: rounding, not the step,
// sets it.
bool set_by_rounding(double narrow, double wide, double error) {
    if (std::isnan(narrow) || std::isnan(error)) return false;
    return std::isnan(wide) || std::fabs(narrow - wide) > std::fabs(error) / 10;
}

// Adds the reference at instant `t` to its sampled track, which ends where
// the reference has no value.
void sample(Track& sampled, const ReferencePoint& at, long double t, std::int64_t max_points) {
    if (sampled.ended) return;
    if (std::isnan(at.y)) {
        sampled.ended = true;
        return;
    }
    add_to(sampled, static_cast<double>(at.x), static_cast<double>(at.y), static_cast<double>(t), max_points);
}

// Steps one run (and its twin, unless given up) to instant `t`, where the
// reference is `at`.
template <template <class> class RunOf>
void step_to(Run<RunOf>& r, long double t, const ReferencePoint& at, std::int64_t max_points,
             bool twin_given_up) {
    PointIn<double> point{not_a_number, not_a_number};
    PointIn<double> twin{not_a_number, not_a_number};
    const bool narrow_here = !r.narrow_track.ended;
    const bool wide_here = !r.wide_track.ended && !twin_given_up;
    long double apart = 0;  // the square of the distance of the two, where both are here
    if (r.rounding_carried) {
        // (Past the run's end, on to its twin's.)
        if (!narrow_here && !wide_here) return;
        VariantVerlet<double>& verlet = *verlet_of(r.narrow);
        point = next_point(verlet, r.rounding);
        twin = unrounded_point(verlet, r.rounding);
        apart = squared_distance(r.rounding.x, r.rounding.y);
    } else {
        if (narrow_here) point = advance(r.narrow, t);
        if (wide_here) {
            const PointIn<long double> w = advance(r.wide, t);
            twin = {static_cast<double>(w.x), static_cast<double>(w.y)};
            apart = squared_distance(point.x - w.x, point.y - w.y);
        }
    }
    if (narrow_here) {
        add_to(r.narrow_track, point.x, point.y, static_cast<double>(t), max_points);
        const long double d = squared_distance(point.x - at.x, point.y - at.y);
        if (d > r.largest || std::isnan(d)) r.largest = d;
    }
    if (wide_here) {
        add_to(r.wide_track, twin.x, twin.y, static_cast<double>(t), max_points);
        if (narrow_here && (apart > r.apart || std::isnan(apart))) r.apart = apart;
    }
}

// How far a reference may be from its law's true flight, column by
// column: at an instant (the max deviation's), and in its range, apex and
// flight time.
struct ReferenceErrors {
    double deviation = 0;
    double range = 0;
    double apex = 0;
    double flight_time = 0;
};

// The linear law's closed form is exact but for its long-double rounding,
// over the flight's size.
struct ClosedFormCheck {
    void stop_when(const std::atomic<bool>*) {}
    void take(long double, const ReferencePoint&) {}
    ReferenceErrors errors(LinearReference& reference) const {
        const double size = std::fmax(std::fabs(static_cast<double>(reference.range())),
                                      std::fabs(static_cast<double>(reference.apex_height())));
        const double own = static_cast<double>(LDBL_EPSILON) * (1 + (std::isfinite(size) ? size : 0));
        return {own, own, own, own};
    }
};

// The quadratic law's reference is held at every instant against the same
// solution to a thousandth of its tolerance: their distance is its own
// error, whatever the flight's shape (a vertical throw's small horizontal
// motion included), and so are the differences of their range, apex and
// flight time.
struct FinerCheck {
    QuadraticReference finer;
    long double largest = 0;  // squared distance

    void stop_when(const std::atomic<bool>* stop) { finer.stop_when(stop); }

    void take(long double t, const ReferencePoint& at) {
        if (std::isnan(at.x) || std::isnan(at.y)) return;
        const ReferencePoint fine = finer.at(t);
        const long double d = squared_distance(at.x - fine.x, at.y - fine.y);
        if (d > largest) largest = d;
    }
    ReferenceErrors errors(QuadraticReference& reference) {
        const auto apart = [](long double a, long double b) { return static_cast<double>(std::fabs(a - b)); };
        ReferenceErrors e;
        e.deviation = static_cast<double>(std::sqrt(largest));
        e.range = apart(reference.range(), finer.range());
        e.apex = apart(reference.apex_height(), finer.apex_height());
        e.flight_time = apart(reference.flight_time(), finer.flight_time());
        return e;
    }
};

// What every method of a law is measured against: the reference's figures
// and those of the reference sampled at the methods' instants and landed by
// their rule.
struct LawReference {
    double range;
    double apex;
    double flight_time;
    double sampled_range;
    double sampled_time;
    double sampled_apex;
    double end;        // past which the reference has no value (NaN: none)
    double stiffness;  // h (r/m) F, for the stability limits
    ReferenceErrors errors;
};

// A run's figures against its law's reference, with their notes.
template <template <class> class RunOf>
MethodFigures figures_of(const Run<RunOf>& r, Variant variant, const LawReference& law) {
    const long double largest = std::sqrt(r.largest);
    const long double apart = std::sqrt(r.apart);
    MethodFigures f;
    f.variant = variant;
    f.points = r.narrow_track.points;
    f.cut = r.narrow_track.cut;
    f.overflow = !r.narrow_track.finite;
    f.max_deviation = static_cast<double>(largest);
    f.range = range_of(r.narrow_track);
    f.reference_range = law.range;
    f.range_error = f.range - law.range;
    f.apex = apex_of(r.narrow_track.heights);
    f.reference_apex = law.apex;
    f.apex_error = f.apex - law.apex;
    f.flight_time = r.narrow_track.heights.landing_t;
    f.reference_flight_time = law.flight_time;
    f.flight_time_error = f.flight_time - law.flight_time;
    f.range_rule_error = law.sampled_range - law.range;
    f.flight_time_rule_error = law.sampled_time - law.flight_time;
    f.apex_rule_error = law.sampled_apex - law.apex;
    if (law.end < r.narrow_track.last_t) f.no_reference_past = law.end;
    // (Shorter runs have a note of their own.)
    f.coarse =
        f.points >= 3 &&
        (f.points < 10 || (std::isfinite(law.flight_time) && law.flight_time > 0 &&
                           (f.flight_time < law.flight_time / 2 || f.flight_time > law.flight_time * 1.5)));
    f.unstable = law.stiffness >= stability_limit(f.variant);
    // Each column against the reference's own error in it. A column's error
    // at the rounding of its own figure says nothing of the reference,
    // however small: that is rounding's to note.
    const auto set_by_reference = [](double reference_error, double error, double figure) {
        return !std::isnan(error) && reference_error > std::fabs(error) / 10 &&
               reference_error > DBL_EPSILON * std::fabs(figure);
    };
    f.reference_limited = law.errors.deviation > f.max_deviation / 10;
    if (f.reference_limited) f.reference_columns |= rounded_deviation;
    // The other columns, as rounding is, on a run long enough to have a shape.
    if (!f.overflow && f.points >= 3) {
        if (set_by_reference(law.errors.range, f.range_error, law.range))
            f.reference_columns |= rounded_range;
        if (set_by_reference(law.errors.apex, f.apex_error, law.apex)) f.reference_columns |= rounded_apex;
        if (set_by_reference(law.errors.flight_time, f.flight_time_error, law.flight_time))
            f.reference_columns |= rounded_flight_time;
    }
    f.rounding_distance = static_cast<double>(apart);
    // Rounding is judged where both runs are numbers to compare, on a
    // run long enough to have a shape.
    if (!f.overflow && f.points >= 3) {
        if (apart > largest / 10 || std::isnan(apart)) f.rounded |= rounded_deviation;
        if (set_by_rounding(f.range, range_of(r.wide_track), f.range_error)) f.rounded |= rounded_range;
        if (set_by_rounding(f.apex, apex_of(r.wide_track.heights), f.apex_error)) f.rounded |= rounded_apex;
        if (set_by_rounding(f.flight_time, r.wide_track.heights.landing_t, f.flight_time_error))
            f.rounded |= rounded_flight_time;
    }
    return f;
}

// Runs a law's variants side by side in one loop, every instant's
// reference evaluated once for all of them, and beside them the reference
// sampled at the same instants and landed by the same rule. Each run stops
// by the program's rule; the same run without its roundings by its own.
template <template <class> class RunOf, class Reference, class Check>
std::vector<MethodFigures> follow_law(const Parameters& p, const std::vector<Variant>& variants,
                                      Reference& reference, Check& check, std::int64_t max_points,
                                      const RunProgress& progress, const std::atomic<bool>* stop) {
    std::vector<Run<RunOf>> runs(variants.size());
    for (std::size_t k = 0; k < variants.size(); ++k) {
        start(runs[k], p, variants[k], stop);
    }
    reference.stop_when(stop);
    check.stop_when(stop);
    Track sampled = new_track();
    std::int64_t longest_run = 0;
    bool twins_given_up = false;
    for (std::int64_t k = 1;; ++k) {
        if (stop != nullptr && stop->load(std::memory_order_relaxed)) break;
        bool narrow_running = false;
        bool any_running = false;
        for (const Run<RunOf>& r : runs) {
            narrow_running = narrow_running || !r.narrow_track.ended;
            any_running = any_running || !r.narrow_track.ended || !r.wide_track.ended;
        }
        if (narrow_running) {
            longest_run = k;
        } else {
            // The twins land within a few steps of the runs; past twice the
            // longest run they are given up. The sampled reference goes on
            // to its own landing (or the cap), so that the landing rule's
            // share is known wherever the reference has the instants, even
            // after runs that ended at once.
            if (k > 2 * longest_run + 10) twins_given_up = true;
            if ((twins_given_up || !any_running) && sampled.ended) break;
        }
        const long double t = static_cast<long double>(k) * p.step;
        const ReferencePoint at = reference.at(t);
        if (!sampled.ended) check.take(t, at);
        sample(sampled, at, t, max_points);
        for (Run<RunOf>& r : runs) step_to(r, t, at, max_points, twins_given_up);
        if (progress && k % points_between_reports == 0 && narrow_running &&
            !progress(method_name(variants.front()), k))
            break;
    }

    LawReference law;
    law.range = static_cast<double>(reference.range());
    law.apex = static_cast<double>(reference.apex_height());
    law.flight_time = static_cast<double>(reference.flight_time());
    law.sampled_range = sampled.ended && !sampled.cut ? range_of(sampled) : not_a_number;
    law.sampled_time = sampled.ended && !sampled.cut ? sampled.heights.landing_t : not_a_number;
    // The apex by the vertex rule needs the highest point's neighbours,
    // which the sampled reference has wherever it comes down again.
    law.sampled_apex = sampled.points >= 3 ? apex_of(sampled.heights) : not_a_number;
    law.end = reference_end(reference);
    law.stiffness = p.step * (p.r / p.m) * (variants.front().law == Law::quadratic ? p.Vo : 1.0);
    law.errors = check.errors(reference);
    std::vector<MethodFigures> all;
    all.reserve(runs.size());
    for (std::size_t k = 0; k < runs.size(); ++k) all.push_back(figures_of(runs[k], variants[k], law));
    return all;
}

}  // namespace

std::vector<Variant> studied_methods(StudiedSet set) {
    std::vector<Variant> studied;
    // The program's integrators, in the method table's order.
    for (const Method& m : methods) {
        if (m.exact) continue;
        const Law law = m.law;
        studied.push_back(verlet_form(law, VerletForm::plain));
        if (set.variants) {
            const VerletForm others[] = {VerletForm::start, VerletForm::velocity, VerletForm::both,
                                         VerletForm::summed};
            std::transform(std::begin(others), std::end(others), std::back_inserter(studied),
                           [law](VerletForm form) { return verlet_form(law, form); });
        }
        if (!set.classic) continue;
        for (std::size_t k = 0; k < integrator_count; ++k) {
            if (k != position_verlet) studied.push_back(table_row(law, k));
        }
    }
    return studied;
}

namespace {

std::vector<MethodFigures> study_law(const Parameters& p, const std::vector<Variant>& variants,
                                     long double tolerance, std::int64_t max_points,
                                     const RunProgress& progress, const std::atomic<bool>* stop) {
    const bool verlet_only = std::all_of(variants.begin(), variants.end(),
                                         [](Variant v) { return v.integrator == position_verlet; });
    if (variants.front().law == Law::quadratic) {
        QuadraticReference reference(p, tolerance);
        FinerCheck check{QuadraticReference(p, tolerance / 1000)};
        return verlet_only
                   ? follow_law<VariantVerlet>(p, variants, reference, check, max_points, progress, stop)
                   : follow_law<IntegratorRun>(p, variants, reference, check, max_points, progress, stop);
    }
    LinearReference reference(p);
    ClosedFormCheck check;
    return verlet_only ? follow_law<VariantVerlet>(p, variants, reference, check, max_points, progress, stop)
                       : follow_law<IntegratorRun>(p, variants, reference, check, max_points, progress, stop);
}

}  // namespace

StepFigures study_step(const Launch& launch, double step, const std::vector<Variant>& methods,
                       long double tolerance, std::int64_t max_points, const RunProgress& progress,
                       const std::atomic<bool>* stop) {
    const Parameters p = parameters_at(launch, step);
    StepFigures figures;
    figures.step = step;
    figures.methods.resize(methods.size());
    // Each law's variants run in one thread, the laws side by side.
    const Law laws[] = {Law::quadratic, Law::linear};
    side_by_side(std::size(laws), [&](std::size_t l) {
        std::vector<Variant> of_law;
        std::copy_if(methods.begin(), methods.end(), std::back_inserter(of_law),
                     [&](Variant v) { return v.law == laws[l]; });
        if (of_law.empty()) return;
        const std::vector<MethodFigures> done = study_law(p, of_law, tolerance, max_points, progress, stop);
        for (std::size_t k = 0, taken = 0; k < methods.size(); ++k) {
            if (methods[k].law == laws[l]) figures.methods[k] = done[taken++];
        }
    });
    return figures;
}

void error_along(const Launch& launch, double step, const std::vector<Variant>& methods, const AlongRow& row,
                 long double tolerance, std::int64_t max_points, const std::atomic<bool>* stop) {
    const Parameters p = parameters_at(launch, step);
    QuadraticReference quadratic(p, tolerance);
    quadratic.stop_when(stop);
    LinearReference linear(p);
    std::vector<IntegratorRun<double>> runs(methods.size());
    for (std::size_t m = 0; m < methods.size(); ++m) {
        runs[m] = start_run<double>(p, methods[m]);
        stop_when(runs[m], stop);
    }
    std::vector<bool> running(methods.size(), true);
    std::vector<double> errors(methods.size());
    for (std::int64_t k = 1; k <= max_points; ++k) {
        if (stop != nullptr && stop->load(std::memory_order_relaxed)) return;
        const long double t = static_cast<long double>(k) * p.step;
        bool any = false, any_quadratic = false;
        for (std::size_t m = 0; m < methods.size(); ++m) {
            any = any || running[m];
            any_quadratic = any_quadratic || (running[m] && methods[m].law == Law::quadratic);
        }
        if (!any) return;
        // Each reference once an instant, and the quadratic one only while
        // a run of its law goes on (it cannot go back).
        const ReferencePoint at_quadratic =
            any_quadratic ? quadratic.at(t) : ReferencePoint{not_a_number, not_a_number};
        const ReferencePoint at_linear = linear.at(t);
        for (std::size_t m = 0; m < methods.size(); ++m) {
            errors[m] = not_a_number;
            if (!running[m]) continue;
            const PointIn<double> point = next_point(runs[m], t);
            const ReferencePoint& at = methods[m].law == Law::quadratic ? at_quadratic : at_linear;
            errors[m] = static_cast<double>(std::sqrt(squared_distance(point.x - at.x, point.y - at.y)));
            running[m] = !ends_the_flight(point.y) && !std::isnan(at.x);
        }
        row(static_cast<double>(t), errors);
    }
}

double vertex_height(double before, double highest, double after) {
    // y(s) = highest + b s + c s^2 through s = -1, 0, 1.
    const double b = (after - before) / 2;
    const double c = (after + before) / 2 - highest;
    if (!(c < 0) || before > highest || after > highest) return highest;
    return highest - b * b / (4 * c);
}

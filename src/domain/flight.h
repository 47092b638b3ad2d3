#pragma once

#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

// The rule every flight stops by, whoever follows it (the program's file
// writer, the study, the explorer): a flight ends with its first point
// whose height is below zero or not a number, and that point is its last.
// A flight that never comes down would run for ever, so it also ends at a
// height of +infinity (nothing comes back from there) and after
// max_points_per_run points: then it is cut.

inline constexpr std::int64_t max_points_per_run = 100'000'000;
// The closed-form models count their points in a 32-bit int.
static_assert(max_points_per_run <= INT32_MAX, "the sample index must not overflow");

inline bool ends_the_flight(double y) { return !(y >= 0 && y < std::numeric_limits<double>::infinity()); }

// Whether a flight whose `points`-th point is at height `y` is cut there:
// it has not come down by its `max_points`-th point.
inline bool cut_at(std::int64_t points, double y, std::int64_t max_points) {
    return !ends_the_flight(y) && points >= max_points;
}

// Whether a flight's `points`-th point, at height `y`, is its last: it
// ends the flight, or the cap is reached. (The one rule fly() and
// FlightSteps stop by.)
inline bool last_point(std::int64_t points, double y, std::int64_t max_points) {
    return ends_the_flight(y) || points >= max_points;
}

// Whether the flight came down between a point at height `y_before` and
// the next at `y_last`: the one at or above the ground, the other below.
// Its range, landing time and apex are found there.
inline bool came_down_between(double y_before, double y_last) { return y_last < 0 && y_before >= 0; }

struct FlightEnd {
    std::int64_t points = 0;  // the points the observer was given
    bool cut = false;         // stopped at the cap, not come down
    bool stopped = false;     // the observer asked to stop
};

// A source whose step comes in two halves that do not depend on each
// other: next_point_x(source) takes the first, next_point_y(source) the
// second and returns the point.
template <class Source, class = void>
struct steps_in_halves : std::false_type {};
template <class Source>
struct steps_in_halves<Source, std::void_t<decltype(next_point_x(std::declval<Source&>()))>>
    : std::true_type {};

// An observer that takes a point in two as well: first(p), false to stop,
// then rest(p, count).
template <class Observer, class Point, class = void>
struct observes_in_halves : std::false_type {};
template <class Observer, class Point>
struct observes_in_halves<Observer, Point, std::void_t<decltype(std::declval<Observer&>().first(Point{}))>>
    : std::true_type {};

// Follows `source` point by point to the end of its flight, handing each
// point with its count (1 for the first) to `observe`, which returns
// false to stop. Each point is handed over after the next one is
// computed: the two are independent, so the processor works on the next
// point's arithmetic while the observer deals with this one (a writer
// forms its text); the observer sees every point in order all the same.
//
// Where both come in halves, each half of the next step goes beside a half
// of this point's work: the step's chains of dependent operations are long,
// and the processor overlaps them with the observer's only when the two
// are close together in the instruction stream.
template <class Source, class Observer>
[[gnu::always_inline]] inline FlightEnd fly(Source source, Observer&& observe,
                                            std::int64_t max_points = max_points_per_run) {
    using Point = decltype(next_point(source));
    constexpr bool in_halves = steps_in_halves<Source>::value && observes_in_halves<Observer, Point>::value;
    FlightEnd end;
    if (max_points <= 0) {
        end.cut = true;
        return end;
    }
    auto p = next_point(source);
    for (;;) {
        ++end.points;
        if (last_point(end.points, p.y, max_points)) {
            end.cut = cut_at(end.points, p.y, max_points);
            end.stopped = !observe(p, end.points);
            return end;
        }
        if constexpr (in_halves) {
            next_point_x(source);
            if (!observe.first(p)) {
                end.stopped = true;
                return end;
            }
            const auto next = next_point_y(source);
            observe.rest(p, end.points);
            p = next;
        } else {
            const auto next = next_point(source);
            if (!observe(p, end.points)) {
                end.stopped = true;
                return end;
            }
            p = next;
        }
    }
}

// A flight followed one point at a time, for a reader that takes its
// points as it needs them (a download made block by block, an exact
// flight read beside another): the same points, and the same end, as
// fly() gives.
template <class Source>
struct FlightSteps {
    Source source;
    std::int64_t max_points = max_points_per_run;
    std::int64_t points = 0;  // given so far
    bool over = false;        // the last point was given

    // The next point into `p`; false, `p` untouched, once the flight is over.
    template <class Point>
    bool next(Point& p) {
        if (over || max_points <= 0) {
            over = true;
            return false;
        }
        p = next_point(source);
        ++points;
        over = last_point(points, p.y, max_points);
        return true;
    }
};

// Where a flight crosses the ground between its last point at or above it
// (`before`, at `a_before` in some coordinate: x, or time) and the first
// below (`last`, at `a_last`), taken on the straight line between them.
inline double ground_crossing(double a_before, double y_before, double a_last, double y_last) {
    return a_before + (a_last - a_before) * (y_before / (y_before - y_last));
}

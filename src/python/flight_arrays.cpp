#include "python/flight_arrays.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <new>
#include <tuple>
#include <utility>

#include "domain/flight.h"
#include "formats/written_value.h"
#include "models/kernels.h"
#include "models/models.h"
#include "reading/trajectory_summary.h"
#include "system/side_by_side.h"

namespace {

// The observer that keeps every point: the columns grown a block at a
// time, the points stored through cursors that stay in registers.
struct Keeper {
    FlightArrays& f;
    double* x;
    double* y;
    double* end;

    [[gnu::always_inline]] bool operator()(const Point& point, std::int64_t) {
        if (x == end) grow();
        *x++ = point.x;
        *y++ = point.y;
        return true;
    }
    [[gnu::noinline]] void grow() {
        const std::size_t size = static_cast<std::size_t>(x - f.x.values);
        f.x.size = f.y.size = size;
        make_room(f.x, size + 1);
        make_room(f.y, size + 1);
        x = f.x.values + size;
        y = f.y.values + size;
        end = f.x.values + std::min(f.x.room, f.y.room);
    }
};

template <std::size_t K>
FlightArrays arrays_of(const Parameters& p, std::int64_t max_points) {
    FlightArrays f;
    f.method = &methods[K];
    const FlightEnd end = with_fastest_source(std::get<K>(model_starts)(p), [&](const auto& source) {
        Keeper keep{f, nullptr, nullptr, nullptr};
        const FlightEnd e = fly(source, keep, max_points);
        f.x.size = f.y.size = static_cast<std::size_t>(keep.x - f.x.values);
        return e;
    });
    f.cut = end.cut;
    // A point's instant as the models form it: its index, a double, times
    // the step; an integrator's first point stands a step after the launch.
    const std::size_t n = f.x.size;
    make_room(f.t, n);
    f.t.size = n;
    const std::size_t first_index = methods[K].after_launch ? 1 : 0;
    for (std::size_t k = 0; k < n; ++k) f.t.values[k] = static_cast<double>(k + first_index) * p.step;
    const SummaryBuilder written = written_summary(f.x.values, f.y.values, n, methods[K].after_launch);
    f.summary = summary_of(written);
    f.flight_time = landing_time(written, end.points, methods[K].after_launch, p.step);
    return f;
}

// The flights side by side, each in a thread of its own where one can be
// had: they share nothing but the parameters. A failure (memory exhausted)
// in one is raised once all are done.
template <std::size_t... K>
std::vector<FlightArrays> all_arrays(std::index_sequence<K...>, const Parameters& p,
                                     std::int64_t max_points) {
    std::vector<FlightArrays> all(sizeof...(K));
    std::exception_ptr failures[sizeof...(K)];
    using Flight = FlightArrays (*)(const Parameters&, std::int64_t);
    static constexpr Flight flights[] = {&arrays_of<K>...};
    side_by_side(sizeof...(K), [&](std::size_t k) {
        try {
            all[k] = flights[k](p, max_points);
        } catch (...) {
            failures[k] = std::current_exception();
        }
    });
    for (const std::exception_ptr& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
    return all;
}

}  // namespace

Column::Column(Column&& other) noexcept : values(other.values), size(other.size), room(other.room) {
    other.values = nullptr;
    other.size = other.room = 0;
}

Column& Column::operator=(Column&& other) noexcept {
    std::swap(values, other.values);
    std::swap(size, other.size);
    std::swap(room, other.room);
    return *this;
}

Column::~Column() { free_column(values, room); }

double* Column::release() {
    double* v = values;
    values = nullptr;
    size = room = 0;
    return v;
}

void make_room(Column& c, std::size_t size) {
    if (size <= c.room) return;
    // Pages of their own, grown by remapping them: a column of millions of
    // points is never copied to grow, and its memory goes back to the
    // system whole when it is freed.
    const std::size_t page = 1 << 16;
    const std::size_t wanted = std::max({size, c.room * 2, page / sizeof(double)});
    if (wanted > SIZE_MAX / sizeof(double) - page) throw std::bad_alloc();
    const std::size_t room = (wanted * sizeof(double) + page - 1) / page * page / sizeof(double);
    void* grown = c.values == nullptr
                      ? ::mmap(nullptr, room * sizeof(double), PROT_READ | PROT_WRITE,
                               MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                      : ::mremap(c.values, c.room * sizeof(double), room * sizeof(double), MREMAP_MAYMOVE);
    if (grown == MAP_FAILED) throw std::bad_alloc();
    // Large pages where the system has them: a column of millions of points
    // then takes a few hundred page faults, not tens of thousands.
    (void)::madvise(grown, room * sizeof(double), MADV_HUGEPAGE);
    c.values = static_cast<double*>(grown);
    c.room = room;
}

void free_column(double* values, std::size_t room) {
    if (values != nullptr) (void)::munmap(values, room * sizeof(double));
}

SummaryBuilder written_summary(const double* x, const double* y, std::size_t n, bool after_launch) {
    SummaryBuilder b;
    b.verlet = after_launch;
    b.points = n;
    if (n >= 1) b.last = as_written(Point{x[n - 1], y[n - 1]});
    if (n >= 2) b.before = as_written(Point{x[n - 2], y[n - 2]});
    // The apex without writing every point: writing keeps the order of
    // values, so the largest written height is the largest height written,
    // and the first point at it is among those within a digit's rounding
    // of it.
    std::size_t highest = n;
    for (std::size_t k = 0; k < n; ++k) {
        if (std::isfinite(y[k]) && (highest == n || y[k] > y[highest])) highest = k;
    }
    if (highest < n) {
        const double apex = as_written(y[highest]);
        const double near = y[highest] - std::fabs(y[highest]) * 1e-4;
        for (std::size_t k = 0; k <= highest; ++k) {
            if (std::isfinite(y[k]) && y[k] >= near && as_written(y[k]) == apex) {
                b.apex = apex;
                b.apex_x = as_written(x[k]);
                break;
            }
        }
    }
    return b;
}

std::vector<FlightArrays> flight_arrays(const Parameters& p, std::int64_t max_points) {
    return all_arrays(std::make_index_sequence<method_count>(), p, max_points);
}

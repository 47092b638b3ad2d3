#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "domain/methods.h"
#include "models/parameters.h"
#include "reading/trajectory_summary.h"

// A column of doubles in pages of its own (mmap), grown by remapping them.
struct Column {
    double* values = nullptr;
    std::size_t size = 0;
    std::size_t room = 0;
    Column() = default;
    Column(const Column&) = delete;
    Column& operator=(const Column&) = delete;
    Column(Column&& other) noexcept;
    Column& operator=(Column&& other) noexcept;
    ~Column();
    // The values, handed over to be freed with free_column(values, room).
    double* release();
};

void free_column(double* values, std::size_t room);

// Room for at least `size` values; throws std::bad_alloc where there is none.
void make_room(Column& c, std::size_t size);

// Each method's flight as the program's doubles in memory, for the Python
// module: the points the program's writer is handed, in its order, each
// with its instant; and the flight judged as trajectory-compare judges the
// file those points make.
struct FlightArrays {
    const Method* method = nullptr;
    Column t, x, y;
    bool cut = false;  // stopped at the point cap before it came down
    TrajectorySummary summary;
    std::optional<double> flight_time;
};

// Every method's flight, in the table's order, at most `max_points` each.
std::vector<FlightArrays> flight_arrays(const Parameters& p, std::int64_t max_points);

// What trajectory-compare gathers from the file of a flight of `n` points
// (`after_launch`: its first one a step after the launch), each point as
// the file holds it: its last two points, for the range and the landing
// time, and its apex, the first point at its largest finite height.
SummaryBuilder written_summary(const double* x, const double* y, std::size_t n, bool after_launch);

#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/methods.h"
#include "models/parameters.h"
#include "reading/trajectory_summary.h"

// Each method's flight for the explorer, computed through the flight
// driver as the program computes it, and judged as trajectory-compare
// judges the program's file: every figure comes from the points as the
// file holds them (six significant digits), so the page shows the
// report's own figures.
struct FlightReport {
    const Method* method = nullptr;
    std::int64_t count = 0;             // lines of the program's file
    bool cut = false;                   // stopped at the point cap before it came down
    std::vector<Point> points;          // thinned for drawing, as the file holds them; first and last kept
    std::vector<std::int64_t> lines;    // the line of each of `points` in the file, from 1
    TrajectorySummary summary;          // as trajectory-compare reads the file
    std::optional<double> flight_time;  // the landing time, interpolated as the range is
    // Held against the exact method of its law, where it has one.
    bool judged = false;
    std::optional<double> deviation;
    std::optional<double> range_difference;
};

// Every method's flight, in the table's order; at most `max_points` a
// flight, `drawn_points` (about) kept for drawing.
// Every `stop_check_points` points a flight looks at `stop` (where given)
// and ends once it is set; the reports are then of no use.
inline constexpr std::int64_t stop_check_points = 1 << 16;
std::vector<FlightReport> report_flights(const Parameters& p, int exponent_digits, std::int64_t max_points,
                                         std::size_t drawn_points, const std::atomic<bool>* stop = nullptr);

// Method `k`'s file, byte for byte as the program writes it, a block at a
// time: constant memory whatever the flight's length, and each block made
// only when asked for, so that a download goes at its reader's pace.
// The text a download's block holds: small, for a slow reader holds one
// while it reads, and large enough that a block is a task worth the pool.
inline constexpr std::size_t download_block = std::size_t{32} << 10;

class FileBlocks {
public:
    virtual ~FileBlocks() = default;
    // The next block of the file, empty once the file is whole; valid
    // until the next call.
    virtual std::string_view next() = 0;
};
// None where `k` names no method.
std::unique_ptr<FileBlocks> file_blocks(const Parameters& p, std::size_t k, int exponent_digits,
                                        std::int64_t max_points);

// The method whose file is named `file`; method_count for none.
std::size_t method_of_file(const std::string& file);

// trajectory-compare: one table of figures about the four trajectory files
// of a directory, the Verlet flights held against the exact one.
#include <cstring>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "compare/trajectory_summary.h"
#include "frontend/trajectory_files.h"

namespace {

const char* const help_text =
    "Usage: trajectory-compare [DIR]\n"
    "\n"
    "Reads the four trajectory files that trajectory wrote into DIR (default: the\n"
    "current directory) and prints one row per method:\n"
    "\n"
    "  points     lines in the file\n"
    "  steps      flight time in steps: the time of the last point, the first below\n"
    "             the ground; the exact files start at t = 0, the Verlet files one\n"
    "             step after launch, so their line k stands at t = k steps\n"
    "  range      the x where the path crosses height 0, interpolated linearly\n"
    "             between the last two points (for a one-line Verlet file, between\n"
    "             the launch point and that line); - when the file does not end\n"
    "             below the ground\n"
    "  apex       the largest height in the file\n"
    "  deviation  Verlet rows only: the largest distance between a Verlet point and\n"
    "             the exact linear-resistance point at the same instant (Verlet line\n"
    "             k against exact line k + 1)\n"
    "  range diff Verlet rows only: its range minus the exact linear-resistance range\n"
    "\n"
    "A missing or malformed file is reported with its name and line; the other\n"
    "files are still reported, and the exit status is then 1.\n";

std::string number(const std::optional<double>& v) {
    if (!v) return "-";
    std::ostringstream text;
    text << std::setprecision(6) << *v;
    return text.str();
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir = ".";
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::cout << help_text << std::flush;
        return std::cout ? 0 : 1;
    }
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
        std::cerr << help_text;
        return 2;
    }
    if (argc == 2) dir = argv[1];

    std::vector<Point> points[4];
    bool read[4] = {};
    bool all_read = true;
    for (int k = 0; k < 4; ++k) {
        std::string error;
        read[k] =
            read_trajectory(dir + "/" + trajectory_files[k].name, trajectory_files[k].name, points[k], error);
        if (!read[k]) {
            std::cerr << "trajectory-compare: " << error << '\n';
            all_read = false;
        }
    }

    const bool have_exact = read[exact_linear_resistance];
    const TrajectorySummary exact =
        have_exact ? summarize(points[exact_linear_resistance], false) : TrajectorySummary{};
    std::cout << std::left << std::setw(30) << "method" << std::right;
    for (const char* column : {"points", "steps", "range", "apex", "deviation", "range diff"}) {
        std::cout << ' ' << std::setw(column[0] == 'p' || column[0] == 's' ? 9 : 12) << column;
    }
    std::cout << '\n';
    for (int k = 0; k < 4; ++k) {
        const TrajectoryFileKind& kind = trajectory_files[k];
        std::cout << std::left << std::setw(30) << kind.method << std::right;
        if (!read[k]) {
            std::cout << ' ' << std::setw(9) << "(not read)" << '\n';
            continue;
        }
        const TrajectorySummary s = summarize(points[k], kind.verlet);
        std::cout << ' ' << std::setw(9) << s.points << ' ' << std::setw(9) << s.flight_steps << ' '
                  << std::setw(12) << number(s.range) << ' ' << std::setw(12) << number(s.apex);
        if (kind.verlet) {
            std::optional<double> deviation;
            std::optional<double> range_difference;
            if (have_exact) {
                deviation = largest_deviation(points[k], points[exact_linear_resistance]);
                if (s.range && exact.range) range_difference = *s.range - *exact.range;
            }
            std::cout << ' ' << std::setw(12) << number(deviation) << ' ' << std::setw(12)
                      << number(range_difference);
        }
        std::cout << '\n';
    }
    std::cout << std::flush;
    if (!std::cout) {
        std::cerr << "trajectory-compare: cannot write the report\n";
        return 1;
    }
    return all_read ? 0 : 1;
}

// trajectory-compare: one table of figures about the four trajectory files
// of a directory, the Verlet flights held against the exact one.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/gnu_options.h"
#include "common/methods.h"
#include "common/quoted_text.h"
#include "common/side_by_side.h"
#include "compare/file_report.h"
#include "output/program_start.h"

namespace {

const char* const program = "trajectory-compare";

const char* const help_text =
    "Usage: trajectory-compare [OPTION]... [--] [DIR]\n"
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
    "  deviation  linear-resistance Verlet row only: the largest distance between a\n"
    "             Verlet point and the exact linear-resistance point at the same\n"
    "             instant (Verlet line k against exact line k + 1)\n"
    "  range diff linear-resistance Verlet row only: its range minus the exact\n"
    "             linear-resistance range\n"
    "\n"
    "The quadratic-resistance Verlet flight follows another law than the exact\n"
    "file, so it is not held against it here: trajectory-study measures that\n"
    "integrator against a reference of its own law.\n"
    "\n"
    "A missing or malformed file is reported with its name and line, after the\n"
    "table; the other files are still reported, and the exit status is then 1.\n"
    "\n"
    "  --help, -h  this text\n"
    "  --version   the version\n";

// Column widths: the method, the two counts, the four figures.
constexpr int method_width = 30;
constexpr int count_width = 9;
constexpr int figure_width = 12;

std::string number(const std::optional<double>& v) { return report_number(v); }

}  // namespace

int main(int argc, char** argv) {
    if (!start_program(program)) return 1;
    std::string dir = ".";
    bool dir_named = false;
    const CommandLine cl{program, help_text, {}};
    parse_command_line(
        cl, argc, argv, [](int, const std::string&) {},
        [&](const std::string& operand) {
            if (dir_named) misuse(program, "extra operand " + ::quoted(operand));
            if (operand.empty()) misuse(program, "the directory name is empty");
            dir = operand;
            dir_named = true;
        });
    // Messages name the files as the user would: with the directory when
    // one other than the current one was given. A directory that is not
    // there is said once, not once a file.
    const bool dir_given = dir != ".";
    struct stat st {};
    const int dir_error = ::stat(dir.c_str(), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (dir_error != 0) {
        std::cerr << program << ": cannot read the directory " << ::quoted(dir, dir.size()) << ": "
                  << std::strerror(dir_error) << '\n';
        return 1;
    }

    // The files are read side by side where threads can be had, and one
    // after another where they cannot (a process or memory limit).
    FileReport reports[method_count];
    side_by_side(method_count,
                 [&reports, &dir, dir_given](std::size_t k) { reports[k] = report_on(k, dir, dir_given); });

    std::cout << std::left << std::setw(method_width) << "method" << std::right;
    for (const char* column : {"points", "steps"}) std::cout << ' ' << std::setw(count_width) << column;
    for (const char* column : {"range", "apex", "deviation", "range diff"}) {
        std::cout << ' ' << std::setw(figure_width) << column;
    }
    std::cout << '\n';

    bool all_read = true;
    bool single_pair = false;
    for (std::size_t k = 0; k < method_count; ++k) {
        const Method& method = methods[k];
        const FileReport& report = reports[k];
        std::cout << std::left << std::setw(method_width) << method.label << std::right;
        if (!report.error.empty()) {
            all_read = false;
            std::cout << ' ' << std::setw(count_width) << "(not read)" << '\n';
            continue;
        }
        const TrajectorySummary& s = report.summary;
        std::cout << ' ' << std::setw(count_width) << s.points << ' ' << std::setw(count_width)
                  << s.flight_steps << ' ' << std::setw(figure_width) << number(s.range) << ' '
                  << std::setw(figure_width) << number(s.apex);
        const std::size_t partner = exact_partner_of(k);
        if (!method.exact && partner < method_count) {
            const FileReport& exact_report = reports[partner];
            const bool exact_read = exact_report.error.empty();
            single_pair = single_pair || (exact_read && report.pairs == 1);
            std::optional<double> deviation;
            std::optional<double> range_difference;
            if (exact_read) {
                deviation = report.deviation;
                if (s.range && exact_report.summary.range)
                    range_difference = *s.range - *exact_report.summary.range;
            }
            std::cout << ' ' << std::setw(figure_width) << number(deviation) << ' ' << std::setw(figure_width)
                      << number(range_difference);
        }
        std::cout << '\n';
    }
    // The table whole on standard output first, then what went wrong, so
    // that on a terminal no message stands inside a row.
    const bool written = standard_output_ok(program);
    std::size_t unread = 0;
    for (const FileReport& report : reports) {
        if (report.error.empty()) continue;
        std::cerr << program << ": " << report.error << '\n';
        ++unread;
    }
    if (unread == method_count)
        std::cerr << program << ": no trajectory file could be read; run trajectory first\n";
    if (single_pair) std::cerr << program << ": the deviation rests on a single pair of points\n";
    if (!written) return 1;
    return all_read ? 0 : 1;
}

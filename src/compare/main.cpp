// trajectory-compare: one table of figures about the four trajectory files
// of a directory, the Verlet flights held against the exact one.

#include <algorithm>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/directory_operand.h"
#include "cli/gnu_options.h"
#include "compare/file_report.h"
#include "domain/methods.h"
#include "output/program_start.h"
#include "reading/judged_flight.h"
#include "system/side_by_side.h"
#include "terminal/error_sink.h"
#include "text/csv_field.h"
#include "text/figure_text.h"
#include "text/quoted_text.h"

namespace {

const char* const program = "trajectory-compare";
// Its messages, each line after its name.
const ErrorSink errors{program};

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
    "The table fits 80 columns: short method names, and the deviation and range\n"
    "difference to three significant digits; --wide gives the methods' full names\n"
    "and every figure to six.\n"
    "\n"
    "With --csv the same figures go out as CSV for a program, under the header\n"
    "method,file,points,steps,range,apex,deviation,range_diff,error: 12 significant\n"
    "digits, an empty cell for none, and the reason a file was not read.\n"
    "\n"
    "The quadratic-resistance Verlet flight follows another law than the exact\n"
    "file, so it is not held against it here: trajectory-study measures that\n"
    "integrator against a reference of its own law.\n"
    "\n"
    "A missing or malformed file is reported with its name and line, after the\n"
    "table; the other files are still reported, and the exit status is then 1.\n"
    "\n"
    "  --csv       CSV instead of the table\n"
    "  --wide      the wide table\n"
    "  --help, -h  this text\n"
    "  --version   the version\n";

// A table's shape: column widths (the method, the two counts, the four
// figures) and significant digits. The narrow one fits an 80-column
// terminal: short method names, and differences to three digits, which is
// all they mean beside the range; the wide one has every figure to six.
struct TableShape {
    bool short_labels;
    int method_width, count_width, figure_width, difference_width, difference_digits;
};
constexpr TableShape narrow_table{true, 20, 7, 10, 10, 3};
constexpr TableShape wide_table{false, 30, 9, 12, 12, 6};

// A figure for CSV: 12 significant digits, empty for none.
std::string csv_figure(const std::optional<double>& v) { return figure_or(v, 12, ""); }

// One method's cells.
struct Row {
    bool read;
    std::string points, steps;
    std::optional<double> range, apex, deviation, range_difference;
    bool judged;
};

void write_table(const std::vector<Row>& rows, const TableShape& shape) {
    std::cout << std::left << std::setw(shape.method_width)
              << (shape.short_labels ? "method, resistance" : "method") << std::right;
    for (const char* column : {"points", "steps"}) std::cout << ' ' << std::setw(shape.count_width) << column;
    for (const char* column : {"range", "apex"}) std::cout << ' ' << std::setw(shape.figure_width) << column;
    for (const char* column : {"deviation", "range diff"})
        std::cout << ' ' << std::setw(shape.difference_width) << column;
    std::cout << '\n';
    for (std::size_t k = 0; k < method_count; ++k) {
        const Row& row = rows[k];
        std::cout << std::left << std::setw(shape.method_width)
                  << (shape.short_labels ? methods[k].short_label : methods[k].label) << std::right;
        if (!row.read) {
            std::cout << ' ' << std::setw(shape.count_width) << "(not read)" << '\n';
            continue;
        }
        std::cout << ' ' << std::setw(shape.count_width) << row.points << ' ' << std::setw(shape.count_width)
                  << row.steps << ' ' << std::setw(shape.figure_width) << report_number(row.range) << ' '
                  << std::setw(shape.figure_width) << report_number(row.apex);
        if (row.judged) {
            std::cout << ' ' << std::setw(shape.difference_width)
                      << report_number(row.deviation, shape.difference_digits) << ' '
                      << std::setw(shape.difference_width)
                      << report_number(row.range_difference, shape.difference_digits);
        }
        std::cout << '\n';
    }
}

// Each row's cells, the judged methods held against their exact partner;
// `single_pair` is set where a deviation rests on one pair of points.
std::vector<Row> rows_of(const FileReport (&reports)[method_count], bool& single_pair) {
    std::vector<Row> rows;
    for (std::size_t k = 0; k < method_count; ++k) {
        const FileReport& report = reports[k];
        Row row{report.error.empty(), "", "", {}, {}, {}, {}, false};
        if (row.read) {
            const TrajectorySummary& s = report.summary;
            row.points = std::to_string(s.points);
            row.steps = std::to_string(s.flight_steps);
            row.range = s.range;
            row.apex = s.apex;
            row.judged = is_judged(k);
            if (row.judged) {
                const FileReport& exact_report = reports[exact_partner_of(k)];
                const bool exact_read = exact_report.error.empty();
                single_pair = single_pair || (exact_read && report.pairs == 1);
                if (exact_read) {
                    row.deviation = report.deviation;
                    row.range_difference = range_difference(s, exact_report.summary);
                }
            }
        }
        rows.push_back(row);
    }
    return rows;
}

void write_csv(const std::vector<Row>& rows, const FileReport (&reports)[method_count]) {
    std::cout << "method,file,points,steps,range,apex,deviation,range_diff,error\n";
    for (std::size_t k = 0; k < method_count; ++k) {
        const Row& row = rows[k];
        std::cout << csv_field(methods[k].label) << ',' << csv_field(methods[k].file) << ',' << row.points
                  << ',' << row.steps << ',' << csv_figure(row.range) << ',' << csv_figure(row.apex) << ','
                  << csv_figure(row.deviation) << ',' << csv_figure(row.range_difference) << ','
                  << csv_field(reports[k].error) << '\n';
    }
}

// What went wrong, after the table: each file that could not be read, and
// what the report rests on.
void say_what_went_wrong(const FileReport (&reports)[method_count], bool single_pair) {
    std::size_t unread = 0;
    std::size_t absent = 0;
    for (const FileReport& report : reports) {
        if (report.error.empty()) continue;
        errors.say(report.error);
        ++unread;
        if (report.absent) ++absent;
    }
    // "Run trajectory first" only where files are not there: too few
    // descriptors, say, is not cured by running it.
    if (unread == method_count)
        errors.say("no trajectory file could be read", absent > 0 ? "; run trajectory first" : "");
    if (single_pair) errors.say("the deviation rests on a single pair of points");
}

}  // namespace

int main(int argc, char** argv) {
    if (!start_program(program)) return 1;
    TrajectoryDirectory dir;
    bool csv = false;
    bool wide = false;
    enum { csv_option, wide_option };
    const CommandLine cl{
        program, help_text, {{csv_option, "csv", 0, false}, {wide_option, "wide", 0, false}}};
    parse_command_line(
        cl, argc, argv,
        [&](int option, const std::string&) {
            csv = csv || option == csv_option;
            wide = wide || option == wide_option;
        },
        [&dir](const std::string& operand) { name_directory(program, dir, operand); });
    // A directory that is not there is said once, not once a file.
    if (const std::string problem = directory_problem(dir); !problem.empty()) {
        errors.say(problem);
        return 1;
    }

    // The files are read side by side where threads can be had, and one
    // after another where they cannot (a process or memory limit).
    FileReport reports[method_count];
    side_by_side(method_count, [&reports, &dir](std::size_t k) { reports[k] = report_on(k, dir); });

    // Each row's cells first; then the table, or CSV for a program.
    bool single_pair = false;
    const std::vector<Row> rows = rows_of(reports, single_pair);
    if (csv) {
        write_csv(rows, reports);
    } else {
        write_table(rows, wide ? wide_table : narrow_table);
    }
    // The table whole on standard output first, then what went wrong, so
    // that on a terminal no message stands inside a row.
    const bool written = standard_output_ok(program);
    say_what_went_wrong(reports, single_pair);
    if (!written) return 1;
    const bool all_read = std::all_of(std::begin(reports), std::end(reports),
                                      [](const FileReport& r) { return r.error.empty(); });
    return all_read ? 0 : 1;
}

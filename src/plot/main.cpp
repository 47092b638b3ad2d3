// plot-trajectories: the four flights that trajectory wrote into the
// current directory, drawn on one chart by gnuplot.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "chart/chart_file.h"
#include "chart/gnuplot.h"
#include "cli/directory_operand.h"
#include "cli/gnu_options.h"
#include "common/error_line.h"
#include "common/methods.h"
#include "common/quoted_text.h"
#include "common/side_by_side.h"
#include "common/thinned_points.h"
#include "frontend/console.h"
#include "output/program_start.h"
#include "output/result_file.h"
#include "reading/trajectory_directory.h"
#include "reading/trajectory_reader.h"
#include "reading/trajectory_summary.h"

namespace {

const char* const program = "plot-trajectories";

const char* const help_text =
    "Usage: plot-trajectories [OPTION]... [--] [DIR]\n"
    "\n"
    "Draws the four flights that trajectory wrote into DIR (default: the current\n"
    "directory) on one chart (gnuplot): x across, height up, the ground at height 0,\n"
    "each curve named by its method and file, its apex and landing marked. Each\n"
    "file is read as trajectory-compare reads it, and thinned to at most 4000\n"
    "points for drawing (its last point, the landing, always kept); points that are\n"
    "no finite number are left out. A file that is missing, not a regular file or\n"
    "malformed is left out with a message. Where the flight without resistance\n"
    "goes over three times as far as the others, the chart fits the others and\n"
    "says that it runs off the chart.\n"
    "\n"
    "  -o, --output FILE  the chart file (default: trajectories.png, or\n"
    "             trajectories.svg with --svg); its ending sets the format: .png,\n"
    "             .svg or .pdf; a device or FIFO such as /dev/stdout takes PNG\n"
    "             (SVG with --svg)\n"
    "  --svg      SVG instead of PNG where the name does not say\n"
    "  --methods LIST  draw only these, separated by commas: a law (none, linear,\n"
    "             quadratic) for its methods, or a file, by its name or without\n"
    "             \"For method \" and \".txt\" (\"Verle 1\")\n"
    "  --title TEXT  the chart's title (default: Flight of a body launched from\n"
    "             the ground, and the directory the files are in); the files do\n"
    "             not hold the job's numbers, so name a job with them here\n"
    "  --help, -h  this text\n"
    "  --version  the version\n"
    "\n"
    "The chart replaces FILE only once it is complete, as trajectory does with its\n"
    "files.\n";

[[noreturn]] void usage_error(const std::string& message) { misuse(program, message); }

// The file's name without "For method " and ".txt".
std::string short_name(const char* name) {
    std::string s = name;
    if (s.rfind("For method ", 0) == 0) s.erase(0, 11);
    if (s.size() > 4 && s.compare(s.size() - 4, 4, ".txt") == 0) s.erase(s.size() - 4);
    return s;
}

struct Arguments {
    bool svg = false;
    std::string output;
    std::string title;  // empty: the default, naming the directory
    bool drawn[method_count];
    TrajectoryDirectory dir;
};

// --methods: each item of the list a law or a file.
void choose_methods(Arguments& a, const std::string& list) {
    std::fill(std::begin(a.drawn), std::end(a.drawn), false);
    std::size_t begin = 0;
    for (;;) {
        const std::size_t comma = std::min(list.find(',', begin), list.size());
        const std::string item = list.substr(begin, comma - begin);
        bool known = false;
        for (std::size_t k = 0; k < method_count; ++k) {
            if (item == law_name(methods[k].law) || item == methods[k].file ||
                item == short_name(methods[k].file)) {
                a.drawn[k] = true;
                known = true;
            }
        }
        if (!known) {
            usage_error("no method " + quoted(item) +
                        " in --methods: name a law (none, linear, quadratic) or a file (\"Verle 1\")");
        }
        if (comma == list.size()) break;
        begin = comma + 1;
    }
}

Arguments parse(int argc, char** argv) {
    Arguments a;
    std::fill(std::begin(a.drawn), std::end(a.drawn), true);
    bool output_given = false;
    enum { svg_option, output_option, title_option, methods_option };
    const CommandLine cl{program,
                         help_text,
                         {{svg_option, "svg", 0, false},
                          {output_option, "output", 'o', true},
                          {title_option, "title", 0, true},
                          {methods_option, "methods", 0, true}}};
    parse_command_line(
        cl, argc, argv,
        [&](std::size_t option, const std::string& value) {
            if (option == svg_option) a.svg = true;
            if (option == output_option) {
                a.output = value;
                output_given = true;
            }
            if (option == title_option) a.title = value;
            if (option == methods_option) choose_methods(a, value);
        },
        [&a](const std::string& operand) { name_directory(program, a.dir, operand); });
    if (output_given && a.output.empty()) usage_error("the chart file name is empty");
    if (!output_given) a.output = a.svg ? "trajectories.svg" : "trajectories.png";
    return a;
}

// One file's points for drawing, and its marks; `error` says why it is
// left out, `note` what of it is left out.
struct Flight {
    std::vector<Point> points;
    std::optional<Point> apex;      // its highest point
    std::optional<double> landing;  // where it crosses the ground, as trajectory-compare has it
    std::string error;
    std::string note;
    bool absent = false;  // the file is not there at all
};

// Beyond this the chart's ranges (a margin around the flight) would
// overflow: such points are left out of the chart, and said to be.
constexpr double largest_drawn = 1e300;

bool drawable(const Point& p) { return std::fabs(p.x) <= largest_drawn && std::fabs(p.y) <= largest_drawn; }

// A few thousand points draw any flight smoothly at the chart's size and
// keep an SVG small.
constexpr std::size_t drawn_points = 4000;

Flight read_flight(const TrajectoryDirectory& dir, std::size_t k) {
    const Method& method = methods[k];
    Flight flight;
    TrajectoryReader reader;
    // The reader's words for a file it cannot take, as trajectory-compare
    // says them.
    if (!open_trajectory(reader, file_path(dir, k), shown_file(dir, k), flight.error)) {
        flight.absent = reader.open_error == ENOENT;
        flight.error += "; left out";
        return flight;
    }
    ThinnedPoints thinned;
    thinned.limit = drawn_points;
    SummaryBuilder summary;
    summary.verlet = method.after_launch;
    Point p{};
    std::size_t too_large = 0;
    while (read_point(reader, p, flight.error)) {
        add_point(summary, p);
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
        if (drawable(p)) {
            add_point(thinned, p);
            if (!flight.apex || p.y > flight.apex->y) flight.apex = p;
        } else {
            ++too_large;
        }
    }
    if (!flight.error.empty()) {
        flight.error += "; left out";
        return flight;
    }
    flight.points = finish(thinned);
    const TrajectorySummary s = finish(summary);
    if (s.range && std::fabs(*s.range) <= largest_drawn) flight.landing = s.range;
    const std::string name = quoted(shown_file(dir, k), PATH_MAX);
    if (flight.points.empty()) {
        flight.error = name + (too_large > 0 ? " has no point within 1e300 to draw; left out"
                                             : " has no finite point; left out");
    } else if (too_large > 0) {
        flight.note = name + ": " + std::to_string(too_large) + (too_large == 1 ? " point" : " points") +
                      " beyond 1e300 left out of the chart";
    }
    return flight;
}

// The chart's shape. The plot box has fixed margins in pixels (room for
// the title above, the tick labels at the left, the axes' names and the
// key below), and the data's ranges are set here, so that where the
// flight's shape allows it the box is sized to give both axes the same
// scale; a flight much flatter or steeper than that fills a box of a
// readable shape instead, and the title says the scales differ.
struct Layout {
    int width = 1200;
    int height = 800;
    int top_margin = 0;
    int bottom_margin = 0;
    bool same_scale = true;
    double x_low = 0, x_high = 1, y_low = -0.1, y_high = 1;
};

constexpr int left_margin = 80;
constexpr int right_margin = 30;
constexpr int title_line_height = 20;
constexpr int key_row_height = 22;
constexpr int box_width = 1200 - left_margin - right_margin;

// The extent of the flights that decide the ranges.
struct Extent {
    double x_low = 0, x_high = 0, y_low = 0, y_high = 0;
};

Extent extent_of(const std::vector<Flight>& flights, const std::vector<bool>& fitted) {
    Extent e;
    for (std::size_t k = 0; k < flights.size(); ++k) {
        if (!fitted[k]) continue;
        for (const Point& p : flights[k].points) {
            e.x_low = std::fmin(e.x_low, p.x);
            e.x_high = std::fmax(e.x_high, p.x);
            e.y_low = std::fmin(e.y_low, p.y);
            e.y_high = std::fmax(e.y_high, p.y);
        }
    }
    return e;
}

// The ranges and the box for extent `e`; the title's margin is the
// caller's to add (set_title_lines), since the title says whether the
// scales differ.
Layout layout_for(const Extent& e, int key_rows) {
    // A little room around the flight, and some span where it has none.
    const double x_pad = e.x_high > e.x_low ? (e.x_high - e.x_low) * 0.02 : 0.5;
    const double y_pad = e.y_high > e.y_low ? (e.y_high - e.y_low) * 0.05 : 0.5;
    Layout layout;
    layout.bottom_margin = 62 + key_row_height * key_rows;
    layout.x_low = e.x_low - (e.x_low < 0 ? x_pad : 0);
    layout.x_high = e.x_high + x_pad;
    layout.y_low = e.y_low - y_pad;
    layout.y_high = e.y_high + y_pad;
    const double ratio = (layout.y_high - layout.y_low) / (layout.x_high - layout.x_low);
    double box_ratio = ratio;
    if (ratio < 0.25 || ratio > 1.1) {
        layout.same_scale = false;
        box_ratio = ratio < 0.25 ? 0.4 : 0.9;
    }
    layout.height = layout.bottom_margin + static_cast<int>(std::lround(box_width * box_ratio));
    return layout;
}

// Room above the box for a title of `lines` lines.
void set_title_lines(Layout& layout, int lines) {
    layout.top_margin = 15 + title_line_height * lines;
    layout.height += layout.top_margin;
}

// A title's lines, none longer than the chart shows: broken at blanks
// where it can be, anywhere in a word longer than a line.
std::vector<std::string> wrapped(const std::string& text, std::size_t longest) {
    std::vector<std::string> lines;
    std::string rest = text;
    while (rest.size() > longest) {
        std::size_t cut = rest.rfind(' ', longest);
        if (cut == std::string::npos || cut == 0) cut = longest;
        lines.push_back(rest.substr(0, cut));
        rest.erase(0, rest[cut] == ' ' ? cut + 1 : cut);
    }
    lines.push_back(rest);
    return lines;
}

// Lines as one gnuplot string expression, each line quoted on its own.
std::string gnuplot_lines(const std::vector<std::string>& lines) {
    std::string expression;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        expression += (k == 0 ? "" : ".\"\\n\".") + gnuplot_string(lines[k]);
    }
    return expression;
}

// What the key says of method `k`: the method in words and its file.
std::string key_text(std::size_t k) {
    return std::string(methods[k].label) + ": \"" + methods[k].file + "\"";
}

// The chart's characters in a line, at the terminal's font.
constexpr std::size_t title_line_length = 110;

std::string script_for(const std::vector<Flight>& flights, ChartFormat format, const std::string& title) {
    // Where the flight without resistance goes over three times as far as
    // every other, the others would be lost in a corner: the chart fits
    // them, and the title says that it runs off.
    std::vector<bool> fitted(flights.size(), false);
    std::size_t drawn = 0;
    for (std::size_t k = 0; k < flights.size(); ++k) {
        fitted[k] = !flights[k].points.empty();
        drawn += fitted[k] ? 1 : 0;
    }
    std::vector<bool> off_the_chart(flights.size(), false);
    for (std::size_t k = 0; k < flights.size(); ++k) {
        if (methods[k].law != Law::none || !fitted[k] || drawn < 2) continue;
        std::vector<bool> others = fitted;
        others[k] = false;
        const Extent e = extent_of(flights, others);
        std::vector<bool> just_this(flights.size(), false);
        just_this[k] = true;
        const Extent alone = extent_of(flights, just_this);
        const double others_span = std::fmax(e.x_high - e.x_low, 0.0);
        if (others_span > 0 && alone.x_high - alone.x_low > 3 * others_span) off_the_chart[k] = true;
    }
    std::vector<bool> ranged = fitted;
    for (std::size_t k = 0; k < flights.size(); ++k) ranged[k] = ranged[k] && !off_the_chart[k];

    bool any_marks = false;
    for (std::size_t k = 0; k < flights.size(); ++k) {
        any_marks = any_marks || (fitted[k] && (flights[k].apex || flights[k].landing));
    }
    const std::size_t key_entries = drawn + (any_marks ? 2 : 0);
    Layout layout = layout_for(extent_of(flights, ranged), static_cast<int>((key_entries + 1) / 2));
    std::vector<std::string> shown_title = wrapped(title, title_line_length);
    for (std::size_t k = 0; k < flights.size(); ++k) {
        if (off_the_chart[k])
            shown_title.push_back("(the curve \"" + std::string(methods[k].label) + "\" runs off the chart)");
    }
    if (!layout.same_scale) shown_title.push_back("(x and height to different scales)");
    set_title_lines(layout, static_cast<int>(shown_title.size()));

    std::ostringstream script;
    script.precision(17);
    script << terminal_line(format, layout.width, layout.height);
    for (std::size_t k = 0; k < flights.size(); ++k) {
        if (!fitted[k]) continue;
        script << "$flight" << k << " << EOD\n";
        for (const Point& p : flights[k].points) script << p.x << ' ' << p.y << '\n';
        script << "EOD\n";
        script << "$marks" << k << " << EOD\n";
        if (flights[k].apex) script << flights[k].apex->x << ' ' << flights[k].apex->y << " 9\n";
        if (flights[k].landing) script << *flights[k].landing << " 0 7\n";
        script << "EOD\n";
    }
    const auto at_screen = [](int pixels, int of) { return static_cast<double>(pixels) / of; };
    script << "set title " << gnuplot_lines(shown_title) << " noenhanced\n"
           << "set lmargin at screen " << at_screen(left_margin, layout.width) << '\n'
           << "set rmargin at screen " << at_screen(layout.width - right_margin, layout.width) << '\n'
           << "set tmargin at screen " << 1 - at_screen(layout.top_margin, layout.height) << '\n'
           << "set bmargin at screen " << at_screen(layout.bottom_margin, layout.height) << '\n'
           << "set xrange [" << layout.x_low << ':' << layout.x_high << "]\n"
           << "set yrange [" << layout.y_low << ':' << layout.y_high << "]\n"
           << "set xlabel 'x (m)' offset 0,0.5\n"
              "set ylabel 'height (m)' offset 1,0\n"
              "set xtics nomirror out\n"
              "set ytics nomirror out\n"
              "set grid\n"
              "set xzeroaxis linetype -1 linewidth 1.5\n"
           // The key in two columns below the box, so that the curves get
           // the chart's width.
           << "set key below center vertical maxrows " << (key_entries + 1) / 2
           << " Left reverse samplen 3 spacing 1.2 width -8 noenhanced\n"
              "plot ";
    bool first = true;
    for (std::size_t k = 0; k < flights.size(); ++k) {
        if (!fitted[k]) continue;
        script << (first ? "" : ", ") << "$flight" << k << " using 1:2 with ";
        if (flights[k].points.size() == 1) {
            script << "points pt 7 ps 1.5";  // one point: a line of it would not show
        } else {
            script << methods[k].chart_style;
            // Marks a few dozen points apart, whatever the file's length.
            if (methods[k].chart_marks)
                script << " pi " << std::max<std::size_t>(1, flights[k].points.size() / 12);
        }
        script << " lc " << k + 1 << " title " << gnuplot_string(key_text(k));
        first = false;
    }
    // The apex and landing marks in each curve's colour, the point type
    // from the data; the key names the two kinds once, in black.
    for (std::size_t k = 0; k < flights.size(); ++k) {
        if (fitted[k])
            script << ", $marks" << k << " using 1:2:3 with points pt variable ps 1.6 lc " << k + 1
                   << " notitle";
    }
    if (any_marks) {
        script << ", keyentry with points pt 9 ps 1.6 lc rgb 'black' title 'apex'"
                  ", keyentry with points pt 7 ps 1.6 lc rgb 'black' title 'landing'";
    }
    script << '\n';
    return script.str();
}

// The default title: what the chart shows, and where its files are.
std::string default_title(const TrajectoryDirectory& dir) {
    char* resolved = ::realpath(dir.path.c_str(), nullptr);
    std::string where = resolved != nullptr ? resolved : dir.path;
    std::free(resolved);
    return "Flight of a body launched from the ground: the files in " + where;
}

}  // namespace

int main(int argc, char** argv) {
    if (!start_program(program)) return 1;
    const Arguments a = parse(argc, argv);
    if (const std::string problem = directory_problem(a.dir); !problem.empty()) {
        error_line(program, problem);
        return 1;
    }
    ResultFile chart;
    if (!open_chart(program, chart, a.output, "; name the chart file with -o")) return 1;
    const auto format = chart_format_for(chart, a.output, a.svg ? ChartFormat::svg : ChartFormat::png);
    if (!format) {
        discard_result(chart);
        usage_error("cannot tell the chart format from " + quoted(a.output) + ": name it .png, .svg or .pdf");
    }

    // The files are read side by side; their messages come in order.
    std::vector<Flight> flights(method_count);
    side_by_side(method_count, [&flights, &a](std::size_t k) {
        if (a.drawn[k]) flights[k] = read_flight(a.dir, k);
    });
    bool any = false;
    bool all_absent = true;  // of those asked for
    for (std::size_t k = 0; k < flights.size(); ++k) {
        const Flight& flight = flights[k];
        if (!flight.error.empty()) error_line(program, flight.error);
        if (!flight.note.empty()) error_line(program, flight.note);
        any = any || !flight.points.empty();
        if (a.drawn[k] && !flight.absent) all_absent = false;
    }
    if (!any) {
        discard_result(chart);
        error_line(program, all_absent ? "none of the trajectory files is here; run trajectory first"
                                       : "none of the trajectory files could be drawn");
        return 1;
    }
    const std::string title = a.title.empty() ? default_title(a.dir) : a.title;
    if (!put_chart_in_place(program, chart, a.output,
                            render_with_gnuplot(script_for(flights, *format, title), *format, chart, title)))
        return 1;
    if (chart.kind == ResultFile::replace) {
        std::cout << program << ": wrote " << quoted(a.output, PATH_MAX) << '\n';
        if (!standard_output_ok(program)) return 1;
    }
    return 0;
}

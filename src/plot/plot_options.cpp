/*
 * Turns the argument vector into one PlotRequest. The parser calls back for each option and
 * operand, and the callbacks fill the request as they come; --methods first clears the choice of
 * flights and then marks those its list names. What depends on several options, the default chart
 * name, is settled after parsing. A bad value ends the program through misuse, so the caller only
 * ever receives a completed request.
 */
#include "plot/plot_options.h"

#include <algorithm>
#include <iterator>

#include "cli/directory_operand.h"
#include "cli/gnu_options.h"
#include "text/quoted_text.h"

namespace {

// The text repeats values kept elsewhere, to be changed together: the 4000 points in
// flight_for_chart.cpp, the factor of three in flights_script.cpp and the default file names at
// the end of this file.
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

[[noreturn]] void usage_error(const std::string& message) { misuse(plot_program, message); }

// The file's name without "For method " and ".txt".
std::string short_name(const char* name) {
    std::string s = name;
    // 11 is the length of the prefix: "For method Verle 1.txt" loses it here and its ending below,
    // leaving "Verle 1".
    if (s.rfind("For method ", 0) == 0) s.erase(0, 11);
    // The size test comes first because size() - 4 would wrap around for a shorter name; being
    // strict, it also keeps a name that is only ".txt" from becoming empty.
    if (s.size() > 4 && s.compare(s.size() - 4, 4, ".txt") == 0) s.erase(s.size() - 4);
    return s;
}

// --methods: each item of the list a law or a file.
void choose_methods(PlotRequest& a, const std::string& list) {
    // Everything is cleared first, so the list alone decides what is drawn, and a repeated
    // --methods replaces the earlier one instead of adding to it.
    std::fill(std::begin(a.drawn), std::end(a.drawn), false);
    std::size_t begin = 0;
    for (;;) {
        // Without a further comma find gives npos, which min turns into the list's end. For
        // "none,linear" the first pass has comma 4 and item "none"; the second begins at 5, has
        // comma 11, the size, takes "linear" and stops.
        const std::size_t comma = std::min(list.find(',', begin), list.size());
        const std::string item = list.substr(begin, comma - begin);
        bool known = false;
        for (std::size_t k = 0; k < method_count; ++k) {
            if (item == law_name(methods[k].law) || item == methods[k].file ||
                item == short_name(methods[k].file)) {
                // The search goes on after a match, since one law can stand for several methods.
                a.drawn[k] = true;
                known = true;
            }
        }
        if (!known) {
            usage_error("no method " + quoted(item) +
                        " in --methods: name a law (none, linear, quadratic) or a file (\"Verle 1\")");
        }
        if (comma == list.size()) break;
        // After a trailing comma `begin` equals the list's size, where substr still gives an empty
        // item and does not throw; that item is then looked up like any other.
        begin = comma + 1;
    }
}

}  // namespace

PlotRequest read_plot_command_line(int argc, char** argv) {
    PlotRequest a;
    // `drawn` has no initialiser in PlotRequest, so it must be filled before parsing; without
    // --methods it stays all true.
    std::fill(std::begin(a.drawn), std::end(a.drawn), true);
    bool output_given = false;
    enum { svg_option, output_option, title_option, methods_option };
    const CommandLine cl{plot_program,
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
        [&a](const std::string& operand) { name_directory(plot_program, a.dir, operand); });
    // An empty name given with -o and no -o at all both leave `output` empty; the flag tells them
    // apart.
    if (output_given && a.output.empty()) usage_error("the chart file name is empty");
    // Chosen only after parsing, so --svg counts wherever it stands on the command line. A name
    // given with -o is kept even with --svg.
    if (!output_given) a.output = a.svg ? "trajectories.svg" : "trajectories.png";
    return a;
}

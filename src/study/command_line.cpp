/*
 * Turns the arguments of trajectory-study into one StudyOptions, or ends the run with a message on
 * the first thing it can't accept. Options and operands are taken in the order they stand and
 * gathered in a Reading. The steps stay text until every option is known, because another option
 * can change their default. Only then are the combinations checked, the steps parsed and the four
 * operands made into a launch. The help text is put together here as well, with its list of
 * classic integrators built from the table of integrators.
 */
#include "study/command_line.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "cli/gnu_options.h"
#include "domain/job.h"
#include "formats/number_reader.h"
#include "study/integrators.h"
#include "study/richardson.h"
#include "text/figure_text.h"
#include "text/quoted_text.h"

namespace {

// The help's text before the list of the table's integrators and after
// it: the list is drawn from the table (study/integrators.h), so that a
// new row is in --help as soon as it is in the table.
const char* const help_before_classic =
    "Usage: trajectory-study [OPTION]... [--] ANGLE WEIGHT RESISTANCE SPEED\n"
    "\n"
    "Runs the two Verlet integrators of trajectory (the same arithmetic, in double)\n"
    "at each time step of LIST and holds every point against a reference of its own\n"
    "law at the same instant (Verlet point k stands at t = (k + 1) * step):\n"
    "\n"
    "  verlet-quadratic  resistance proportional to speed times velocity, against a\n"
    "                    Runge-Kutta-Dormand-Prince 5 solution (Boost.Odeint, long\n"
    "                    double, tolerance 1e-14)\n"
    "  verlet-linear     resistance proportional to the velocity, against the exact\n"
    "                    closed form in long double\n"
    "\n"
    "With --variants each law also runs four variants of its integrator, which\n"
    "show what makes it first order:\n"
    "\n"
    "  ...-start         the point before the launch includes the launch\n"
    "                    acceleration: p(-1) = -v0 step + a(v0) step^2 / 2\n"
    "  ...-velocity      the resistance takes the velocity at the current position,\n"
    "                    (3 p(n) - 4 p(n-1) + p(n-2)) / (2 step), instead of the\n"
    "                    central difference one step behind\n"
    "  ...-both          both changes: second order\n"
    "  ...-summed        both, carried as the step difference d(n+1) = d(n) +\n"
    "                    a step^2, p(n+1) = p(n) + d(n+1): the same in exact\n"
    "                    arithmetic, with far less of the rounding that adds up\n"
    "                    over millions of steps (less, not none)\n"
    "\n"
    "ANGLE is in degrees, converted as trajectory does. For each step and method\n"
    "(the table, which fits 80 columns, shows points, max dev, order, range err and\n"
    "time err to three digits and the methods without \"verlet-\"; --wide and --csv\n"
    "show them all):\n"
    "\n"
    "  points             points of the run (it ends with its first point below\n"
    "                     height 0, as in trajectory)\n"
    "  max deviation      largest distance between a point and the reference\n"
    "  range              where the path crosses height 0, interpolated between its\n"
    "                     last two points (the launch point before the first)\n"
    "  reference range    where the reference comes down, to full precision\n"
    "  range error        range - reference range\n"
    "  order              ln(d_before / d) / ln(step_before / step) of the max\n"
    "                     deviation d against the step before it in LIST\n"
    "  apex error         the vertex of the parabola through the highest point and\n"
    "                     its neighbours (the launch point before the first) minus\n"
    "                     the reference's apex height\n"
    "  flight time error  the landing time, interpolated as the range is, minus the\n"
    "                     reference's\n"
    "  note               one point (a run of one point), two points, cut at N\n"
    "                     points (the point cap of trajectory), overflow (the run\n"
    "                     left the range of a double), no reference past t=T (the\n"
    "                     law has no finite solution after T: a negative\n"
    "                     resistance makes the speed run away), coarse (fewer than\n"
    "                     ten points, or landing before half or after 1.5 times\n"
    "                     the reference's flight time), unstable (step (r/m) at\n"
    "                     or past 2 for the lagged velocity, 1 for the one-sided\n"
    "                     one, under the linear law; step (r/m) times the launch\n"
    "                     speed at or past 1 and 0.5 under the quadratic law; a\n"
    "                     classic integrator at its own limit), reference (the\n"
    "                     reference's own error, measured against the same law\n"
    "                     to a thousandth of its tolerance, is more than a tenth\n"
    "                     of the max deviation: it may set it), reference\n"
    "                     (COLUMNS) (the same for range, apex or flight time),\n"
    "                     rounding (COLUMNS) (the same run without its roundings\n"
    "                     to double, its values kept to 64 bits, is more than a\n"
    "                     tenth of the column's error away: rounding, not the\n"
    "                     step, sets those columns); a row with a note on\n"
    "                     its max deviation has no order, and every row with\n"
    "                     blank figures has a note\n"
    "\n"
    "Each step's rows are written when the step is done; the table then ends with\n"
    "the order fitted (least-squares slope of ln d against ln step) over the\n"
    "finest run of three or more consecutive steps without a note on d whose local\n"
    "orders agree within 0.2, as far to the coarse steps as they agree, naming the\n"
    "steps it used. The CSV's last two columns,\n"
    "range_rule_error and flight_time_rule_error, are the landing rule's share of\n"
    "the range and flight-time errors: the reference sampled at the run's own\n"
    "instants and landed the same way, minus its true range and flight time.\n"
    "\n"
    "  --steps LIST  comma-separated steps (default\n"
    "                0.1,0.05,0.02,0.01,0.005,0.002,0.001,0.0005,0.0002,0.0001)\n"
    "  --variants    also the four variants of each integrator\n";

// Joined straight after the classic list, which ends with its own line end. The default steps of
// --richardson are written out here as text, so a change to richardson_steps does not reach the
// help by itself.
const char* const help_after_classic =
    "  --wide        the wide table: every column to full digits, the methods'\n"
    "                names whole\n"
    "  --csv         comma-separated values instead of the table\n"
    "  --along STEP  instead of the table: the error along the flight at STEP, each\n"
    "                method's distance from its reference at every instant, as CSV\n"
    "                (t and a column a method; -o charts it, log-log)\n"
    "  --work        instead of the table: work against precision, as CSV (method,\n"
    "                step, evaluations, cpu_seconds, max_deviation, note): at each\n"
    "                step of LIST each method's largest distance from its reference\n"
    "                beside the accelerations it evaluated and the CPU time its run\n"
    "                took alone (without the reference); -o charts the distance\n"
    "                against the evaluations, log-log\n"
    "  --richardson  after the table: for range, apex and flight time, the order,\n"
    "                the extrapolated value and the grid-convergence index from\n"
    "                three steps h, h/2, h/4 of LIST (default "
    "0.004,0.002,0.001),\n"
    "                beside the reference's value: how far an estimate gets\n"
    "                without one (each with its rule's share, which the\n"
    "                reference gives, taken out first: the landing's straight\n"
    "                line for range and flight time, the vertex parabola for\n"
    "                the apex; a rule's own error does not fall as a power of\n"
    "                the step),\n"
    "                whether p is within a tenth of the method's own order (the\n"
    "                GCI otherwise with Roache's factor 3), and the rows' notes\n"
    "  -o FILE, --output=FILE (or --plot FILE)\n"
    "                also draw the max deviation against the step, log-log, a panel\n"
    "                a law, fitted orders in the key, noted rows hollow, with\n"
    "                guide lines of slope 1 and 2 (gnuplot), as PNG, SVG or PDF by\n"
    "                the name's ending (.png, .svg, .pdf); a device or FIFO such as\n"
    "                /dev/stdout takes PNG\n"
    "  --help, -h    this text\n"
    "  --version     the version\n"
    "\n"
    "Options take their value as --steps LIST or --steps=LIST; -- ends the options.\n";

// "NAME (WORDS, order N, stable while step (r/m) F < L)" for each row but
// the program's own, joined by ", " and wrapped to 80 columns below the
// option's text.
std::string classic_list() {
    // Works in two passes: the first makes one item a row, the second lays the items out as words,
    // since an item may run over several lines.
    std::vector<std::string> items;
    for (const Integrator& row : integrators) {
        // These rows are the program's own integrators, which run without --classic and are
        // described in the help's first part.
        if (row.stepping == Stepping::position_verlet) continue;
        std::string item = std::string(row.name) + " (" + row.words + ", order " + significant(row.order, 6);
        // An infinite limit stands for a method without one, so it is put into words instead of
        // being printed as a number.
        item += std::isfinite(row.linear_stability)
                    ? ", stable while step (r/m) F < " + significant(row.linear_stability, 6) + ")"
                    : ", no stability limit)";
        items.push_back(item);
    }
    // The clause goes on the last item, whichever row that is, and so speaks of "an adaptive one"
    // without a name. It needs at least one row that is not position_verlet in the table, as
    // back() on an empty vector is undefined.
    items.back() +=
        "; an adaptive one is stepped by a tolerance of step^5, at least 1e-14, instead of the step";
    std::string text =
        "  --classic     also the classic integrators under each law, each against the\n"
        "                same reference:";
    // The index of the current line's first character, so that text.size() - line_start is the
    // line's length so far. It must move with every line end added below, or the wrapping counts
    // from the wrong place.
    std::size_t line_start = text.rfind('\n') + 1;
    for (std::size_t k = 0; k < items.size(); ++k) {
        // The comma is joined to the item before it is split, so it counts in the width of the
        // last word and can't be left alone at the start of a line.
        const std::string item = items[k] + (k + 1 < items.size() ? "," : "");
        // Word by word, so that no line passes 80 columns.
        std::size_t at = 0;
        // Each turn takes the word up to the next blank and moves past that blank; at the last
        // word find gives npos, and at is set to the item's size, which ends the loop.
        while (at < item.size()) {
            const std::size_t space = item.find(' ', at);
            const std::string word =
                item.substr(at, space == std::string::npos ? std::string::npos : space - at);
            at = space == std::string::npos ? item.size() : space + 1;
            // The 1 is the blank before the word. On a line of 70 characters a word of 9 makes 80
            // and stays, while one of 10 makes 81 and goes to the next line.
            if (text.size() - line_start + 1 + word.size() > 80) {
                text += "\n                ";
                // Steps back over the 16 blanks just added, so that the indent counts towards the
                // 80 columns. The 16 has to match the blanks in the string above.
                line_start = text.size() - 16;
                text += word;
            } else {
                text += ' ' + word;
            }
        }
    }
    return text + "\n";
}

const char* help_text() {
    // Built on the first call and kept until the program ends, which keeps the returned pointer
    // valid for as long as the option table holds it.
    static const std::string text = help_before_classic + classic_list() + help_after_classic;
    return text.c_str();
}

// Does not return, so the callers below carry on after a failed check as if it had held, with no
// error value to hand back.
[[noreturn]] void usage_error(const std::string& message) { misuse(program, message); }

// A number as the dialogue reads one, and nothing after it; `what` names
// it in the message when it is none.
double number(const std::string& text, const std::string& what) {
    // Every outcome but a number ends the run, so a caller can use the result at once. Out of
    // range is told apart from text that is no number, to give each its own message.
    double value = 0;
    const ReadOutcome read = read_whole_number(text, value);
    if (read == ReadOutcome::too_large) usage_error(what + " " + quoted(text) + " is out of range");
    if (read != ReadOutcome::number) usage_error(what + " " + quoted(text) + " is not a number");
    return value;
}

// Whether the digits before any exponent of a number's text are not all
// zeros: a value that is 0 only because it is below the smallest double.
bool has_a_nonzero_digit(const std::string& text) {
    // Stops at the exponent because its digits say nothing about the value: "1e-400" gives true,
    // while "0e5" and "0.00" give false.
    for (const char c : text) {
        if (c == 'e' || c == 'E') return false;
        if (c >= '1' && c <= '9') return true;
    }
    return false;
}

// Gives the steps in the order they are listed, at least one of them. "0.1,0.05" is cut at the
// comma into 0.1 and 0.05; the second search finds no comma, so the list is returned after that
// item. An empty list, a comma at either end and two commas in a row all give an empty item and
// are refused.
std::vector<double> steps_from(const std::string& list) {
    std::vector<double> steps;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        const std::string item =
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (item.empty()) usage_error("the list of steps " + quoted(list) + " has an empty place");
        const double step = number(item, "the step");
        // Looked at before the general rules for a step, so that a number such as 1e-400 is
        // reported as too small and not as the 0 it was rounded to.
        if (step == 0 && has_a_nonzero_digit(item))
            usage_error("the step " + quoted(item) + " is too small for a double: it rounds to 0");
        if (const char* fault = fault_of(JobField::step, step, JobRules::study))
            usage_error("the step " + quoted(item) + " " + fault);
        // Compares values and not texts, so 0.1 and 1e-1 count as the same step.
        if (std::find(steps.begin(), steps.end(), step) != steps.end())
            usage_error("the step " + quoted(item) + " is listed twice");
        steps.push_back(step);
        if (comma == std::string::npos) return steps;
        start = comma + 1;
    }
}

// The codes that tie a row of the option table in read_study_command_line to its case in
// take_option; a new option needs an entry in all three places.
enum StudyOption {
    steps_option,
    csv_option,
    plot_option,
    output_option,
    variants_option,
    wide_option,
    along_option,
    richardson_option,
    classic_option,
    work_option
};

// The command line as it is read: the options, and the texts still to be
// read as numbers once every option is known.
struct Reading {
    // Filled in as options come; its job gets the steps and the launch last, after the whole line
    // is read.
    StudyOptions options;
    std::string steps = default_steps;
    // Set even when the list typed equals the default: --along refuses any typed list, and
    // --richardson puts its own default only where none was typed.
    bool steps_given = false;
    std::vector<double> numbers;  // the operands, in order
};

// In the order of the launch's fields in launch_from. The count of operands read so far is the
// index of the next name, both for an operand that is no number and for one that is missing.
const char* const operand_names[] = {"ANGLE", "WEIGHT", "RESISTANCE", "SPEED"};

// Records one option and leaves conflicts to check_options, since the options may come in any
// order. A repeated option with a value replaces the earlier one, so the last --steps counts.
void take_option(Reading& r, int option, const std::string& value) {
    StudyOptions& a = r.options;
    switch (option) {
        case steps_option:
            r.steps = value;
            r.steps_given = true;
            break;
        case along_option: {
            // Read by the same rules as --steps, then held to one item: "0.01" passes and
            // "0.01,0.02" is refused.
            const std::vector<double> one = steps_from(value);
            if (one.size() != 1) usage_error("--along takes one step, not " + quoted(value));
            a.along = one.front();
            break;
        }
        case richardson_option:
            a.richardson = true;
            break;
        case csv_option:
            a.csv = true;
            break;
        case variants_option:
            a.job.variants = true;
            break;
        case classic_option:
            a.job.classic = true;
            break;
        case work_option:
            a.work = true;
            break;
        case wide_option:
            a.wide = true;
            break;
        // Two spellings of one setting: whichever comes last names the chart.
        case plot_option:
        case output_option:
            // An empty name in StudyOptions means no chart, so letting one through would drop the
            // chart the user asked for without a word.
            if (value.empty()) usage_error("the chart's file name is empty");
            a.plot = value;
            break;
        default:
            break;
    }
}

// The options that go together, and the steps they take.
void check_options(Reading& r) {
    StudyOptions& a = r.options;
    // A step above 0 is the sign that --along was given. It may stand beside --csv, as what it
    // writes is CSV already.
    if (a.along > 0 && (r.steps_given || a.richardson || a.wide))
        usage_error("--along draws one step: it takes no --steps, --richardson or --wide");
    if (a.work && (a.along > 0 || a.richardson || a.wide || a.csv))
        usage_error("--work writes its own CSV: it takes no --along, --richardson, --wide or --csv");
    // Richardson's estimates need steps h, h/2 and h/4.
    if (a.richardson && !r.steps_given) r.steps = richardson_steps;
    // Parsed only now, after --richardson has had its chance to replace the default text. The job
    // gets a list even under --along, where it is the default one.
    a.job.steps = steps_from(r.steps);
    if (a.richardson && a.csv) usage_error("--richardson writes a table: it takes no --csv");
    // Tested on the parsed values, so a typed list may hold other steps too and only has to
    // contain three that fit.
    if (a.richardson && !richardson_triple(a.job.steps))
        usage_error("--richardson needs three steps h, h/2 and h/4 in the list, such as 0.004,0.002,0.001");
}

// Needs four numbers in the order of operand_names; the caller has counted them before this is
// called, and the indexing here does no check of its own.
Launch launch_from(const std::vector<double>& numbers) {
    const Launch launch = {numbers[0], numbers[1], numbers[2], numbers[3]};
    if (const auto fault = validate(launch, JobRules::study)) {
        std::string operand = field_name(fault->field);  // as the usage line names it
        // The cast to unsigned char is needed because toupper is undefined for a negative char
        // other than EOF.
        for (char& c : operand) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        usage_error(operand + " " + fault->rule);
    }
    return launch;
}

}  // namespace

// The order of the steps matters: parse everything, count the operands, settle the options, then
// check the launch. A line with both a bad step list and a bad launch value is therefore told
// about the steps first.
StudyOptions read_study_command_line(int argc, char** argv) {
    Reading r;
    // Each row gives the code handed to take_option, the long name, the one-letter form (0 for
    // none) and whether a value follows. The help text is built for this on every run, not just
    // for --help.
    const CommandLine study_command_line{program,
                                         help_text(),
                                         {{steps_option, "steps", 0, true},
                                          {csv_option, "csv", 0, false},
                                          {plot_option, "plot", 0, true},
                                          {output_option, "output", 'o', true},
                                          {variants_option, "variants", 0, false},
                                          {wide_option, "wide", 0, false},
                                          {along_option, "along", 0, true},
                                          {richardson_option, "richardson", 0, false},
                                          {classic_option, "classic", 0, false},
                                          {work_option, "work", 0, false}}};
    parse_command_line(
        study_command_line, argc, argv,
        [&r](int option, const std::string& value) { take_option(r, option, value); },
        [&r](const std::string& operand) {
            // Counted before the number is read, which keeps the index into operand_names within
            // its four entries; a fifth operand is reported as extra even if it is no number.
            if (r.numbers.size() == 4) usage_error("extra operand " + quoted(operand));
            r.numbers.push_back(number(operand, operand_names[r.numbers.size()]));
        });
    // With two operands read the size is 2, and the message names RESISTANCE, the first one not
    // given.
    if (r.numbers.size() < 4) usage_error(std::string("missing ") + operand_names[r.numbers.size()]);
    check_options(r);
    r.options.job.launch = launch_from(r.numbers);
    return r.options;
}

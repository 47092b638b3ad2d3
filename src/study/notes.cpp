/*
 * Turns the figures of one row into the text of its note, and tells whether that note bears on the
 * max deviation. The two public functions test nearly the same fields separately, so a new kind of
 * note has to be considered in both.
 */
#include "study/notes.h"

#include <cmath>
#include <utility>

#include "text/figure_text.h"

namespace {

// The columns of `set` (RoundedColumn), in the table's order.
std::string column_names(unsigned set) {
    std::string columns;
    const std::pair<unsigned, const char*> names[] = {{rounded_deviation, "max deviation"},
                                                      {rounded_range, "range"},
                                                      {rounded_apex, "apex"},
                                                      {rounded_flight_time, "flight time"}};
    for (const auto& [column, name] : names) {
        // The separator goes in only once a name is there: deviation and apex bits give "max
        // deviation, apex".
        if ((set & column) != 0) columns += (columns.empty() ? "" : ", ") + std::string(name);
    }
    return columns;
}

}  // namespace

std::string note_of(const MethodFigures& f) {
    std::string note;
    const auto add = [&note](const std::string& part) { note += (note.empty() ? "" : "; ") + part; };
    if (f.points < 3) add(f.points == 2 ? "two points" : "one point");
    if (f.cut) add("cut at " + std::to_string(f.points) + " points");
    if (f.overflow) add("overflow");
    // NaN means the reference had a value throughout the run, so only a number makes a note.
    if (!std::isnan(f.no_reference_past)) {
        add("no reference past t=" + significant(f.no_reference_past, 3));
    }
    if (f.coarse) add("coarse");
    if (f.unstable) add("unstable");
    // The reference alone on the max deviation is "reference"; on other
    // columns, named as rounding's are.
    if (f.reference_columns == rounded_deviation) add("reference");
    if (f.reference_columns != 0 && f.reference_columns != rounded_deviation)
        add("reference (" + column_names(f.reference_columns) + ")");
    if (f.rounded != 0) add("rounding (" + column_names(f.rounded) + ")");
    return note;
}

bool deviation_noted(const MethodFigures& f) {
    // A reference or rounding note on other columns alone, such as "rounding (range)", leaves this
    // false: reference_limited is set only together with the deviation bit of reference_columns.
    return f.points < 3 || f.cut || f.overflow || !std::isnan(f.no_reference_past) || f.coarse ||
           f.unstable || f.reference_limited || (f.rounded & rounded_deviation) != 0;
}

/*
 * Builds the table that gives each column of the study's rows its name, its kind and a function
 * that makes its cell. The functions share one signature, a list of steps with a step index and a
 * method index, and keep no state, so a reader walks the table and calls `cell` for each row.
 */
#include "study/figure_columns.h"

#include "study/fit.h"
#include "study/notes.h"

namespace {

const MethodFigures& row(const std::vector<StepFigures>& all, std::size_t k, std::size_t method) {
    return all[k].methods[method];
}

FigureCell number(double v) {
    FigureCell c;
    c.value = v;
    return c;
}

// The member pointer is a template argument, so each field gets a plain function of its own that
// fits the table's function pointer; a capturing lambda would not.
template <double MethodFigures::*Field>
FigureCell field(const std::vector<StepFigures>& all, std::size_t k, std::size_t method) {
    return number(row(all, k, method).*Field);
}

FigureCell step(const std::vector<StepFigures>& all, std::size_t k, std::size_t) {
    return number(all[k].step);
}

FigureCell method(const std::vector<StepFigures>& all, std::size_t k, std::size_t m) {
    FigureCell c;
    c.kind = FigureCell::text;
    c.words = method_name(row(all, k, m).variant);
    return c;
}

FigureCell points(const std::vector<StepFigures>& all, std::size_t k, std::size_t m) {
    FigureCell c;
    c.kind = FigureCell::count;
    c.whole = row(all, k, m).points;
    return c;
}

FigureCell order(const std::vector<StepFigures>& all, std::size_t k, std::size_t m) {
    return number(order_at(all, k, m));
}

FigureCell note(const std::vector<StepFigures>& all, std::size_t k, std::size_t m) {
    FigureCell c;
    c.kind = FigureCell::text;
    c.words = note_of(row(all, k, m));
    return c;
}

}  // namespace

// An entry's position is its column's position in the CSV, header and rows alike. A list short of
// 13 entries would still compile and leave a null `cell` to be called.
const FigureColumn figure_columns[13] = {
    {"step", FigureCell::number, step},
    {"method", FigureCell::text, method},
    {"points", FigureCell::count, points},
    {"max_deviation", FigureCell::number, field<&MethodFigures::max_deviation>},
    {"range", FigureCell::number, field<&MethodFigures::range>},
    {"reference_range", FigureCell::number, field<&MethodFigures::reference_range>},
    {"range_error", FigureCell::number, field<&MethodFigures::range_error>},
    {"order", FigureCell::number, order},
    {"apex_error", FigureCell::number, field<&MethodFigures::apex_error>},
    {"flight_time_error", FigureCell::number, field<&MethodFigures::flight_time_error>},
    {"note", FigureCell::text, note},
    {"range_rule_error", FigureCell::number, field<&MethodFigures::range_rule_error>},
    {"flight_time_rule_error", FigureCell::number, field<&MethodFigures::flight_time_rule_error>},
};

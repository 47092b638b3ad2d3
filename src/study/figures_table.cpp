/*
 * Writes the study's rows to a stream as CSV or as a wide or narrow table, then the fitted orders
 * and Richardson's estimates below them. The head goes first, then one call of write_step each
 * time a step has been added to the list, since it prints the last step alone; the two summaries
 * read across steps and follow the rows. The form and the method column's width, both set at
 * construction, keep head, rows and summaries in line with each other.
 */
#include "study/figures_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "study/figure_columns.h"
#include "study/fit.h"
#include "study/notes.h"
#include "study/richardson.h"
#include "text/csv_field.h"

namespace {

// The columns after the method's, as wide as their headers or their
// figures, whichever is wider.
constexpr int wide_columns[] = {9, 14, 12, 16, 14, 6, 14, 17, 15, 15};
// One width for each cell between the method and the note, in the order write_head lists them:
// points, max dev, order, range err, time err. A new column needs its entry here as well as in the
// head and in write_step.
constexpr int narrow_columns[] = {7, 8, 5, 9, 9};

// Every method is a Verlet integrator: the narrow table leaves the word out.
const char* without_verlet(const char* name) {
    // The result points into `name` itself, past the seven characters of the prefix, so it lives
    // only as long as `name` does.
    return std::strncmp(name, "verlet-", 7) == 0 ? name + 7 : name;
}

// Lines of at most `width` characters, the first after `head`, the others
// indented as deep: `items` joined by ", ".
std::string wrapped_list(const std::string& head, const std::vector<std::string>& items, std::size_t width) {
    std::string text = head;
    std::size_t line_start = 0;
    for (std::size_t k = 0; k < items.size(); ++k) {
        const std::string item = items[k] + (k + 1 < items.size() ? "," : "");
        // The line so far, a space and the item with its comma must fit. At width 80, a line of 70
        // characters takes a 7-character item (78), but the next such item would make 86 and
        // starts a new line. The first item stays beside the head whatever its length, and no item
        // is split.
        if (k > 0 && text.size() - line_start + 1 + item.size() > width) {
            text += '\n';
            // Taken before the indent is added, so that the indent counts towards the width.
            line_start = text.size();
            text += std::string(head.size(), ' ');
        } else if (k > 0) {
            text += ' ';
        }
        text += item;
    }
    return text;
}

}  // namespace

Figures::Figures(FiguresForm form, const std::vector<Variant>& methods, std::ostream& out)
    : form_(form), out_(out) {
    // Starts from the header's own length, so the column is never narrower than its header.
    // shown_name reads form_, which the initialiser list has already set.
    method_width_ = std::strlen("method");
    for (const Variant v : methods) method_width_ = std::max(method_width_, shown_name(v).size());
}

std::string Figures::shown_name(Variant v) const {
    return form_ == FiguresForm::table ? without_verlet(method_name(v)) : method_name(v);
}

void Figures::write_head() {
    switch (form_) {
        case FiguresForm::csv:
            // Names come from the same table as the cells in write_step, so the header cannot fall
            // out of step with the rows.
            for (std::size_t c = 0; c < figure_column_count; ++c)
                out_ << (c > 0 ? "," : "") << figure_columns[c].name;
            out_ << '\n';
            return;
        case FiguresForm::wide:
            write_table_line({"step", "method", "points", "max deviation", "range", "reference range",
                              "range error", "order", "apex error", "flight time error", "rule range err",
                              "rule time err", "note"});
            return;
        case FiguresForm::table:
            write_table_line(
                {"step", "method", "points", "max dev", "order", "range err", "time err", "note"});
            return;
    }
}

void Figures::write_step(const std::vector<StepFigures>& all) {
    // `all` must hold at least one step: on an empty list the subtraction would wrap to a huge
    // index.
    const std::size_t k = all.size() - 1;
    const StepFigures& f = all[k];
    for (std::size_t method = 0; method < f.methods.size(); ++method) {
        const MethodFigures& m = f.methods[method];
        const std::string points = std::to_string(m.points);
        // Takes the whole list and not the row alone, as the order compares a step with others.
        const double order = order_at(all, k, method);
        switch (form_) {
            case FiguresForm::csv:
                for (std::size_t c = 0; c < figure_column_count; ++c) {
                    const FigureCell cell = figure_columns[c].cell(all, k, method);
                    if (c > 0) out_ << ',';
                    // The cell's own kind says which of its members is filled; just text goes
                    // through csv_field.
                    if (cell.kind == FigureCell::number) out_ << figure_text(cell.value, 12);
                    if (cell.kind == FigureCell::count) out_ << cell.whole;
                    if (cell.kind == FigureCell::text) out_ << csv_field(cell.words);
                }
                out_ << '\n';
                break;
            case FiguresForm::wide:
                write_table_line({figure_text(f.step, 6), shown_name(m.variant), points,
                                  figure_text(m.max_deviation, 6), figure_text(m.range, 8),
                                  figure_text(m.reference_range, 8), figure_text(m.range_error, 6),
                                  figure_text(order, 3), figure_text(m.apex_error, 6),
                                  figure_text(m.flight_time_error, 6), figure_text(m.range_rule_error, 6),
                                  figure_text(m.flight_time_rule_error, 6), note_of(m)});
                break;
            case FiguresForm::table:
                write_table_line({figure_text(f.step, 6), shown_name(m.variant), points,
                                  figure_text(m.max_deviation, 3), figure_text(order, 3),
                                  figure_text(m.range_error, 3), figure_text(m.flight_time_error, 3),
                                  note_of(m)});
                break;
        }
    }
    // Shows each step's rows as soon as they are ready, without waiting for the steps still to be
    // computed.
    out_ << std::flush;
}

void Figures::write_end(const std::vector<StepFigures>& all) {
    // CSV output ends with its rows, so that a reader meets no prose; the empty check guards the
    // all.front() below.
    if (form_ == FiguresForm::csv || all.empty()) return;
    out_ << "\norder fitted over the rows without a note (slope of ln "
         << (form_ == FiguresForm::wide ? "max deviation" : "max dev") << " against ln step):\n";
    for (std::size_t method = 0; method < all.front().methods.size(); ++method) {
        const Fit fit = fit_of(all, method);
        const std::string head = "  " + shown_name(all.front().methods[method].variant) + ": ";
        // Tested before the count of steps, so a disagreement is the reason given even where few
        // steps are left.
        if (fit.disagree) {
            out_ << head << "- (the local orders do not agree within "
                 << significant(local_orders_agree_within, 6) << ")\n";
        } else if (fit.steps.size() < 2) {
            out_ << head << "- (fewer than two steps without a note)\n";
        } else {
            // The brackets are put into the items themselves, so that wrapped_list can break
            // between steps. Steps 0.1, 0.05 and 0.025 become the order followed by "(steps 0.1",
            // then "0.05" and "0.025)". At least two steps are left here, so front and back exist
            // and differ.
            std::vector<std::string> used(fit.steps.size());
            std::transform(fit.steps.begin(), fit.steps.end(), used.begin(),
                           [](double step) { return figure_text(step, 6); });
            used.back() += ")";
            used.front() = figure_text(fit.order, 3) + " (steps " + used.front();
            // The wide form's 1000 keeps a list of ordinary length on one line.
            out_ << wrapped_list(head, used, form_ == FiguresForm::wide ? 1000 : 80) << '\n';
        }
    }
    out_ << std::flush;
}

void Figures::write_richardson(const std::vector<StepFigures>& all,
                               const std::array<std::size_t, 3>& triple) {
    // `triple` holds indices into `all`, not steps; each must be below its size.
    out_ << "\nRichardson's estimates from steps " << figure_text(all[triple[0]].step, 6) << ", "
         << figure_text(all[triple[1]].step, 6) << ", " << figure_text(all[triple[2]].step, 6)
         << ", without a reference:\np the observed order (each quantity less its rule's share: the\n"
            "landing's line, the apex's vertex), GCI the relative grid-convergence index,\n"
            "own whether p is within a tenth of the method's own order (else the GCI takes\n"
            "Roache's factor 3)\n";
    // Shared by the header and the rows, whose format strings must stay the same for the columns
    // to line up. A longer line would be cut, its line end with it.
    char line[300];
    (void)std::snprintf(line, sizeof line, "  %-*s %-11s %5s %12s %12s %8s %6s\n",
                        static_cast<int>(method_width_), "method", "quantity", "p", "extrapolated",
                        "reference", "GCI", "own");
    out_ << line;
    for (std::size_t method = 0; method < all.front().methods.size(); ++method) {
        const MethodFigures* rows[3];
        for (std::size_t k = 0; k < 3; ++k) rows[k] = &all[triple[k]].methods[method];
        for (const EstimatedQuantity& q : estimated_quantities) {
            // The three values go in the triple's order, and the reference printed beside the
            // estimate is the third row's. A NaN order prints "-" under "own", whatever
            // `asymptotic` says.
            const RichardsonEstimate e =
                richardson(estimated_value(*rows[0], q), estimated_value(*rows[1], q),
                           estimated_value(*rows[2], q), own_order(rows[0]->variant));
            (void)std::snprintf(line, sizeof line, "  %-*s %-11s %5s %12s %12s %8s %6s\n",
                                static_cast<int>(method_width_), shown_name(rows[0]->variant).c_str(), q.name,
                                figure_text(e.order, 3).c_str(), figure_text(e.extrapolated, 10).c_str(),
                                figure_text(rows[2]->*q.reference, 10).c_str(), figure_text(e.gci, 2).c_str(),
                                std::isnan(e.order) ? "-"
                                : e.asymptotic      ? "yes"
                                                    : "no");
            out_ << line;
        }
        // The rows' notes, which say what the estimates from them are worth.
        std::vector<std::string> notes;
        for (std::size_t k = 0; k < 3; ++k) {
            const std::string note = note_of(*rows[k]);
            if (!note.empty()) notes.push_back("at " + figure_text(all[triple[k]].step, 6) + ": " + note);
        }
        if (!notes.empty()) {
            // The head is ten characters long, so continued notes are indented by ten.
            out_ << wrapped_list("    notes ", notes, form_ == FiguresForm::wide ? 1000 : 80) << '\n';
        }
    }
    out_ << std::flush;
}

// Expects the step first, the method second and the note last, with the figures between them. A
// width is a minimum: a longer figure pushes the rest of its line to the right and is not
// shortened to fit.
void Figures::write_table_line(const std::vector<std::string>& cells) {
    const bool wide = form_ == FiguresForm::wide;
    std::string line;
    char cell[200];
    (void)std::snprintf(cell, sizeof cell, "%-*s %-*s", wide ? 10 : 6, cells[0].c_str(),
                        static_cast<int>(method_width_), cells[1].c_str());
    line += cell;
    const int* widths = wide ? wide_columns : narrow_columns;
    // Must equal the number of widths for the form: 13 cells give 10 in the wide table, 8 give 5
    // in the narrow one. More would read past the end of the array.
    const std::size_t figures = cells.size() - 3;  // between the method and the note
    for (std::size_t k = 0; k < figures; ++k) {
        (void)std::snprintf(cell, sizeof cell, wide ? " %*s" : "  %*s", widths[k], cells[2 + k].c_str());
        line += cell;
    }
    // The note is appended directly, so the cell buffer's 200 characters do not limit it, and a
    // row without one gets no trailing blanks.
    if (!cells.back().empty()) line += "  " + cells.back();
    out_ << line << '\n';
}

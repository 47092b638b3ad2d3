#pragma once

#include <array>
#include <cstddef>
#include <iostream>
#include <string>
#include <vector>

#include "study/study.h"
#include "text/figure_text.h"

// How the figures are written: a table that fits 80 columns (the
// deviation, the order, the range and flight-time errors, each to three
// digits), the wide table of every figure, or CSV for a program.
enum class FiguresForm { table, wide, csv };

// The figures written to `out` (standard output) as each step is done.
class Figures {
public:
    Figures(FiguresForm form, const std::vector<Variant>& methods, std::ostream& out = std::cout);

    void write_head();

    // The rows of the last step in `all`, flushed.
    void write_step(const std::vector<StepFigures>& all);

    // The table's last lines: each method's order over the rows without a
    // note.
    void write_end(const std::vector<StepFigures>& all);

    // After the table: Richardson's estimates of range, apex and flight time
    // for each method from the steps `triple` (h, h/2, h/4) of `all`,
    // beside the reference's values.
    void write_richardson(const std::vector<StepFigures>& all, const std::array<std::size_t, 3>& triple);

private:
    // A row's cells in the columns' order, the note last.
    void write_table_line(const std::vector<std::string>& cells);
    std::string shown_name(Variant v) const;

    FiguresForm form_;
    std::size_t method_width_ = 0;
    std::ostream& out_;
};

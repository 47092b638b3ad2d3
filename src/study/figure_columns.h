#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "study/figures.h"

// The columns of the study's rows, a row a method at a step, in the order
// trajectory-study --csv writes them and the Python module hands them over:
// every reader of the rows takes its columns from here.

struct FigureCell {
    enum Kind { number, count, text };
    Kind kind = number;
    double value = 0;        // number: NaN where the row has none (an empty CSV field)
    std::int64_t whole = 0;  // count
    std::string words;       // text
};

struct FigureColumn {
    const char* name;
    FigureCell::Kind kind;
    // The cell of method `method` at step `k` of `all`.
    FigureCell (*cell)(const std::vector<StepFigures>& all, std::size_t k, std::size_t method);
};

extern const FigureColumn figure_columns[13];
inline constexpr std::size_t figure_column_count = std::size(figure_columns);

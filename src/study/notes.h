#pragma once

#include <string>

#include "study/figures.h"

// The note on a row whose figures say little about the step: "one point"
// or "two points" (fewer than three), "cut at N points", "overflow", "no
// reference past t=T", "coarse", "unstable", "reference" (the reference's
// own error is more than a tenth of the max deviation) or "reference
// (COLUMNS)" (of other columns too), and "rounding (COLUMNS)" naming the
// columns rounding sets, joined by "; "; empty for a row that speaks for
// its step.
std::string note_of(const MethodFigures& f);

// Whether a note covers the row's max deviation (every note but a
// rounding one that leaves it out): then it has no order and stays out of
// the fit.
bool deviation_noted(const MethodFigures& f);

#pragma once

#include <optional>
#include <string>

#include "chart/gnuplot.h"
#include "output/result_file.h"

// A chart file from its name to its place, as the chart tools share it:
// opened before any work (so that a name that cannot take a chart fails at
// once), with the fatal-signal clean-up in place, and put where the name
// says only once it is whole. Messages go to standard error, each starting
// with `program`.

// Opens `name` as the chart: only a temporary file beside it, or one kept
// aside, or a stream (output/result_file.h); the name itself is not
// touched before the chart is whole. On failure says why ("NAME" is a
// directory, followed by `directory_hint`; or the result file's message)
// and returns false.
bool open_chart(const char* program, ResultFile& chart, const std::string& name,
                const char* directory_hint = "");

// The format the chart is drawn in: the one its name's ending asks for;
// for a device or FIFO without such an ending, `unnamed`; none for a file
// whose name asks for no format.
std::optional<ChartFormat> chart_format_for(const ResultFile& chart, const std::string& name,
                                            ChartFormat unnamed);

// Ends the chart: when `drawing_error` is empty (it was drawn), closes it and
// puts it in place; otherwise, or when that fails, gives it up (a new
// chart kept aside stays there, and is named), says why and returns false.
bool put_chart_in_place(const char* program, ResultFile& chart, const std::string& name,
                        std::string drawing_error);

#pragma once

#include <optional>
#include <string>

#include "output/result_file.h"

// Charts are drawn by gnuplot. Its script is handed over on a pipe with
// the data inline (datablocks), and the chart comes back on another pipe
// and is written to the result file here, every write checked: no file
// name and no typed text ever enters the script, and gnuplot never opens a
// file of its own.

enum class ChartFormat { png, svg, pdf };

// The format a chart file's name asks for: ".png", ".svg" or ".pdf" (in
// any case); none for any other name.
std::optional<ChartFormat> chart_format_of(const std::string& name);

// gnuplot's "set terminal" line for `format` at `width` x `height` pixels
// (PDF: the same shape at 100 pixels an inch), on white: a chart stays
// readable in a dark viewer.
std::string terminal_line(ChartFormat format, int width, int height);

// Text as a gnuplot string: double-quoted, the quotes and the backslash as
// octal escapes, every control character a blank, so that it can end
// neither the string nor the line, whatever the text.
std::string gnuplot_string(const std::string& text);

// Whether `chart` is a whole file of `format`: the PNG signature and its
// closing chunk, a PDF's header and end-of-file mark, an SVG's closed
// root element.
bool is_whole_chart(const std::string& chart, ChartFormat format);

// How long gnuplot may take over one chart before it is stopped.
inline constexpr int gnuplot_time_limit_seconds = 120;

// Runs gnuplot on `script` (which must not name an output: the chart goes
// to standard output), and once it has ended well with a whole chart of
// `format`, writes the chart to `out`, which is open; an SVG gets
// `document_title` as its title. gnuplot ends with this program and after
// the time limit; what it says on its standard error is never passed on
// as it is: its last words end the message of a failure. Returns an empty
// text on success, else what went wrong, for a message.
std::string render_with_gnuplot(const std::string& script, ChartFormat format, ResultFile& out,
                                const std::string& document_title = "");

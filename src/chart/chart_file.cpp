/*
 * Brackets the drawing of a chart: the result file is opened first, its format chosen from the
 * name or kind of file, and the finished chart committed or discarded. The caller's ResultFile
 * carries the state between these steps. Failures to open or finish are reported here and returned
 * as false.
 */
#include "chart/chart_file.h"
#include "terminal/error_sink.h"

#include <cerrno>
#include <cstring>

#include "output/fatal_signals.h"
#include "text/quoted_text.h"

bool open_chart(const char* program, ResultFile& chart, const std::string& name, const char* directory_hint) {
    // Failure here only warns; the chart is still opened.
    if (!install_fatal_signal_cleanup(program, "the chart is as it was", "the new chart is in place")) {
        ErrorSink{program}.say("cannot catch interrupts (", std::strerror(errno),
                               "); an interrupt may leave a temporary file behind");
    }
    if (open_result(chart, name.c_str())) return true;
    if (chart.error == EISDIR) {
        ErrorSink{program}.say(quoted(name), " is a directory", directory_hint);
    } else {
        ErrorSink{program}.say(result_message(chart, "write"));
    }
    return false;
}

std::optional<ChartFormat> chart_format_for(const ResultFile& chart, const std::string& name,
                                            ChartFormat unnamed) {
    // The ending wins even for a stream: a FIFO named out.svg gives svg, whatever `unnamed` is.
    if (const auto named = chart_format_of(name)) return named;
    if (chart.kind == ResultFile::stream) return unnamed;
    return std::nullopt;
}

bool put_chart_in_place(const char* program, ResultFile& chart, const std::string& name,
                        std::string drawing_error) {
    (void)name;
    if (drawing_error.empty()) {
        InterruptsHeld held;  // in place and noted as one
        // A failed close skips the commit.
        if (close_result(chart) && commit_result(chart)) {
            note_results_in_place(true);
            return true;
        }
        note_results_in_place(false);
        if (chart.kept[0] != '\0' && !aside_directory_note().empty()) {
            ErrorSink{program}.say(aside_directory_note());
        }
        // Taken before the discard, then handled below like a drawing error.
        drawing_error = result_message(chart, "write");
    }
    discard_result(chart);
    ErrorSink{program}.say(drawing_error);
    return false;
}

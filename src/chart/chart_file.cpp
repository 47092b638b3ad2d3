#include "chart/chart_file.h"

#include <cerrno>
#include <cstring>
#include <iostream>

#include "frontend/quoted_text.h"
#include "output/fatal_signals.h"

bool open_chart(const char* program, ResultFile& chart, const std::string& name, const char* directory_hint) {
    if (!install_fatal_signal_cleanup(program, "the chart is as it was", "the new chart is in place")) {
        std::cerr << program << ": cannot catch interrupts (" << std::strerror(errno)
                  << "); an interrupt may leave a temporary file behind\n";
    }
    if (open_result(chart, name.c_str())) return true;
    if (chart.error == EISDIR) {
        std::cerr << program << ": " << quoted(name) << " is a directory" << directory_hint << '\n';
    } else {
        std::cerr << program << ": cannot write " << quoted(name) << ": " << std::strerror(chart.error)
                  << '\n';
    }
    return false;
}

std::optional<ChartFormat> chart_format_for(const ResultFile& chart, const std::string& name,
                                            ChartFormat unnamed) {
    if (const auto named = chart_format_of(name)) return named;
    if (chart.kind == ResultFile::through) return unnamed;
    return std::nullopt;
}

bool put_chart_in_place(const char* program, ResultFile& chart, const std::string& name,
                        std::string drawing_error) {
    if (drawing_error.empty() && !(close_result(chart) && commit_result(chart))) {
        drawing_error = "cannot write " + quoted(name) + ": " + std::strerror(chart.error);
    }
    if (drawing_error.empty()) {
        note_results_in_place(true);
        return true;
    }
    discard_result(chart);
    std::cerr << program << ": " << drawing_error << '\n';
    if (chart.cut)
        std::cerr << program << ": " << quoted(name) << " was written in place and is incomplete\n";
    return false;
}

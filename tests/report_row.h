#pragma once

// The explorer's "report" cells of one method, laid out as
// trajectory-compare lays out its row, so that a test can hold the two
// against each other.

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

inline std::string report_row(const std::string& label, const nlohmann::json& report) {
    std::string row = label;
    row.resize(30, ' ');
    char cells[200];
    (void)std::snprintf(
        cells, sizeof cells, " %9s %9s %12s %12s", report["points"].get<std::string>().c_str(),
        report["steps"].get<std::string>().c_str(), report["range"].get<std::string>().c_str(),
        report["apex"].get<std::string>().c_str());
    row += cells;
    if (report.contains("deviation")) {
        (void)std::snprintf(cells, sizeof cells, " %12s %12s", report["deviation"].get<std::string>().c_str(),
                            report["range_diff"].get<std::string>().c_str());
        row += cells;
    }
    return row;
}

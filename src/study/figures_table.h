#pragma once

#include <cstddef>
#include <iostream>
#include <string>
#include <vector>

#include "study/study.h"

// The figures written to `out` (standard output) as each step is done, as
// a table for a person or as CSV for a program.
class Figures {
public:
    Figures(bool csv, const std::vector<Variant>& methods, std::ostream& out = std::cout);

    void write_head();

    // The rows of the last step in `all`, flushed.
    void write_step(const std::vector<StepFigures>& all);

    // The table's last lines: each method's order over the rows without a
    // note.
    void write_end(const std::vector<StepFigures>& all);

private:
    void write_table_line(const std::string& step, const std::string& method, const std::string& points,
                          const std::string& deviation, const std::string& range,
                          const std::string& reference, const std::string& range_error,
                          const std::string& order, const std::string& apex_error,
                          const std::string& flight_time_error, const std::string& note);

    bool csv_;
    std::size_t method_width_ = 0;
    std::ostream& out_;
};

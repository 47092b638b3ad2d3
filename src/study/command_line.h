#pragma once

#include <string>
#include <vector>

#include "study/study.h"

// trajectory-study's command line: the launch, the steps and what to
// write. Misuse ends the tool with status 2, GNU style.
struct StudyOptions {
    StudyJob job;  // the launch, its steps, and the variants and classic integrators where asked
    bool csv = false;
    bool wide = false;
    std::string plot;  // the chart's file name; empty for none
    double along = 0;  // --along STEP: the error along the flight at STEP; 0 for the table
    bool richardson = false;
    bool work = false;  // --work: work against precision instead of the table
};

inline const char* const program = "trajectory-study";

StudyOptions read_study_command_line(int argc, char** argv);

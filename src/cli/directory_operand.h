#pragma once

#include <string>

#include "cli/gnu_options.h"
#include "reading/trajectory_directory.h"
#include "text/quoted_text.h"

// The one DIR operand of the tools that read the program's files: a second
// one, or an empty one, is misuse.
inline void name_directory(const char* program, TrajectoryDirectory& dir, const std::string& operand) {
    if (dir.named) misuse(program, "extra operand " + ::quoted(operand));
    if (operand.empty()) misuse(program, "the directory name is empty");
    dir.path = operand;
    dir.named = true;
}

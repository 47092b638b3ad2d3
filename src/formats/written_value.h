#pragma once

#include <cmath>

#include "formats/number_text.h"
#include "models/parameters.h"
#include "reading/trajectory_reader.h"

// A coordinate as the program's file holds it: its text (six significant
// digits), read back as trajectory-compare reads it. Rounding to six
// digits keeps the order of values: a larger value is never written
// smaller.
inline double as_written(double v, int digits = 3) {
    char text[2 * max_number_text];
    const char* end = write_number(text, v, digits);
    double read = std::nan("");
    (void)parse_written_number(text, end, read);  // the program's own text always reads
    return read;
}

inline Point as_written(const Point& p, int digits = 3) {
    return {as_written(p.x, digits), as_written(p.y, digits)};
}

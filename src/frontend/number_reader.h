#pragma once

#include <istream>
#include <string>

// Reading one typed number. Leading white space is skipped; then a decimal
// number is taken: an optional sign, digits holding at most one full stop
// (at least one digit in all), and an optional exponent (e or E, an optional
// sign, at least one digit). Reading stops at the first character that
// cannot continue the number and leaves it in the stream. Nothing else is
// a number here: no "inf", "nan", hexadecimal or decimal comma.
enum class ReadOutcome {
    number,        // `value` holds it
    not_a_number,  // the text forms no complete number
    too_large,     // beyond the largest double
    end_of_input,  // the input ended before any number began
};

struct ReadResult {
    ReadOutcome outcome;
    double value;
    // What was read. On a failure: the attempted number and the rest of
    // that word, all of which has been consumed.
    std::string text;
};

ReadResult read_number(std::istream& in);

// Consumes everything up to and including the next line end.
void drop_rest_of_line(std::istream& in);

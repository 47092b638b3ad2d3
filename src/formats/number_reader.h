#pragma once

#include <cstddef>
#include <istream>
#include <string>

// Reading one typed number. Leading white space is skipped; then a decimal
// number is taken: an optional sign, digits holding at most one full stop
// (at least one digit in all), and an optional exponent (e or E, an optional
// sign, at least one digit). Reading stops at the first character that
// cannot continue the number and leaves it in the stream. Nothing else is
// a number here: no "inf", "nan", hexadecimal or decimal comma.
//
// Memory stays the same whatever the length of the word: a number keeps
// its first significant digits (enough to round correctly) and counts the
// rest, and the text keeps only its first characters.
enum class ReadOutcome {
    number,        // `value` holds it
    not_a_number,  // the text forms no complete number
    too_large,     // beyond the largest double
    end_of_input,  // the input ended before any number began
};

// How much of the text a read keeps: one character more than a message
// quotes, so that it can tell whether the word went on.
inline constexpr std::size_t kept_text_length = 41;

struct ReadResult {
    ReadOutcome outcome;
    double value;
    // The first kept_text_length characters of what was read. On a failure:
    // of the attempted number and the rest of that word, all of which has
    // been consumed.
    std::string text;
    std::size_t length;  // of everything that was read
};

ReadResult read_number(std::istream& in);

// The whole of `text` as one number, for a command line or a query: the
// outcome of read_number on it, except that anything after the number
// makes it not_a_number. `value` is set for a number.
ReadOutcome read_whole_number(const std::string& text, double& value);

// Consumes everything up to and including the next line end.
void drop_rest_of_line(std::istream& in);

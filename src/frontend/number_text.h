#pragma once

// The text of a number in a trajectory file: general notation with six
// significant digits, as printf's "%g" writes it in the C locale, except
// that the exponent takes at least `min_exponent_digits` digits and a
// not-a-number value never carries a sign.

// Longest text: "-1.23457e-308".
inline constexpr int max_number_text = 16;

// Writes the text of `v` at `out` (no terminating NUL) and returns the end.
// `min_exponent_digits` is 2 or 3.
char* write_number(char* out, double v, int min_exponent_digits);

// 2 when PRINTF_EXPONENT_DIGITS is set and starts with 0, 1 or 2; else 3.
int exponent_digits_from_environment();

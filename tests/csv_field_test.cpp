// The one CSV quoter: every field a reader of RFC 4180 takes back whole.
#include "text/csv_field.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct FieldCase {
    const char* name;
    std::string text;
    std::string field;
};

// The field gains surrounding quotes only when its text holds a comma, a quote, a line feed or a
// carriage return. Quotes inside are doubled, so the two in the label row become six.
const FieldCase field_cases[] = {
    {"PlainAsItIs", "exact, no resistance", "\"exact, no resistance\""},
    {"WithoutSpecialsUnquoted", "verlet-linear", "verlet-linear"},
    {"EmptyStaysEmpty", "", ""},
    {"AQuoteDoubled", "a \"quoted\" label", "\"a \"\"quoted\"\" label\""},
    {"ALineEndQuoted", "two\nlines", "\"two\nlines\""},
    {"ACarriageReturnQuoted", "cr\r", "\"cr\r\""},
    {"ACommaAndAQuote", "rounding (range, \"apex\")", "\"rounding (range, \"\"apex\"\")\""},
};

TEST(CsvField, QuotesAsRfc4180Has) {
    // One test walks the whole table, so a failure needs the row's name.
    for (const FieldCase& c : field_cases) EXPECT_EQ(csv_field(c.text), c.field) << c.name;
}

}  // namespace

/*
 * Holds significant() to the output of a std::ostringstream over ordinary and extreme doubles,
 * then checks the text figure_or() and figure_text() give for missing and present figures.
 */
#include "text/figure_text.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <limits>
#include <sstream>

namespace {

// The tools wrote their figures through streams before, and their stored
// reports and CSVs hold them so: the one formatter writes the same text.
TEST(FigureText, WritesWhatAStreamAtThatPrecisionWrites) {
    // Chosen for the edges of the default float format: at 6 digits 123456 stays as it is while
    // 1234567 becomes 1.23457e+06, and -0.0 must keep its sign.
    const double values[] = {0.1,
                             -0.1,
                             1.0 / 3,
                             2.0 / 3,
                             1e-300,
                             5e-324,
                             1e300,
                             -0.0,
                             123456,
                             1234567,
                             1.5e-5,
                             1e21,
                             99.95,
                             0.00012345678901234,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
    for (const double v : values) {
        for (const int digits : {1, 3, 6, 12, 17}) {
            // A fresh stream each round, so that no earlier text is left in the string compared.
            std::ostringstream stream;
            stream << std::setprecision(digits) << v;
            EXPECT_EQ(significant(v, digits), stream.str()) << v << " to " << digits << " digits";
        }
    }
}

TEST(FigureText, AMissingFigureIsItsPlaceholder) {
    EXPECT_EQ(figure_or(std::nullopt, 6, "-"), "-");
    // Six is an upper bound on the digits: no zeros are added to reach it.
    EXPECT_EQ(figure_or(2.5, 6, "-"), "2.5");
    EXPECT_EQ(figure_text(std::numeric_limits<double>::quiet_NaN(), 6), "");
    EXPECT_EQ(figure_text(1.0 / 3, 3), "0.333");
}

}  // namespace

/*
 * Feeds typed answers to run_dialogue through string streams and checks the prompts, the error
 * messages and the numbers that come back. Each test goes through talk(), which gathers the three
 * results in a Transcript. The answers are read in a fixed order: step, angle, weight, resistance,
 * speed. An answer that is refused brings the same prompt again, so the expected output is built
 * by repeating prompt strings, and the count of repeats shows how many answers were refused.
 */
#include "frontend/dialogue.h"

#include <gtest/gtest.h>

#include "text/quoted_text.h"

#include <sstream>
#include <string>

namespace {

// The prompts are compared byte for byte, so spacing and line ends here must match the program's
// output exactly. The step prompt alone has no leading line end.
const std::string step_prompt = "Input the step, it must be less than 1\n";
const std::string angle_prompt =
    "\nInput the corner in degrees,the corner is in the range from 0 to 90 degrees\n";
const std::string weight_prompt = "\nInput the weight\n";
const std::string resistance_prompt = "\nInput the value of the resistance, it must be less than 1\n";
const std::string speed_prompt = "\nInput the speed\n";
// Must stay below the five strings it joins: they are initialized in order of definition. This is
// the whole output of a run in which no answer is refused.
const std::string all_prompts = step_prompt + angle_prompt + weight_prompt + resistance_prompt + speed_prompt;

struct Transcript {
    // Empty when the input ends before the five numbers are read.
    std::optional<Parameters> parameters;
    std::string out;
    std::string err;
};

Transcript talk(const std::string& input) {
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    Transcript t;
    // The sink's name becomes the "trajectory: " prefix of the messages expected below.
    t.parameters = run_dialogue(in, out, ErrorSink{"trajectory", &err});
    t.out = out.str();
    t.err = err.str();
    return t;
}

struct DialogueCase {
    const char* name;  // cppcheck-suppress unusedStructMember ; names the test case
    const char* input;
    std::string out;
    // The angle is left out, as the dialogue stores it converted to radians; other tests check it
    // with a tolerance.
    double step, m, r, Vo;
};

// GoogleTest finds this by argument-dependent lookup, so it has to share the namespace of
// DialogueCase. quoted() keeps the line ends of the input from breaking up the printed case.
void PrintTo(const DialogueCase& c, std::ostream* os) { *os << c.name << ": " << quoted(c.input); }

class DialogueTable : public testing::TestWithParam<DialogueCase> {};

// An answer out of range is asked again without any message, so the error text stays empty even in
// the rows that repeat a prompt.
TEST_P(DialogueTable, WritesThePromptsByteForByte) {
    const DialogueCase& c = GetParam();
    const Transcript t = talk(c.input);
    ASSERT_TRUE(t.parameters.has_value());
    EXPECT_EQ(t.out, c.out);
    EXPECT_EQ(t.err, "");
    EXPECT_EQ(t.parameters->step, c.step);
    EXPECT_EQ(t.parameters->m, c.m);
    EXPECT_EQ(t.parameters->r, c.r);
    EXPECT_EQ(t.parameters->Vo, c.Vo);
}

// The exact comparison pins pi to eight decimals; a full-precision constant would fail here.
TEST(Dialogue, GravityAndPiAreTheProgramsOwn) {
    const Transcript t = talk("0.1 45 1 0.1 10");
    ASSERT_TRUE(t.parameters.has_value());
    EXPECT_EQ(t.parameters->g, 10);
    EXPECT_EQ(t.parameters->Pi, 3.14159265);
}

// The names returned by the last argument become part of the test names, so they must be unique
// and hold only letters, digits or underscores. In the resistance row, 1 and 5 are both refused
// and 0.1 is taken, which makes three resistance prompts.
INSTANTIATE_TEST_SUITE_P(
    Inputs, DialogueTable,
    testing::Values(
        DialogueCase{"Typical", "0.1\n45\n1\n0.1\n10\n", all_prompts, 0.1, 1, 0.1, 10},
        DialogueCase{"AllOnOneLine", "0.1 45 1 0.1 10\n", all_prompts, 0.1, 1, 0.1, 10},
        DialogueCase{"StepOfOneIsAskedAgain", "1\n0.99\n45\n1\n0.1\n10\n", step_prompt + all_prompts, 0.99, 1,
                     0.1, 10},
        DialogueCase{"ResistanceOfOneOrFiveIsAskedAgain", "0.1\n45\n1\n1\n5\n0.1\n10\n",
                     step_prompt + angle_prompt + weight_prompt + resistance_prompt + resistance_prompt +
                         resistance_prompt + speed_prompt,
                     0.1, 1, 0.1, 10},
        DialogueCase{"NegativeStepAndResistanceAreTaken", "-0.5 45 2 -3 7", all_prompts, -0.5, 2, -3, 7},
        DialogueCase{"ZeroResistanceIsTaken", "0.5 0 1 0 2", all_prompts, 0.5, 1, 0, 2},
        DialogueCase{"EmptyLinesAreNoAnswer", "\n\n0.1\n\n45 1\n\n0.1 10", all_prompts, 0.1, 1, 0.1, 10}),
    [](const testing::TestParamInfo<DialogueCase>& info) { return std::string(info.param.name); });

// The prompt names a range from 0 to 90, but nothing enforces it: 120 degrees comes back as about
// 2.094 radians.
TEST(Dialogue, AnglesOutsideTheRangeAreUsedAsTyped) {
    const Transcript above = talk("0.1 120 1 0.1 10");
    const Transcript below = talk("0.1 -10 1 0.1 10");
    ASSERT_TRUE(above.parameters && below.parameters);
    EXPECT_NEAR(above.parameters->a, 120 * 3.14159265 / 180, 1e-15);
    EXPECT_NEAR(below.parameters->a, -10 * 3.14159265 / 180, 1e-15);
}

// A rejected word takes the rest of its line with it. Were the 7 after "abc" read, it would be
// refused as a step and add a third step prompt.
TEST(Dialogue, TextThatIsNoNumberAsksTheSamePromptAgain) {
    const Transcript t = talk("abc 7\n0.1\n45\n1e999 x\n1\n0.1\n10\n");
    ASSERT_TRUE(t.parameters.has_value());
    EXPECT_EQ(t.out, step_prompt + step_prompt + angle_prompt + weight_prompt + weight_prompt +
                         resistance_prompt + speed_prompt);
    EXPECT_EQ(t.err,
              "trajectory: \"abc\" is not a number\n"
              "trajectory: \"1e999\" is too large for a double\n");
    EXPECT_EQ(t.parameters->step, 0.1);
    EXPECT_EQ(t.parameters->m, 1);
}

TEST(Dialogue, ANumberStopsAtWhatCannotContinueIt) {
    // "0.5.3": 0.5 answers the step prompt, ".3" the angle prompt.
    const Transcript t = talk("0.5.3 1 0.1 10");
    ASSERT_TRUE(t.parameters.has_value());
    EXPECT_EQ(t.parameters->step, 0.5);
    // Near 0.0052 neighbouring doubles lie about 8.7e-19 apart, so this tolerance allows a
    // difference of one such step.
    EXPECT_NEAR(t.parameters->a, 0.3 * 3.14159265 / 180, 1e-18);
    EXPECT_EQ(t.out, all_prompts);
}

// A decimal comma leaves ",1" for the next prompt: that message says the
// decimal point is a full stop; a comma before no digit is only no number.
TEST(Dialogue, WhatADecimalCommaLeavesSaysToUseAFullStop) {
    // The 0 is refused as a step but the rest of its line stays, so ",1" meets the second prompt
    // and is rejected; 0.1 then answers the third.
    const Transcript step = talk("0,1\n0.1 45 1 0.1 10");
    EXPECT_EQ(step.err,
              "trajectory: the step must not be 0\n"
              "trajectory: \",1\" is not a number; the decimal point is a full stop, as in 0.1\n");
    ASSERT_TRUE(step.parameters.has_value());
    EXPECT_EQ(step.parameters->step, 0.1);
    EXPECT_EQ(step.out, step_prompt + step_prompt + all_prompts);
    const Transcript angle = talk("0.1 45,5\n45 1 0.1 10");
    EXPECT_EQ(angle.err, "trajectory: \",5\" is not a number; the decimal point is a full stop, as in 0.1\n");
    const Transcript comma = talk("0.1 45 ,x\n1 0.1 10");
    EXPECT_EQ(comma.err, "trajectory: \",x\" is not a number\n");
}

// The escape byte is shown as the four characters \x1b, so a terminal does not act on it, and the
// word of 50 letters keeps its first 40.
TEST(Dialogue, QuotedTextShowsControlBytesAndIsCut) {
    const Transcript t = talk("\x1b[2J\n" + std::string(50, 'z') + "\n0.1 45 1 0.1 10");
    EXPECT_EQ(t.err,
              "trajectory: \"\\x1b[2J\" is not a number\n"
              "trajectory: \"" +
                  std::string(40, 'z') + "...\" is not a number\n");
}

TEST(Dialogue, QuotesAndBackslashesInRejectedTextAreEscaped) {
    // Unescaped, a quote would end the quoted text early in the message.
    const Transcript t = talk("a\"b\\c\n0.1 45 1 0.1 10");
    // The backslash is escaped too; otherwise a typed \x22 would look the same as an escaped
    // quote.
    EXPECT_EQ(t.err, "trajectory: \"a\\x22b\\x5cc\" is not a number\n");
}

TEST(Dialogue, AWordOfFortyCharactersIsQuotedWhole) {
    const Transcript forty = talk(std::string(40, 'z') + "\n0.1 45 1 0.1 10");
    EXPECT_EQ(forty.err, "trajectory: \"" + std::string(40, 'z') + "\" is not a number\n");
    const Transcript forty_one = talk(std::string(41, 'z') + "\n0.1 45 1 0.1 10");
    EXPECT_EQ(forty_one.err, "trajectory: \"" + std::string(40, 'z') + "...\" is not a number\n");
}

// Negative zero compares equal to zero, so "-0" is refused with the same message.
TEST(Dialogue, AStepOfZeroIsAskedAgain) {
    const Transcript t = talk("0\n-0\n0.1 45 1 0.1 10");
    ASSERT_TRUE(t.parameters.has_value());
    EXPECT_EQ(t.out, step_prompt + step_prompt + all_prompts);
    EXPECT_EQ(t.err, "trajectory: the step must not be 0\ntrajectory: the step must not be 0\n");
    EXPECT_EQ(t.parameters->step, 0.1);
}

// The inputs stop at different prompts. In "0.1 45 1 1 0.1" the first 1 after the weight is
// refused as a resistance, so speed is still missing; in "1 1 1" each number is refused as a step.
TEST(Dialogue, TheEndOfInputEndsTheDialogueAtEveryPrompt) {
    const std::string ended = "trajectory: the input ended before all five numbers were read\n";
    const struct {
        const char* input;
        std::string err;  // the whole of it: the end is said once
    } cases[] = {
        {"", ended},
        {"0.1", ended},
        {"0.1 45", ended},
        {"0.1 45 1", ended},
        {"0.1 45 1 1 0.1", ended},
        {"0.1 45 1 0.1 x", "trajectory: \"x\" is not a number\n" + ended},
        {"1 1 1", ended},
    };
    for (const auto& c : cases) {
        const Transcript t = talk(c.input);
        EXPECT_FALSE(t.parameters.has_value()) << c.input;
        EXPECT_EQ(t.err, c.err) << c.input;
    }
}

}  // namespace

#include "frontend/dialogue.h"

#include <cstring>
#include <string>

#include "domain/job.h"
#include "formats/number_reader.h"
#include "frontend/console.h"
#include "text/quoted_text.h"

namespace {

// Text left over from a number typed with a decimal comma ("0,1" is read as
// 0, and ",1" is left for the next prompt).
bool looks_like_a_decimal_comma(const std::string& text) {
    return text.size() >= 2 && text[0] == ',' && text[1] >= '0' && text[1] <= '9';
}

// Writes the prompt (after a line end when `leading_line_end`), then reads
// a number; text that is no number is reported, the rest of its line
// dropped, and the same prompt written again.
std::optional<double> ask(std::istream& in, std::ostream& out, const ErrorSink& errors, bool leading_line_end,
                          const char* prompt) {
    for (;;) {
        if (leading_line_end) out << '\n';
        out << prompt << '\n' << std::flush;
        const ReadResult read = read_number(in);
        switch (read.outcome) {
            case ReadOutcome::number:
                return read.value;
            case ReadOutcome::end_of_input:
                if (const int error = read_error(in); error != 0) {
                    errors.say("cannot read standard input: ", std::strerror(error));
                } else {
                    errors.say("the input ended before all five numbers were read");
                }
                return std::nullopt;
            case ReadOutcome::not_a_number:
                errors.say(quoted(read.text), " is not a number",
                           looks_like_a_decimal_comma(read.text)
                               ? "; the decimal point is a full stop, as in 0.1"
                               : "");
                break;
            case ReadOutcome::too_large:
                errors.say(quoted(read.text), " is too large for a double");
                break;
        }
        drop_rest_of_line(in);
    }
}

}  // namespace

std::optional<Parameters> run_dialogue(std::istream& in, std::ostream& out, const ErrorSink& errors) {
    Job job;
    for (;;) {
        const auto step = ask(in, out, errors, false, "Input the step, it must be less than 1");
        if (!step) return std::nullopt;
        job.step = *step;
        const char* const fault = fault_of(JobField::step, job.step, JobRules::flights);
        if (fault == nullptr) break;
        // The prompt says that a step must be less than 1; a 0 is said.
        if (job.step == 0) errors.say(field_words(JobField::step), " ", fault);
    }

    const auto angle = ask(in, out, errors, true,
                           "Input the corner in degrees,the corner is in the range from 0 to 90 degrees");
    if (!angle) return std::nullopt;
    job.launch.angle = *angle;

    const auto weight = ask(in, out, errors, true, "Input the weight");
    if (!weight) return std::nullopt;
    job.launch.weight = *weight;

    do {
        const auto resistance =
            ask(in, out, errors, true, "Input the value of the resistance, it must be less than 1");
        if (!resistance) return std::nullopt;
        job.launch.resistance = *resistance;
    } while (fault_of(JobField::resistance, job.launch.resistance, JobRules::flights) != nullptr);

    const auto speed = ask(in, out, errors, true, "Input the speed");
    if (!speed) return std::nullopt;
    job.launch.speed = *speed;
    return parameters_of(job);
}

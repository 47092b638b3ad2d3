#pragma once

#include <functional>
#include <string>
#include <vector>

// Command lines as GNU tools read them (getopt_long), for the companion
// tools: long options as "--name value" or "--name=value", or by any
// beginning of the name that names one option alone ("--vers"); short ones
// as "-x value" or "-xvalue", several together ("-sx"); "--" ending the
// options, and an argument that reads as a negative number ("-0.5",
// "-.5") taken as an operand. "--help", "-h" and "--version" are every
// tool's own; ids below 0 are theirs.

struct Option {
    int id;                 // the tool's own name for it (an enum), handed back with it
    const char* long_name;  // without the dashes
    char short_name;        // 0 for none
    bool takes_value;
};

struct CommandLine {
    const char* program;    // the installed name, for messages
    const char* help_text;  // starts "Usage: PROGRAM ..."
    std::vector<Option> options;
};

// Reads `argv`: each option found is handed to `on_option` with its `id`
// and its value (empty when it takes none), each operand
// to `on_operand`. --help and --version print and exit (status 0, or 1
// when standard output fails); a misused option is misuse().
void parse_command_line(const CommandLine& cl, int argc, char** argv,
                        const std::function<void(int, const std::string&)>& on_option,
                        const std::function<void(const std::string&)>& on_operand);

// "PROGRAM: MESSAGE" and "Try 'PROGRAM --help' for more information." on
// standard error, then exit status 2.
[[noreturn]] void misuse(const char* program, const std::string& message);

// Writes `text` to standard output and exits: 0, or 1 with a message when
// it cannot be written.
[[noreturn]] void print_and_exit(const char* program, const std::string& text);

// The end of a tool's standard output, as gnulib's close_stdout has it:
// everything flushed, and a failure said as "PROGRAM: write error: REASON"
// (`error_seen` where the tool saw it first, else what the flush says);
// nothing is said where the reader has left (EPIPE, or a pipe or socket
// with no reader, whatever errno says), as GNU tools are quiet then.
// Returns false on any failure, errno set to its reason: the tool's status
// is then 1.
bool standard_output_ok(const char* program, int error_seen = 0);

// "PROGRAM (trajectory) VERSION" and the licence, for --version.
std::string version_text(const char* program);

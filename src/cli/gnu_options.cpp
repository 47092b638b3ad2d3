#include "cli/gnu_options.h"
#include "terminal/error_sink.h"

#include "system/write_all.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

#ifndef TRAJECTORY_VERSION
#error "TRAJECTORY_VERSION must be defined by the build"
#endif

namespace {

bool looks_like_a_negative_number(const std::string& arg) {
    return arg.size() >= 2 && arg[0] == '-' &&
           ((arg[1] >= '0' && arg[1] <= '9') ||
            (arg[1] == '.' && arg.size() >= 3 && arg[2] >= '0' && arg[2] <= '9'));
}

}  // namespace

void misuse(const char* program, const std::string& message) {
    ErrorSink{program}.say(message, "\nTry '", program, " --help' for more information.");
    std::exit(2);
}

void print_and_exit(const char* program, const std::string& text) {
    // Written straight to the descriptor: a failure shows at once, with
    // its reason.
    const int error = write_all(STDOUT_FILENO, text.data(), text.size());
    if (error != 0) {
        ErrorSink{program}.say("write error: ", std::strerror(error));
        std::exit(1);
    }
    std::exit(0);
}

namespace {

// Whether standard output is a pipe or socket whose reader has gone: then
// the failure is the reader's leaving, whatever errno was left meanwhile
// (the figures' text sets it too, after the write that failed).
bool reader_gone() {
    struct stat st {};
    if (::fstat(STDOUT_FILENO, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) return false;
    pollfd out{STDOUT_FILENO, POLLOUT, 0};
    return ::poll(&out, 1, 0) == 1 && (out.revents & (POLLERR | POLLHUP)) != 0;
}

}  // namespace

bool standard_output_ok(const char* program, int error_seen) {
    errno = 0;
    const bool flushed =
        static_cast<bool>(std::cout.flush()) && std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
    if (flushed) return true;
    int error = error_seen != 0 ? error_seen : errno != 0 ? errno : EIO;
    if (error != EPIPE && reader_gone()) error = EPIPE;
    errno = error;  // for a caller that goes on by the reason
    if (error != EPIPE) ErrorSink{program}.say("write error: ", std::strerror(error));
    return false;
}

std::string version_text(const char* program) {
    return std::string(program) + " (trajectory) " TRAJECTORY_VERSION
                                  "\nCopyright (c) 2026 the trajectory authors\n"
                                  "License MIT: <https://opensource.org/licenses/MIT>.\n";
}

namespace {

// The ids of the options every tool has.
constexpr int help_id = -1;
constexpr int version_id = -2;

}  // namespace

namespace {

using OnOption = std::function<void(int, const std::string&)>;

// The option a long `name` names, as getopt_long has it: the name itself,
// else the one option it is the beginning of; --help and --version are
// every tool's. `arg` is the whole word, for the message of a misuse.
Option long_option_named(const CommandLine& cl, const std::string& name, const std::string& arg) {
    std::vector<Option> all = cl.options;
    all.push_back({help_id, "help", 'h', false});
    all.push_back({version_id, "version", 0, false});
    const Option* chosen = nullptr;
    std::string candidates;
    int matches = 0;
    for (const Option& o : all) {
        if (name == o.long_name) return o;
        if (!name.empty() && std::string(o.long_name).rfind(name, 0) == 0) {
            chosen = &o;
            ++matches;
            candidates += std::string(" '--") + o.long_name + "'";
        }
    }
    if (matches == 0) misuse(cl.program, "unrecognized option '" + arg + "'");
    if (matches > 1) misuse(cl.program, "option '--" + name + "' is ambiguous; possibilities:" + candidates);
    return *chosen;
}

// The long option argv[k] ("--name" or "--name=value"), its value from
// the word or the next one (k then moves on to it).
void take_long_option(const CommandLine& cl, int argc, char** argv, int& k, const OnOption& on_option) {
    const std::string arg = argv[k];
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    const Option chosen = long_option_named(cl, name, arg);
    const std::string full = std::string("--") + chosen.long_name;
    if (!chosen.takes_value) {
        if (equals != std::string::npos)
            misuse(cl.program, "option '" + full + "' doesn't allow an argument");
        if (chosen.id == help_id) print_and_exit(cl.program, cl.help_text);
        if (chosen.id == version_id) print_and_exit(cl.program, version_text(cl.program));
        on_option(chosen.id, "");
    } else if (equals != std::string::npos) {
        on_option(chosen.id, arg.substr(equals + 1));
    } else if (k + 1 < argc) {
        on_option(chosen.id, argv[++k]);
    } else {
        misuse(cl.program, "option '" + full + "' requires an argument");
    }
}

// The short options of argv[k], which may stand together ("-ab") and take
// their value from the rest of the word or the next one (k then moves on
// to it).
void take_short_options(const CommandLine& cl, int argc, char** argv, int& k, const OnOption& on_option) {
    const std::string arg = argv[k];
    for (std::size_t at = 1; at < arg.size(); ++at) {
        if (arg[at] == 'h') print_and_exit(cl.program, cl.help_text);  // -h, also in a bundle
        std::size_t found = cl.options.size();
        for (std::size_t i = 0; i < cl.options.size(); ++i) {
            if (cl.options[i].short_name != 0 && arg[at] == cl.options[i].short_name) found = i;
        }
        if (found == cl.options.size())
            misuse(cl.program, std::string("invalid option -- '") + arg[at] + "'");
        const Option& chosen = cl.options[found];
        if (!chosen.takes_value) {
            on_option(chosen.id, "");
            continue;
        }
        if (at + 1 < arg.size()) {
            on_option(chosen.id, arg.substr(at + 1));
        } else if (k + 1 < argc) {
            on_option(chosen.id, argv[++k]);
        } else {
            misuse(cl.program, std::string("option requires an argument -- '") + arg[at] + "'");
        }
        return;
    }
}

}  // namespace

void parse_command_line(const CommandLine& cl, int argc, char** argv, const OnOption& on_option,
                        const std::function<void(const std::string&)>& on_operand) {
    bool options_ended = false;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        if (options_ended || arg == "-" || arg.empty() || arg[0] != '-' ||
            looks_like_a_negative_number(arg)) {
            on_operand(arg);
        } else if (arg == "--") {
            options_ended = true;
        } else if (arg.rfind("--", 0) == 0) {
            take_long_option(cl, argc, argv, k, on_option);
        } else {
            take_short_options(cl, argc, argv, k, on_option);
        }
    }
}

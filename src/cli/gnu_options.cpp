#include "cli/gnu_options.h"

#include "common/write_all.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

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
    std::cerr << program << ": " << message << "\nTry '" << program << " --help' for more information.\n"
              << std::flush;
    std::exit(2);
}

void print_and_exit(const char* program, const std::string& text) {
    // Written straight to the descriptor: a failure shows at once, with
    // its reason.
    const int error = write_all(STDOUT_FILENO, text.data(), text.size());
    if (error != 0) {
        std::cerr << program << ": write error: " << std::strerror(error) << '\n';
        std::exit(1);
    }
    std::exit(0);
}

bool standard_output_ok(const char* program, int error_seen) {
    errno = 0;
    const bool flushed =
        static_cast<bool>(std::cout.flush()) && std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
    if (flushed) return true;
    const int error = error_seen != 0 ? error_seen : errno != 0 ? errno : EIO;
    if (error != EPIPE) std::cerr << program << ": write error: " << std::strerror(error) << '\n';
    return false;
}

std::string version_text(const char* program) {
    return std::string(program) + " (trajectory) " TRAJECTORY_VERSION
                                  "\nCopyright (c) 2026 the trajectory authors\n"
                                  "License MIT: <https://opensource.org/licenses/MIT>.\n";
}

void parse_command_line(const CommandLine& cl, int argc, char** argv,
                        const std::function<void(int, const std::string&)>& on_option,
                        const std::function<void(const std::string&)>& on_operand) {
    bool options_ended = false;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        if (options_ended || arg == "-" || arg.empty() || arg[0] != '-' ||
            looks_like_a_negative_number(arg)) {
            on_operand(arg);
            continue;
        }
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") print_and_exit(cl.program, cl.help_text);
        if (arg == "--version") print_and_exit(cl.program, version_text(cl.program));
        if (arg.rfind("--", 0) == 0) {
            const std::size_t equals = arg.find('=');
            const std::string name =
                arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            if (name == "help" || name == "version")
                misuse(cl.program, "option '--" + name + "' doesn't allow an argument");
            std::size_t found = cl.options.size();
            for (std::size_t i = 0; i < cl.options.size(); ++i) {
                if (name == cl.options[i].long_name) found = i;
            }
            if (found == cl.options.size()) misuse(cl.program, "unrecognized option '" + arg + "'");
            const Option& chosen = cl.options[found];
            if (!chosen.takes_value) {
                if (equals != std::string::npos)
                    misuse(cl.program, "option '--" + name + "' doesn't allow an argument");
                on_option(chosen.id, "");
            } else if (equals != std::string::npos) {
                on_option(chosen.id, arg.substr(equals + 1));
            } else if (k + 1 < argc) {
                on_option(chosen.id, argv[++k]);
            } else {
                misuse(cl.program, "option '--" + name + "' requires an argument");
            }
            continue;
        }
        // Short options, which may stand together ("-ab") and take their
        // value from the rest of the word or the next one.
        for (std::size_t at = 1; at < arg.size(); ++at) {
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
            break;
        }
    }
}

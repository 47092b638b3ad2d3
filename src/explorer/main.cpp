// trajectory-explorer: the four flights and the study of the integrators
// in a web browser, served on this machine.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <signal.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "cli/gnu_options.h"
#include "explorer/job.h"
#include "explorer/routes.h"
#include "explorer/server.h"
#include "output/program_start.h"
#include "system/threads.h"
#include "terminal/error_sink.h"
#include "text/quoted_text.h"

namespace {

const char* const program = "trajectory-explorer";
// Its messages, each line after its name.
const ErrorSink errors{program};

// Ends with the heading of the API's list; parse puts the text of routes_help() right after it, so
// new text for the options belongs above that heading.
const char* const help_start =
    "Usage: trajectory-explorer [--port N] [--bind ADDRESS] [--allow-host NAME]...\n"
    "                           [--max-cpu SECONDS] [--max-downloads N]\n"
    "Serves a page that shows the four flights of the program trajectory and the\n"
    "study of its integrators, for a browser: change a number and watch the\n"
    "charts and figures follow. It prints the page's address and serves until\n"
    "Ctrl-C (or SIGTERM); it writes no file.\n"
    "\n"
    "  --port N        the port (default 8765; 0 takes a free one)\n"
    "  --bind ADDRESS  the address to listen on (default 127.0.0.1, this machine\n"
    "                  alone; any other makes the page reachable from others)\n"
    "  --allow-host NAME  a name the page may be opened by besides an address and\n"
    "                  localhost (repeatable); requests by any other name are\n"
    "                  refused (421), so that a foreign page cannot read them\n"
    "  --max-cpu SECONDS  the CPU time one answer may take, over all its threads\n"
    "                  (default 2); a job that would take more is stopped there\n"
    "                  and refused (422), a download cut\n"
    "  --max-downloads N  the downloads under way at once (default 256); one more\n"
    "                  is answered 503, to be asked again in a moment\n"
    "  --help, -h      this text\n"
    "  --version       the version\n"
    "\n"
    "The API the page uses (answers in JSON; errors are 4xx with {\"error\": ...},\n"
    "and \"field\" naming the number refused):\n";

bool is_loopback(const std::string& address) {
    in_addr v4{};
    if (::inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, address.c_str(), &v6) == 1) {
        // ::ffff:127.0.0.1 is IPv4's loopback too.
        return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
    }
    return address == "localhost";
}

bool is_any_address(const std::string& address) { return address == "0.0.0.0" || address == "::"; }

// An address as it goes into a URL.
std::string url_host(const std::string& address) {
    // A colon marks an IPv6 literal, which needs brackets to keep its own colons apart from the
    // one before the port: "::1" becomes "[::1]".
    return address.find(':') != std::string::npos ? "[" + address + "]" : address;
}

// The machine's own addresses beyond loopback, of the family a wildcard
// bind listens on (:: takes IPv4's too), as a student elsewhere opens them.
std::vector<std::string> addresses_of_this_machine(bool with_ipv6) {
    std::vector<std::string> found;
    ifaddrs* all = nullptr;
    // Without the list the result is empty, and main then prints just the address for this
    // machine.
    if (::getifaddrs(&all) != 0) return found;
    for (const ifaddrs* i = all; i != nullptr; i = i->ifa_next) {
        // An interface may be listed with no address at all, so the null test must come before the
        // family is read below.
        if (i->ifa_addr == nullptr || (i->ifa_flags & IFF_LOOPBACK) != 0 || (i->ifa_flags & IFF_UP) == 0)
            continue;
        // Stays empty for an entry of another family, or an IPv6 one when `with_ipv6` is false;
        // the test for an empty text below then drops it.
        char text[INET6_ADDRSTRLEN] = {};
        if (i->ifa_addr->sa_family == AF_INET) {
            (void)::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr, text,
                              sizeof text);
        } else if (with_ipv6 && i->ifa_addr->sa_family == AF_INET6) {
            const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(i->ifa_addr)->sin6_addr;
            if (IN6_IS_ADDR_LINKLOCAL(&a)) continue;  // needs a zone to be opened
            (void)::inet_ntop(AF_INET6, &a, text, sizeof text);
        }
        if (text[0] != '\0') found.emplace_back(text);
    }
    ::freeifaddrs(all);
    return found;
}

// The assignments follow each misuse() call with no branch around them, so this function counts on
// misuse() not returning.
ServerOptions parse(int argc, char** argv) {
    ServerOptions o;
    enum { port_option, bind_option, allow_host_option, max_cpu_option, max_downloads_option };
    // The options, then every route of the API.
    static const std::string help_text = help_start + routes_help();
    // `cl` is given a bare pointer to the help text, which the static string above keeps alive.
    const CommandLine cl{program,
                         help_text.c_str(),
                         {{port_option, "port", 0, true},
                          {bind_option, "bind", 0, true},
                          {allow_host_option, "allow-host", 0, true},
                          {max_cpu_option, "max-cpu", 0, true},
                          {max_downloads_option, "max-downloads", 0, true}}};
    // The callback stores each value as it arrives, so of a repeated option the last one holds,
    // except for --allow-host, which adds to a list.
    parse_command_line(
        cl, argc, argv,
        [&o](int option, const std::string& value) {
            if (option == port_option) {
                double port = 0;
                std::string error;
                if (!number_from_text(value, port, error) || port != static_cast<int>(port) || port < 0 ||
                    port > 65535)
                    misuse(program, "the port " + quoted(value) + " is no number from 0 to 65535");
                o.port = static_cast<int>(port);
            }
            if (option == bind_option) {
                if (value.empty()) misuse(program, "the address is empty");
                o.bind = value;
            }
            if (option == max_cpu_option) {
                double seconds = 0;
                std::string error;
                // Written as !(seconds > 0) so that a NaN, for which every comparison is false, is
                // refused together with zero and negative values; isfinite then keeps out
                // infinity.
                if (!number_from_text(value, seconds, error) || !(seconds > 0) || !std::isfinite(seconds))
                    misuse(program, "--max-cpu takes seconds above 0, not " + quoted(value));
                o.max_cpu_seconds = seconds;
            }
            if (option == max_downloads_option) {
                double count = 0;
                std::string error;
                // A count with a fraction differs from its floor (2.5 against 2) and is refused.
                // The bounds are checked before the conversion to std::size_t below, so that
                // conversion is exact.
                if (!number_from_text(value, count, error) || count != std::floor(count) || count < 1 ||
                    count > 1e6)
                    misuse(program,
                           "--max-downloads takes a whole number from 1 to 1000000, not " + quoted(value));
                o.most_downloads = static_cast<std::size_t>(count);
            }
            if (option == allow_host_option) {
                // The name must stand alone: a colon, slash, blank or bracket means that a port, a
                // scheme or an address literal came with it, as in "name:8080".
                if (value.empty() || value.find_first_of(":/ \t[]") != std::string::npos)
                    misuse(program, "--allow-host takes a host name, not " + quoted(value));
                o.allowed_hosts.push_back(value);
            }
        },
        [](const std::string& operand) { misuse(program, "extra operand " + quoted(operand)); });
    return o;
}

}  // namespace

// The order matters here: the signals are blocked before the server is made, the port is bound
// before its address is printed, and the waiting thread starts after the last early return.
int main(int argc, char** argv) {
    if (!start_program(program)) return 1;
    const ServerOptions options = parse(argc, argv);
    // Ctrl-C and SIGTERM are waited for by one thread, which stops the
    // server; every other thread holds them.
    sigset_t stopping;
    sigemptyset(&stopping);
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stopping, s);
    // New threads inherit this mask, so it must be set before the first of them can start; a
    // thread without it could take the signal's default action and end the process at once. A
    // signal that comes before sigwait is reached stays pending and is taken there.
    pthread_sigmask(SIG_BLOCK, &stopping, nullptr);

    ExplorerServer server(options);
    std::string error;
    // The addresses printed below use this port and not options.port, which may be 0 for "a free
    // one".
    const int port = server.bind(error);
    if (port < 0) {
        errors.say("cannot listen on ", quoted(options.bind), " port ", options.port, ": ", error);
        return 1;
    }
    if (!is_loopback(options.bind)) {
        errors.say("listening on ", quoted(options.bind), ": the page is reachable from other machines");
    }
    if (is_any_address(options.bind)) {
        // 0.0.0.0 is no address a browser opens: this machine's are.
        std::cout << "Open http://" << (options.bind == "::" ? "[::1]" : "127.0.0.1") << ':' << port
                  << "/ in a browser\n";
        for (const std::string& address : addresses_of_this_machine(options.bind == "::"))
            std::cout << "  or, from another machine, http://" << url_host(address) << ':' << port << "/\n";
    } else {
        std::cout << "Open http://" << url_host(options.bind) << ':' << port << "/ in a browser\n";
    }
    // Nobody could find the page if its address was not written, so this ends the program before
    // it serves. No thread of main's own is running yet, so returning needs no join.
    if (!standard_output_ok(program)) return 1;

    // Holds references to two locals of main, which stay valid because main joins this thread
    // before it returns. sigwait takes one signal and removes it, so the default action does not
    // follow.
    std::thread waiter = start_thread([&server, &stopping] {
        int got = 0;
        sigwait(&stopping, &got);
        server.stop();
    });
    server.serve();
    // serve() may return while stop() is still running in the other thread; the join lets that
    // finish before `server` is destroyed.
    waiter.join();
    return 0;
}

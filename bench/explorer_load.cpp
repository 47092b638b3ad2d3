// trajectory-explorer under load, on this machine's loopback only: 64
// clients at once asking the typical job 50 times each, 4 clients
// downloading the step-1e-6 job's files, and clients that connect and
// send nothing, send half a request, or leave mid-download. Every good
// answer is checked; then the server must still answer, its memory
// bounded. Prints requests a second, the latency quantiles and the
// server's peak memory.
//
//   explorer_load EXPLORER TRAJECTORY
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

// Finds the VmHWM line of the process's /proc status, the highest resident size so far in KB. atol
// skips the blanks after the 6-character label and stops at the unit. The mark does not fall when
// memory is released, so a later call covers the earlier phases too. Gives -1 when the file or the
// line is not there, as once the process has been reaped.
long peak_memory_kb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

// Reads VmRSS, the resident size at this moment, which can fall again; so a reading before and one
// after the load can be compared. Gives -1 as above.
long memory_kb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

// The q-quantile of latencies already sorted.
double quantile(const std::vector<double>& sorted, double q) {
    // The index is q times the size, cut to a whole number: 3200 latencies give 1600 for the
    // median and 3168 for 0.99. The min keeps q = 1 on the last element. The vector must not be
    // empty, since size() - 1 would wrap.
    return sorted[std::min(sorted.size() - 1,
                           static_cast<std::size_t>(q * static_cast<double>(sorted.size())))];
}

// A blocking connection to the loopback address. The caller owns the descriptor returned and
// closes it; -1 means the connection failed and its socket is already closed.
int connect_to(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<uint16_t>(port));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
        close(s);
        return -1;
    }
    return s;
}

// Binary and whole, so that a download can be compared byte for byte. A file that cannot be opened
// reads as empty text.
std::string read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// Runs the phases one after another against one server process: the mixed load, the class, then
// the heavy requests. The exit status is 2 for wrong usage and 1 when the set-up fails, an answer
// of the first phase is wrong or the request after it is not answered 200. Failures in the two
// later phases do not change it.
int main(int argc, char** argv) {
    if (argc != 3) {
        (void)std::fprintf(stderr, "usage: explorer_load EXPLORER TRAJECTORY\n");
        return 2;
    }
    // Room for the held connections, here and in the server.
    rlimit descriptors{};
    (void)getrlimit(RLIMIT_NOFILE, &descriptors);
    // The soft limit goes up to the hard one before the fork, so the server inherits it through
    // execl. Each side needs a descriptor for each of the 2000 held connections.
    descriptors.rlim_cur = descriptors.rlim_max;
    (void)setrlimit(RLIMIT_NOFILE, &descriptors);
    // The program's files of the long job, to hold the downloads against.
    char dir[] = "/tmp/explorer-load-XXXXXX";
    if (mkdtemp(dir) == nullptr) return 1;
    const std::string job_dir = dir;
    // The job runs inside the temporary directory, where the comparison later looks for its files.
    // After the cd a relative path with a slash in it would be looked up from there, so TRAJECTORY
    // should be absolute. The five numbers are in the order step, angle, weight, resistance,
    // speed, and must match the queries of the downloads.
    const std::string run = "cd '" + job_dir + "' && echo 1e-6 45 1 0.1 10 | '" + argv[2] + "' > /dev/null";
    if (std::system(run.c_str()) != 0) return 1;
    // Used twice: as the names under /files/ and as the names in the job's directory. Download
    // thread k takes entry k.
    const char* const files[] = {"For method without resistance.txt", "For method with resistance.txt",
                                 "For method Verle 1.txt", "For method Verle 2.txt"};

    int out[2];
    if (pipe(out) != 0) return 1;
    const pid_t server = fork();
    // The child's standard output becomes the pipe, through which the parent learns the port.
    if (server == 0) {
        dup2(out[1], 1);
        close(out[0]);
        // Port 0 has the system choose a free port, so a port already in use cannot stop the run.
        execl(argv[1], argv[1], "--port", "0", static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit leaves without running the parent's exit handlers
        // or flushing its copied stdio buffers.
        _exit(127);
    }
    // The parent must give up its writing end: otherwise a server that died silently would leave
    // fgets waiting for ever instead of meeting end of file.
    close(out[1]);
    FILE* from = fdopen(out[0], "r");
    char line[200] = {};
    int port = 0;
    // Also the wait for the server: fgets blocks until a whole line has come, so no request is
    // sent before the address is announced.
    if (fgets(line, sizeof line, from) == nullptr ||
        std::sscanf(line, "Open http://127.0.0.1:%d/", &port) != 1) {
        (void)std::fprintf(stderr, "the explorer did not say its address\n");
        return 1;
    }
    const std::string typical = "/api/flights?step=0.01&angle=45&weight=1&resistance=0.1&speed=10";
    httplib::Client first("127.0.0.1", port);
    // This body is what the 64 clients' answers must equal. The memory before the load is read
    // after it, so what the first answer makes the server allocate is not counted as growth.
    const auto reference = first.Get(typical);
    if (!reference || reference->status != 200) return 1;
    const long memory_before = memory_kb(server);

    std::atomic<long> wrong{0};
    std::mutex latencies_lock;
    std::vector<double> latencies;
    std::vector<std::thread> threads;
    threads.reserve(8 + 4 + 64);
    // Clients that connect and send nothing, or half a request.
    std::vector<int> idle;
    // Even k stay silent. Odd k send two header lines without the blank line that ends a request
    // head, so the request stays incomplete. The sockets stay open until the other clients are
    // done.
    for (int k = 0; k < 16; ++k) {
        const int s = connect_to(port);
        if (s >= 0 && k % 2 == 1) {
            const char half[] = "GET /api/flights?step=0.01 HTTP/1.1\r\nHost: x\r\n";
            (void)send(s, half, sizeof half - 1, 0);
        }
        idle.push_back(s);
    }
    // Clients that leave mid-download.
    for (int k = 0; k < 8; ++k) {
        // Takes at most 4096 bytes of a long file and closes, so the server is left sending to a
        // client that has gone.
        threads.emplace_back([port] {
            const int s = connect_to(port);
            const std::string ask =
                "GET /files/For%20method%20Verle%201.txt?step=1e-6&angle=45&weight=1&resistance=0.1&speed=10 "
                "HTTP/1.1\r\nHost: x\r\n\r\n";
            (void)send(s, ask.data(), ask.size(), 0);
            char buffer[4096];
            (void)recv(s, buffer, sizeof buffer, 0);
            close(s);
        });
    }
    // The clock stops only when all threads are joined, the downloads included. If those outlast
    // the 64 clients, the requests a second come out lower.
    const auto start = clock_type::now();
    // Four downloads of the long job's files, held against the program's.
    for (int k = 0; k < 4; ++k) {
        // k is copied because the loop changes it while the thread runs. What is taken by
        // reference outlives the thread, which is joined below.
        threads.emplace_back([&, k] {
            httplib::Client c("127.0.0.1", port);
            c.set_read_timeout(120, 0);
            std::string name = files[k];
            std::string path = "/files/";
            // Spaces are the only characters in these names that a URL needs escaped: "Verle
            // 1.txt" becomes "Verle%201.txt".
            for (const char ch : name) path += ch == ' ' ? std::string("%20") : std::string(1, ch);
            path += "?step=1e-6&angle=45&weight=1&resistance=0.1&speed=10";
            const auto got = c.Get(path);
            std::string path_of_file = job_dir;
            path_of_file += '/';
            path_of_file += name;
            if (!got || got->status != 200 || got->body != read_whole(path_of_file)) ++wrong;
        });
    }
    // 64 clients, 50 requests each.
    for (int k = 0; k < 64; ++k) {
        threads.emplace_back([&] {
            httplib::Client c("127.0.0.1", port);
            c.set_read_timeout(60, 0);
            // Each thread gathers its own times and adds them once at the end, so waiting for the
            // lock is not part of a latency.
            std::vector<double> mine;
            for (int r = 0; r < 50; ++r) {
                const auto t0 = clock_type::now();
                const auto got = c.Get(typical);
                // Taken before the answer is checked, so a failed or timed-out request counts with
                // its full wait.
                mine.push_back(std::chrono::duration<double, std::milli>(clock_type::now() - t0).count());
                if (!got || got->status != 200 || got->body != reference->body) ++wrong;
            }
            const std::lock_guard<std::mutex> hold(latencies_lock);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
        });
    }
    for (std::thread& t : threads) t.join();
    const double seconds = std::chrono::duration<double>(clock_type::now() - start).count();
    for (const int s : idle) {
        if (s >= 0) close(s);
    }
    httplib::Client after("127.0.0.1", port);
    const auto still = after.Get(typical);
    std::sort(latencies.begin(), latencies.end());
    // Read here so that the figure printed leaves out the phases that follow.
    const long peak = peak_memory_kb(server);
    const long memory_after = memory_kb(server);
    std::printf(
        "%zu requests of the typical job from 64 clients, beside 4 downloads of %s and 24 idle, half or\n"
        "broken clients: %.1f s, %.0f requests a second; latency median %.2f ms, 99th percentile %.2f ms,\n"
        "largest %.2f ms; wrong answers %ld; still serving after: %s; server memory %ld KB before,\n"
        "%ld KB after, peak %ld KB\n",
        latencies.size(), "the step-1e-6 files", seconds, static_cast<double>(latencies.size()) / seconds,
        quantile(latencies, 0.5), quantile(latencies, 0.99), latencies.back(), wrong.load(),
        still && still->status == 200 ? "yes" : "NO", memory_before, memory_after, peak);

    // A class: 300 students, each asking the typical job every 2 s on a
    // kept-alive connection, while 2000 connections are held idle and 70
    // slowloris clients send their heads a byte a second.
    std::vector<int> held;
    held.reserve(2000);
    for (int k = 0; k < 2000; ++k) held.push_back(connect_to(port));
    std::atomic<bool> class_over{false};
    std::thread slowloris([&] {
        // -1 marks a client without a connection. The first pass connects them; each later pass
        // sends one more byte of a head that never ends.
        std::vector<int> slow(70, -1);
        while (!class_over) {
            for (int& s : slow) {
                if (s < 0) {
                    s = connect_to(port);
                    const char start[] = "GET / HTTP/1.1\r\nHost: x\r\n";
                    // MSG_NOSIGNAL turns writing to a dropped connection into an error return; a
                    // SIGPIPE would end this whole process.
                    if (s >= 0) (void)send(s, start, sizeof start - 1, MSG_NOSIGNAL);
                } else if (send(s, "X", 1, MSG_NOSIGNAL) != 1) {
                    close(s);
                    s = -1;  // dropped: back again
                }
            }
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        for (const int s : slow) {
            if (s >= 0) close(s);
        }
    });
    std::vector<double> students;
    std::atomic<long> unanswered{0};
    std::vector<std::thread> class_threads;
    class_threads.reserve(300);
    for (int k = 0; k < 300; ++k) {
        class_threads.emplace_back([&, k] {
            // Student 0 starts at once, student 150 after 1000 ms and student 299 after 1993 ms,
            // about 150 requests a second in all.
            std::this_thread::sleep_for(std::chrono::milliseconds(k * 2000 / 300));  // spread over 2 s
            httplib::Client c("127.0.0.1", port);
            c.set_read_timeout(10, 0);
            std::vector<double> mine;
            for (int r = 0; r < 5; ++r) {
                const auto t0 = clock_type::now();
                const auto got = c.Get(typical);
                mine.push_back(std::chrono::duration<double, std::milli>(clock_type::now() - t0).count());
                if (!got || got->status != 200) ++unanswered;
                // Counted from the start of the request, so the period stays 2 s whatever the
                // latency. After a slower answer the next request goes out at once.
                std::this_thread::sleep_until(t0 + std::chrono::seconds(2));
            }
            const std::lock_guard<std::mutex> hold(latencies_lock);
            students.insert(students.end(), mine.begin(), mine.end());
        });
    }
    for (std::thread& t : class_threads) t.join();
    // Set only after the students are done, so the slow clients press on throughout. The flag is
    // looked at once a pass, so the join can take about a second.
    class_over = true;
    slowloris.join();
    for (const int s : held) {
        if (s >= 0) close(s);
    }
    std::sort(students.begin(), students.end());
    std::printf(
        "a class: %zu answers to 300 students (one every 2 s each) beside 2000 idle and 70 slowloris\n"
        "connections: unanswered %ld; latency median %.2f ms, 99th percentile %.2f ms, largest %.2f ms\n",
        students.size(), unanswered.load(), quantile(students, 0.5), quantile(students, 0.99),
        students.back());

    // 64 heavy requests at once (each of about 4,000,000 points, a job of
    // its own) while one client asks the typical job every 20 ms.
    std::vector<std::thread> heavy;
    heavy.reserve(64);
    std::atomic<long> heavy_refused{0};
    for (int k = 0; k < 64; ++k) {
        heavy.emplace_back([&, k] {
            httplib::Client c("127.0.0.1", port);
            c.set_read_timeout(120, 0);
            const auto got = c.Get("/api/flights?step=" + std::to_string(1.4e-6 + k * 1e-9) +
                                   "&angle=45&weight=1&resistance=0.1&speed=10");
            if (!got || got->status != 200) ++heavy_refused;
        });
    }
    std::vector<double> normal;
    httplib::Client light("127.0.0.1", port);
    for (int r = 0; r < 100; ++r) {
        const auto t0 = clock_type::now();
        const auto got = light.Get(typical);
        normal.push_back(std::chrono::duration<double, std::milli>(clock_type::now() - t0).count());
        if (!got || got->status != 200) ++unanswered;
        std::this_thread::sleep_until(t0 + std::chrono::milliseconds(20));
    }
    // Joined before the peak is read below, so that it covers the heavy requests to their end.
    for (std::thread& t : heavy) t.join();
    std::sort(normal.begin(), normal.end());
    std::printf(
        "64 heavy requests at once (%ld not answered 200): a normal request's latency median %.2f ms,\n"
        "99th percentile %.2f ms, largest %.2f ms; server peak memory %ld KB\n",
        heavy_refused.load(), quantile(normal, 0.5), quantile(normal, 0.99), normal.back(),
        peak_memory_kb(server));
    // The peak is read before this, since the /proc entry goes once waitpid has reaped the server.
    kill(server, SIGTERM);
    int status = 0;
    waitpid(server, &status, 0);
    std::error_code ignored;
    std::filesystem::remove_all(job_dir, ignored);
    return wrong.load() == 0 && still && still->status == 200 ? 0 : 1;
}

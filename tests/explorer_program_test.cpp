// trajectory-explorer end to end: the built server on a free port, asked
// over HTTP as a browser or a script would, its answers held against the
// program's files and the tools' reports.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "domain/methods.h"
#include "raw_http.h"
#include "report_row.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test_support::read_file;

// The server, started for one test and stopped after it.
class Explorer : public testing::Test {
protected:
    void SetUp() override {
        test_support::ChildSetup setup;
        setup.argv = {EXPLORER_BINARY, "--port", "0"};
        for (const char* extra : extra_arguments()) setup.argv.emplace_back(extra);
        setup.pipe_stdout = true;
        const test_support::Child server = test_support::start_child(setup);
        pid = server.pid;
        ASSERT_GT(pid, 0);
        FILE* from = fdopen(server.out, "r");
        char line[200] = {};
        ASSERT_NE(fgets(line, sizeof line, from), nullptr);
        (void)fclose(from);
        first_line = line;
        ASSERT_EQ(std::sscanf(line, "Open http://127.0.0.1:%d/ in a browser", &port), 1) << line;
    }
    void TearDown() override {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        const int status = test_support::wait_for_child(pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }

    // What a test's server is started with besides its port.
    virtual std::vector<const char*> extra_arguments() const { return {}; }

public:
    // A request as it is sent, on a connection of its own; the status of
    // the answer, or 0 when there is none, and its body.
    std::pair<int, std::string> raw_request(const std::string& request) const {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(static_cast<uint16_t>(port));
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        timeval wait{10, 0};
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        std::string answer;
        if (connect(s, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
            send(s, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            for (ssize_t n = 0; (n = recv(s, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, n);
        }
        close(s);
        int status = 0;
        if (std::sscanf(answer.c_str(), "HTTP/1.%*d %d", &status) != 1) status = 0;
        const std::size_t body = answer.find("\r\n\r\n");
        return {status, body == std::string::npos ? "" : answer.substr(body + 4)};
    }

protected:
    // The status and body of a GET of `target`; 0 where there is no answer.
    std::pair<int, std::string> get(const std::string& target) const {
        const auto got = client().Get(target);
        return got ? std::pair{got->status, got->body} : std::pair{0, std::string()};
    }

    httplib::Client client() const {
        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(60, 0);
        return c;
    }

    // The program's files for `job`, in a fresh directory.
    fs::path program_files(const std::string& job) {
        fs::path dir = temporary / ("job" + std::to_string(++job_count));
        fs::create_directory(dir);
        EXPECT_EQ(test_support::run_in(dir, "'" TRAJECTORY_BINARY "' > /dev/null", job + "\n").status, 0);
        return dir;
    }

    pid_t pid = -1;
    int port = 0;
    std::string first_line;
    test_support::ScopedTempDir temporary;
    int job_count = 0;
};

std::string query_of(const std::string& job) {
    std::istringstream in(job);
    std::string step, angle, weight, resistance, speed;
    in >> step >> angle >> weight >> resistance >> speed;
    return "step=" + step + "&angle=" + angle + "&weight=" + weight + "&resistance=" + resistance +
           "&speed=" + speed;
}

std::string encoded(const std::string& name) {
    std::string out;
    for (const char c : name) out += c == ' ' ? std::string("%20") : std::string(1, c);
    return out;
}

const char* const typical = "0.01 45 1 0.1 10";
// Jobs of the reference comparison, and a few awkward ones.
const char* const reference_jobs[] = {
    "0.1 45 1 0.1 10",
    "0.1 90 1 0.1 10",
    "0.05 30 0.5 0.1 7.5",
    "0.03 33.3 3.7 0.9 13",
    "0.02 75 2 0.01 5",
    "0.07 89 1 0.01 10",
    "0.01 60 0.3 0.5 20",
    "0.003 15 2.5 0.7 33",
    "0.1 80 1 0.2 10",
    "0.05 45 1 -0.05 10",
    "0.01 90 0.5 0.5 14.7",
    "0.002524 21.1279 84.33 -0.001154 4.869",
    "0.00799 48.86 3.409 0.1841 17.79",
    "0.5 0 1 0.1 2",
    "0.1 -30 1 0.1 10",
};

TEST_F(Explorer, PrintsItsAddressAndStopsCleanly) {
    EXPECT_EQ(first_line, "Open http://127.0.0.1:" + std::to_string(port) + "/ in a browser\n");
    const auto page = client().Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Security-Policy").rfind("default-src 'self'", 0), 0U);
    EXPECT_NE(page->body.find("<script type=\"module\" src=\"/main.js\""), std::string::npos);
}

TEST_F(Explorer, DownloadsAreTheProgramsFilesByteForByte) {
    std::vector<std::string> all(std::begin(reference_jobs), std::end(reference_jobs));
    all.emplace_back(typical);
    for (const std::string& job : all) {
        const fs::path dir = program_files(job);
        for (const Method& m : methods) {
            const auto got = client().Get("/files/" + encoded(m.file) + "?" + query_of(job));
            ASSERT_TRUE(got) << job;
            EXPECT_EQ(got->status, 200) << job;
            EXPECT_EQ(got->get_header_value("Content-Disposition"),
                      std::string("attachment; filename=\"") + m.file + "\"");
            EXPECT_TRUE(test_support::same_text(got->body, read_file(dir / m.file))) << job << ": " << m.file;
        }
    }
}

// The server's CPU time so far, user and system, in clock ticks.
long cpu_ticks(pid_t pid) {
    std::istringstream stat(read_file("/proc/" + std::to_string(pid) + "/stat"));
    std::string field;
    long ticks = 0;
    // After "pid (comm)": the 14th and 15th fields are utime and stime.
    for (int k = 1; k <= 15 && stat >> field; ++k) {
        if (k >= 14) ticks += std::stol(field);
    }
    return ticks;
}

// Answers carry a strong ETag of the job and may be cached; a request that
// names it is answered 304 before any work; refusals are cached by nobody,
// and the page is revalidated at every load.
TEST_F(Explorer, AnswersCarryTheirJobsEtagAndA304CostsNoWork) {
    const std::string heavy = "/api/flights?step=1e-6&angle=45&weight=1&resistance=0.1&speed=10";
    const auto first = client().Get(heavy);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->status, 200);
    const std::string etag = first->get_header_value("ETag");
    ASSERT_FALSE(etag.empty());
    EXPECT_EQ(first->get_header_value("Cache-Control"), "public, max-age=86400");
    const long before = cpu_ticks(pid);
    // The same job with its numbers written otherwise, the tag in a list.
    const auto again = client().Get("/api/flights?speed=1e1&step=0.000001&angle=45&weight=1&resistance=0.10",
                                    httplib::Headers{{"If-None-Match", "\"x\", " + etag}});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 304);
    EXPECT_TRUE(again->body.empty());
    EXPECT_EQ(again->get_header_value("ETag"), etag);
    EXPECT_LT(cpu_ticks(pid) - before, 10) << "the answer was computed again";
    const auto other =
        client().Get("/api/flights?" + query_of(typical), httplib::Headers{{"If-None-Match", etag}});
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 200) << "another job, another tag";
    EXPECT_NE(other->get_header_value("ETag"), etag);
    const auto refused = client().Get("/api/flights?step=2&angle=45&weight=1&resistance=0.1&speed=10");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);
    EXPECT_TRUE(refused->get_header_value("ETag").empty());
    EXPECT_EQ(refused->get_header_value("Cache-Control"), "no-store");
    const auto page = client().Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->get_header_value("Cache-Control"), "no-cache");
    const auto page_again =
        client().Get("/", httplib::Headers{{"If-None-Match", page->get_header_value("ETag")}});
    ASSERT_TRUE(page_again);
    EXPECT_EQ(page_again->status, 304);
}

// A target asked again is answered from memory: the same bytes as when it
// was worked out, its 304 the same as one worked out for the job written
// otherwise, and a job written otherwise is not taken for it.
TEST_F(Explorer, AnAnswerFromMemoryIsTheWorkedOutAnswerByteForByte) {
    const std::string target = "/api/study?angle=45&weight=1&resistance=0.1&speed=10&steps=0.1,0.01";
    const std::string otherwise = "/api/study?angle=45.0&weight=1&resistance=0.1&speed=10&steps=0.10,0.01";
    raw_http::Connection c(port);
    const auto ask = [&c](const std::string& request) {
        EXPECT_TRUE(c.send(request));
        const raw_http::Got got = c.answer(std::chrono::seconds(20));
        return got.head + "\r\n\r\n" + got.body;
    };
    const std::string worked_out = ask(raw_http::get(target));
    ASSERT_EQ(worked_out.rfind("HTTP/1.1 200 OK\r\n", 0), 0U) << worked_out.substr(0, 200);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(ask(raw_http::get(target)), worked_out) << "asked again, time " << k;
    const auto tag_of = [](const std::string& whole) {
        raw_http::Got got;
        got.head = whole.substr(0, whole.find("\r\n\r\n") + 2);
        return got.header("ETag");
    };
    const std::string etag = tag_of(worked_out);
    const auto revalidate = [&etag](const std::string& t) {
        return "GET " + t + " HTTP/1.1\r\nHost: 127.0.0.1\r\nIf-None-Match: " + etag + "\r\n\r\n";
    };
    const std::string from_memory = ask(revalidate(target));
    EXPECT_EQ(from_memory.rfind("HTTP/1.1 304 Not Modified\r\n", 0), 0U) << from_memory;
    EXPECT_EQ(from_memory, ask(revalidate(otherwise)));
    EXPECT_NE(
        tag_of(ask(raw_http::get("/api/study?angle=46&weight=1&resistance=0.1&speed=10&steps=0.1,0.01"))),
        etag);
}

// A class asking one job at once costs one computation: the first
// computes, the others wait for its answer or find it kept.
TEST_F(Explorer, IdenticalRequestsAtOnceAreComputedOnce) {
    const std::string job = "/api/flights?step=1e-6&angle=45&weight=1&resistance=0.1&speed=10";
    const long before = cpu_ticks(pid);
    std::vector<std::thread> students;
    std::vector<int> statuses(8, 0);
    std::vector<std::string> bodies(8);
    for (std::size_t k = 0; k < statuses.size(); ++k) {
        students.emplace_back([&, k] {
            const auto got = client().Get(job);
            if (!got) return;
            statuses[k] = got->status;
            bodies[k] = got->body;
        });
    }
    for (std::thread& t : students) t.join();
    const long all = cpu_ticks(pid) - before;
    const long alone_before = cpu_ticks(pid);
    const auto alone = client().Get("/api/flights?step=1.0001e-6&angle=45&weight=1&resistance=0.1&speed=10");
    ASSERT_TRUE(alone);
    const long one = cpu_ticks(pid) - alone_before;
    for (std::size_t k = 0; k < statuses.size(); ++k) {
        EXPECT_EQ(statuses[k], 200) << k;
        EXPECT_EQ(bodies[k], bodies[0]) << k;
    }
    EXPECT_LT(all, one * 2) << "eight identical requests cost " << all << " ticks, one alone " << one;
}

// A range is not served as one: the whole file, 200, never a false 206.
TEST_F(Explorer, ARangeRequestGetsTheWholeFile) {
    const fs::path dir = program_files(typical);
    const auto got = client().Get("/files/" + encoded(methods[2].file) + "?" + query_of(typical),
                                  httplib::Headers{{"Range", "bytes=10-20"}});
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, 200);
    EXPECT_TRUE(got->get_header_value("Content-Range").empty());
    EXPECT_TRUE(test_support::same_text(got->body, read_file(dir / methods[2].file)));
}

// A download is the program's file whole, past the page's point cap too:
// the flight comes down in its last line, as it does in the program's.
TEST_F(Explorer, ADownloadPastThePagesCapIsWhole) {
    long long lines = 0;
    std::string last_line, line;
    const auto got = client().Get(
        "/files/" + encoded(methods[3].file) + "?step=1.25e-7&angle=45&weight=1&resistance=0.1&speed=10",
        [&](const char* data, std::size_t length) {
            for (std::size_t k = 0; k < length; ++k) {
                if (data[k] != '\n') {
                    line += data[k];
                    continue;
                }
                ++lines;
                last_line.swap(line);
                line.clear();
            }
            return true;
        });
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, 200);
    EXPECT_GT(lines, 10'000'000);
    EXPECT_TRUE(line.empty()) << "the file ends with its line end";
    EXPECT_EQ(last_line.substr(last_line.find(' ') + 3, 1), "-")
        << "the last point is below the ground: " << last_line;
}

TEST_F(Explorer, TheFiguresAreTrajectoryComparesForEveryJob) {
    std::vector<std::string> all(std::begin(reference_jobs), std::end(reference_jobs));
    all.emplace_back(typical);
    for (const std::string& job : all) {
        const fs::path dir = program_files(job);
        const std::string report = test_support::run_in(dir, "'" COMPARE_BINARY "' --wide").out;
        const auto got = client().Get("/api/flights?" + query_of(job));
        ASSERT_TRUE(got);
        ASSERT_EQ(got->status, 200) << got->body;
        const json answer = json::parse(got->body);
        std::string rebuilt = report.substr(0, report.find('\n') + 1);  // the header
        for (const json& m : answer["methods"]) {
            const std::string row = report_row(m["label"].get<std::string>(), m["report"]);
            rebuilt += row + "\n";
        }
        EXPECT_EQ(rebuilt, report) << job;
    }
}

TEST_F(Explorer, ThinnedPointsAreLinesOfTheFileWithTheFirstAndLastKept) {
    const std::string job = "0.0001 45 1 0.1 10";  // about 14,000 lines a file
    const fs::path dir = program_files(job);
    const auto got = client().Get("/api/flights?" + query_of(job));
    ASSERT_TRUE(got);
    const json answer = json::parse(got->body);
    for (std::size_t k = 0; k < method_count; ++k) {
        const json& m = answer["methods"][k];
        std::vector<std::string> lines;
        std::istringstream file(read_file(dir / methods[k].file));
        for (std::string line; std::getline(file, line);) lines.push_back(line);
        EXPECT_EQ(m["count"].get<std::size_t>(), lines.size()) << methods[k].file;
        const json& points = m["points"];
        EXPECT_LE(points.size(), 2001U);
        EXPECT_GT(points.size(), 1000U);
        EXPECT_EQ(m["lines"].front(), 1);
        EXPECT_EQ(m["lines"].back(), lines.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            const std::string& line = lines.at(m["lines"][i].get<std::size_t>() - 1);
            double x = 0, y = 0;
            ASSERT_EQ(std::sscanf(line.c_str(), "%lf %lf", &x, &y), 2) << line;
            EXPECT_EQ(points[i][0].get<double>(), x) << methods[k].file << " line " << m["lines"][i];
            EXPECT_EQ(points[i][1].get<double>(), y) << methods[k].file << " line " << m["lines"][i];
        }
    }
}

// The references the flights view sets beside the Verlet flights are the
// study's own: its reference range under each law; a query that is no
// job is refused with its field.
TEST_F(Explorer, TheReferencesAreTheStudysOwn) {
    const auto got = client().Get("/api/reference?" + query_of(typical));
    ASSERT_TRUE(got);
    ASSERT_EQ(got->status, 200) << got->body;
    const json references = json::parse(got->body);
    const auto study = client().Get("/api/study?angle=45&weight=1&resistance=0.1&speed=10&steps=0.01");
    ASSERT_TRUE(study);
    ASSERT_EQ(study->status, 200);
    int compared = 0;
    const json studied = json::parse(study->body);
    for (const auto& row : studied["rows"]) {
        const std::string method = row["method"];
        const char* const law = method == "verlet-quadratic" ? "quadratic"
                                : method == "verlet-linear"  ? "linear"
                                                             : nullptr;
        if (law == nullptr) continue;
        const double want = row["reference_range"];
        EXPECT_NEAR(references[law]["range"].get<double>(), want, 1e-12 * want) << law;
        ++compared;
    }
    EXPECT_EQ(compared, 2);
    EXPECT_NEAR(references["quadratic"]["range"].get<double>(), 5.890118, 1e-6);
    for (const char* figure : {"apex", "flight_time"}) {
        EXPECT_GT(references["quadratic"][figure].get<double>(), 0) << figure;
        EXPECT_LT(references["quadratic"][figure].get<double>(), references["linear"][figure].get<double>())
            << figure;
    }
    const auto refused = client().Get("/api/reference?step=0.01&angle=45&weight=1&resistance=0.1&speed=x");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);
    EXPECT_EQ(json::parse(refused->body)["field"], "speed");
}

TEST_F(Explorer, TheStudysCsvIsTrajectoryStudysOwn) {
    const auto got = client().Get(
        "/files/study.csv?angle=45&weight=1&resistance=0.1&speed=10&steps=0.1,0.01,0.001&variants=1");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, 200);
    const std::string tool =
        test_support::run_in(temporary.path(),
                             "'" STUDY_BINARY "' --csv --variants --steps 0.1,0.01,0.001 45 1 0.1 10")
            .out;
    EXPECT_EQ(got->body, tool);
}

// Every bad request gets its 4xx with a JSON error, and the server goes
// on serving.
TEST_F(Explorer, BadRequestsGetTheir4xxAndTheServerGoesOn) {
    const std::string good = "/api/flights?" + query_of(typical);
    const struct {
        const char* name;
        std::string path;
        int status;
        const char* error;
    } cases[] = {
        {"Missing", "/api/flights?step=0.1", 400, "missing angle"},
        {"Repeated", good + "&step=0.2", 400, "the parameter \"step\" is given more than once"},
        {"RepeatedTheSame", good + "&step=0.01", 400, "the parameter \"step\" is given more than once"},
        {"ASecondEquals", "/api/flights?step=0.5=0.01&angle=45&weight=1&resistance=0.1&speed=10", 400,
         "the value of \"step\" holds a second \"=\""},
        {"NoValue", good + "&speed", 400, "the parameter \"speed\" has no value"},
        {"BrokenEscape", good + "&%zz=1", 400, "a broken %-escape in \"%zz=1\""},
        {"EscapedNumbersStillRead", "/api/flights?step=0.0%31&angle=45&weight=1&resistance=0.1&speed=1e%2B1",
         200, nullptr},
        {"Unknown", good + "&colour=red", 400, "unknown parameter \"colour\""},
        {"NotANumber", "/api/flights?step=abc&angle=45&weight=1&resistance=0.1&speed=10", 400,
         "step: \"abc\" is not a number"},
        {"BeyondADouble", "/api/flights?step=0.1&angle=45&weight=1e999&resistance=0.1&speed=10", 400,
         "weight: \"1e999\" is too large: the largest number is about 1.8e308"},
        {"StepOfOne", "/api/flights?step=1&angle=45&weight=1&resistance=0.1&speed=10", 400,
         "the step must be less than 1"},
        {"ResistanceOfOne", "/api/flights?step=0.1&angle=45&weight=1&resistance=1&speed=10", 400,
         "the value of the resistance must be less than 1"},
        {"UnknownPath", "/nowhere", 404, "no such page"},
        {"UnknownFile", "/files/passwd?" + query_of(typical), 404,
         "no such file: the files are the program's four"},
        {"DotDot", "/files/%2e%2e/%2e%2e/etc/passwd", 400, "a path with \"..\" is refused"},
        {"EscapedSlashIsNoSeparator", "/api%2Fflights?" + query_of(typical), 404, "no such page"},
        {"EscapedSlashLowerCase", "/files%2fFor%20method%20Verle%201.txt?" + query_of(typical), 404,
         "no such page"},
        {"StudyStepTooSmall", "/api/study?angle=45&weight=1&resistance=0.1&speed=10&steps=1e-7", 400,
         "the step \"1e-7\" is below 1e-05, the smallest this server studies"},
        {"LongAddress", "/api/flights?" + std::string(10000, 'a'), 414, "the address is too long"},
        {"AlongAtTwoSteps", "/api/along?angle=45&weight=1&resistance=0.1&speed=10&steps=0.1,0.05", 400,
         "the error along the flight is drawn at one step: give steps one step"},
        {"PathOfNoIntegrator", "/api/path?" + query_of(typical) + "&method=rk5", 400,
         "no integrator is named \"rk5\": see /api/integrators"},
        {"PathWithoutItsMethod", "/api/path?" + query_of(typical), 400, "missing method"},
        {"PathOverTheBudget",
         "/api/path?step=1e-9&angle=45&weight=1&resistance=0.1&speed=10&method=rk4-linear", 422, nullptr},
        {"WorkWithABadSwitch", "/api/work?angle=45&weight=1&resistance=0.1&speed=10&classic=2", 400,
         "classic is 0 or 1"},
        {"Integrators", "/api/integrators", 200, nullptr},
    };
    for (const auto& c : cases) {
        const auto got = client().Get(c.path);
        ASSERT_TRUE(got) << c.name;
        EXPECT_EQ(got->status, c.status) << c.name << ": " << got->body.substr(0, 200);
        if (c.error == nullptr) continue;
        EXPECT_EQ(got->get_header_value("Content-Type"), "application/json") << c.name;
        EXPECT_EQ(json::parse(got->body, nullptr, false).value("error", std::string("(no JSON)")), c.error)
            << c.name << ": " << got->body;
    }
    const auto posted = client().Post("/api/flights", "x", "text/plain");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 405);
    EXPECT_EQ(posted->get_header_value("Allow"), "GET, HEAD");
    httplib::Headers huge{{"X-Filler", std::string(20000, 'h')}};
    const auto headers = client().Get(good, huge);
    EXPECT_TRUE(!headers || (headers->status >= 400 && headers->status < 500));
    const auto after = client().Get(good);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 200);
}

// A client that sends half a request, or nothing, is dropped after the
// read timeout; meanwhile everybody else is served.
TEST_F(Explorer, IdleAndHalfRequestsAreDroppedWhileOthersAreServed) {
    std::vector<int> sockets;
    for (int k = 0; k < 4; ++k) {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(static_cast<uint16_t>(port));
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
        if (k % 2 == 1) {
            const char half[] = "GET /api/flights?step=0.1 HTTP/1.1\r\nHost: x\r\n";
            ASSERT_GT(send(s, half, sizeof half - 1, 0), 0);
        }
        sockets.push_back(s);
    }
    const auto served = client().Get("/api/flights?" + query_of(typical));
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 200);
    // Each of them is closed by the server within its timeout (5 s).
    for (const int s : sockets) {
        timeval wait{12, 0};
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        char buffer[512];
        const auto start = std::chrono::steady_clock::now();
        ssize_t n = 0;
        while ((n = recv(s, buffer, sizeof buffer, 0)) > 0) {
        }
        EXPECT_EQ(n, 0) << "closed by the server, not timed out here";
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(11));
        close(s);
    }
}

// A request may cost a budget of points, reckoned before any work: past
// it, a 422 that says what to change, at once; a flight that runs longer
// than reckoned (a negative resistance) is cut at its share and says so.
TEST_F(Explorer, AJobOverTheBudgetIsRefusedBeforeAnyWorkAndALongerFlightIsCut) {
    const long before = cpu_ticks(pid);
    const struct {
        const char* name;
        const char* path;
        const char* advice;
    } over[] = {
        {"FlightsAtATinyStep", "/api/flights?step=1e-7&angle=45&weight=1&resistance=0.1&speed=10",
         "take a larger step or a smaller speed, or run trajectory on this machine for its files"},
        {"FlightsOfAnHour", "/api/flights?step=0.001&angle=45&weight=1&resistance=0.1&speed=1e5", nullptr},
        {"StudyOfManyFineSteps",
         "/api/"
         "study?angle=45&weight=1&resistance=0.1&speed=10&variants=1&steps=1e-5,1.01e-5,1.02e-5,1.03e-5,1."
         "04e-5,1.05e-5",
         "take fewer or larger steps, or a smaller speed, or run trajectory-study on this machine"},
        {"StudyCsvAtAHighSpeed", "/files/study.csv?angle=45&weight=1&resistance=0.1&speed=1e5", nullptr},
    };
    for (const auto& c : over) {
        const auto got = client().Get(c.path);
        ASSERT_TRUE(got) << c.name;
        EXPECT_EQ(got->status, 422) << c.name << ": " << got->body.substr(0, 300);
        const std::string error = json::parse(got->body, nullptr, false).value("error", std::string());
        EXPECT_EQ(error.rfind("this job would compute about ", 0), 0U) << c.name << ": " << error;
        EXPECT_NE(error.find("points, more than the 8000000 a request may: "), std::string::npos) << error;
        if (c.advice != nullptr) {
            EXPECT_NE(error.find(c.advice), std::string::npos) << c.name << ": " << error;
        }
    }
    EXPECT_LT(cpu_ticks(pid) - before, 20) << "work was done before the refusal";
    const auto longer = client().Get("/api/flights?step=1e-6&angle=45&weight=1&resistance=-5&speed=10");
    ASSERT_TRUE(longer);
    ASSERT_EQ(longer->status, 200) << longer->body.substr(0, 300);
    bool any_cut = false;
    const json answer = json::parse(longer->body);
    for (const json& m : answer["methods"]) {
        if (!m["cut"].get<bool>()) continue;
        any_cut = true;
        EXPECT_EQ(m["count"], 2000000) << m["file"];
        EXPECT_TRUE(m["range"].is_null()) << m["file"];
    }
    EXPECT_TRUE(any_cut);
}

// The names a request may carry as its Host: addresses, localhost and the
// names allowed; any other name (a foreign page that DNS rebinding led
// here) is refused before any work, with a word on what to do.
class ExplorerWithAllowedHost : public Explorer {
protected:
    std::vector<const char*> extra_arguments() const override { return {"--allow-host", "Class.Example"}; }
};

void expect_hosts_served_as_they_should(const Explorer& e, bool class_example_allowed) {
    const std::string path = "/api/flights?" + query_of(typical);
    const struct {
        const char* name;
        std::string head;  // the request line's version and the Host line, if any
        int status;
    } cases[] = {
        {"LoopbackAddressWithPort", "HTTP/1.1\r\nHost: 127.0.0.1:8765", 200},
        {"AnyAddress", "HTTP/1.1\r\nHost: 192.0.2.7", 200},
        {"IPv6Loopback", "HTTP/1.1\r\nHost: [::1]:8765", 200},
        {"Localhost", "HTTP/1.1\r\nHost: localhost:8765", 200},
        {"LocalhostAbsoluteUpperCase", "HTTP/1.1\r\nHost: LOCALHOST.", 200},
        {"UnderLocalhost", "HTTP/1.1\r\nHost: app.localhost:8765", 200},
        {"AForeignName", "HTTP/1.1\r\nHost: evil.example:8765", 421},
        {"ANameEndingInLocalhost", "HTTP/1.1\r\nHost: notlocalhost", 421},
        {"TheAllowedName", "HTTP/1.1\r\nHost: class.example:8765", class_example_allowed ? 200 : 421},
        {"NoHostInHttp11", "HTTP/1.1", 400},
        {"NoHostInHttp10", "HTTP/1.0", 200},
        // Two Hosts, the first ours: a proxy in front may have judged the other.
        {"TwoHostsTheFirstOurs", "HTTP/1.1\r\nHost: localhost\r\nHost: evil.example", 400},
        {"TwoHostsBothOurs", "HTTP/1.1\r\nHost: localhost\r\nHost: localhost", 400},
        // Malformed, whatever they begin with.
        {"ANameAfterTheBrackets", "HTTP/1.1\r\nHost: [::1].evil.example", 400},
        {"ANameRightAfterTheBrackets", "HTTP/1.1\r\nHost: [::1]evil.example:80", 400},
        {"UserinfoBeforeAForeignName", "HTTP/1.1\r\nHost: localhost:80@evil.example", 400},
    };
    // An absolute-form target names the host itself; the Host header
    // beside it is ignored.
    const std::string query = path.substr(path.find('?'));
    const struct {
        const char* name;
        std::string target;
        const char* host;
        int status;
    } absolute[] = {
        {"OursWithAForeignHostHeader", "http://localhost:8765/api/flights" + query, "evil.example", 200},
        {"ForeignWithOurHostHeader", "http://evil.example/api/flights" + query, "localhost", 421},
        {"SchemeInCapitals", "HTTP://127.0.0.1/api/flights" + query, "localhost", 200},
        {"NoPathIsThePage", "http://localhost" + query, "localhost", 200},
        {"UserinfoInTheAuthority", "http://evil.example@localhost/api/flights" + query, "localhost", 400},
    };
    for (const auto& c : absolute) {
        const auto [status, body] = e.raw_request("GET " + c.target + " HTTP/1.1\r\nHost: " + c.host +
                                                  "\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(status, c.status) << c.name << ": " << body.substr(0, 200);
    }
    for (const auto& c : cases) {
        const auto [status, body] =
            e.raw_request("GET " + path + " " + c.head + "\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(status, c.status) << c.name << ": " << body.substr(0, 200);
        if (c.status == 421) {
            EXPECT_EQ(json::parse(body, nullptr, false)
                          .value("error", std::string("(no JSON)"))
                          .rfind("this server does not answer to the name ", 0),
                      0U)
                << c.name << ": " << body;
        }
    }
}

TEST_F(Explorer, OnlyAddressesAndLocalhostAreServedAsHosts) {
    expect_hosts_served_as_they_should(*this, false);
}

TEST_F(ExplorerWithAllowedHost, AnAllowedNameIsServedToo) { expect_hosts_served_as_they_should(*this, true); }

// A port in use is refused, never shared; an address that is none is said
// as such; IPv4's loopback through IPv6 is loopback.
TEST(ExplorerStart, APortInUseAndABadAddressAreSaidWithTheirTrueReasons) {
    const test_support::ScopedTempDir dir;
    const int taken = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int yes = 1;
    setsockopt(taken, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    setsockopt(taken, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);  // as a server that would share it
    ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(listen(taken, 1), 0);
    socklen_t length = sizeof at;
    ASSERT_EQ(getsockname(taken, reinterpret_cast<sockaddr*>(&at), &length), 0);
    const std::string port = std::to_string(ntohs(at.sin_port));
    const auto in_use = test_support::run_in(dir.path(), "timeout 5 '" EXPLORER_BINARY "' --port " + port);
    close(taken);
    EXPECT_EQ(in_use.status, 1);
    EXPECT_EQ(in_use.err, "trajectory-explorer: cannot listen on \"127.0.0.1\" port " + port +
                              ": Address already in use\n");
    const auto bad =
        test_support::run_in(dir.path(), "timeout 5 '" EXPLORER_BINARY "' --bind 999.1.1.1 --port 0");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err.rfind("trajectory-explorer: cannot listen on \"999.1.1.1\" port 0: ", 0), 0U)
        << bad.err;
    EXPECT_EQ(bad.err.find("in use"), std::string::npos) << bad.err;
    const auto mapped =
        test_support::run_in(dir.path(), "timeout --preserve-status -s TERM 1 '" EXPLORER_BINARY
                                         "' --bind ::ffff:127.0.0.1 --port 0");
    EXPECT_EQ(mapped.out.rfind("Open http://[::ffff:127.0.0.1]:", 0), 0U) << mapped.out << mapped.err;
    EXPECT_EQ(mapped.err.find("reachable from other machines"), std::string::npos) << mapped.err;
}

// Any address but a loopback one is said to make the page reachable from
// other machines; a port that is no port is misuse.
TEST(ExplorerStart, AnAddressBeyondLoopbackIsSaidAndABadPortIsMisuse) {
    const test_support::ScopedTempDir dir;
    const auto o = test_support::run_in(
        dir.path(), "timeout --preserve-status -s TERM 1 '" EXPLORER_BINARY "' --bind 0.0.0.0 --port 0");
    EXPECT_EQ(o.status, 0) << "ended by TERM, cleanly";
    EXPECT_EQ(o.err,
              "trajectory-explorer: listening on \"0.0.0.0\": the page is reachable from other machines\n");
    EXPECT_EQ(o.out.rfind("Open http://127.0.0.1:", 0), 0U) << "an address a browser opens: " << o.out;
    EXPECT_EQ(o.out.find("0.0.0.0"), std::string::npos) << o.out;
    for (const char* port : {"abc", "70000", "-1", "1.5"}) {
        const auto bad =
            test_support::run_in(dir.path(), std::string("'" EXPLORER_BINARY "' --port ") + port);
        EXPECT_EQ(bad.status, 2) << port;
        EXPECT_EQ(bad.err.rfind(std::string("trajectory-explorer: the port \"") + port +
                                    "\" is no number from 0 to 65535\n",
                                0),
                  0U)
            << bad.err;
    }
}

}  // namespace

namespace {

// Waits until the server, asked something, has begun to work on it: its
// CPU time has grown past `before`.
bool works_past(pid_t pid, long before) {
    return test_support::wait_until([&] { return cpu_ticks(pid) > before; }, std::chrono::seconds(10));
}

// The CPU time of `pid` used while `run` runs and after it, until the
// server is idle (no tick in a tenth of a second) or `longest` has passed.
template <class Run>
long ticks_until_idle(pid_t pid, Run&& run, std::chrono::milliseconds longest) {
    const long before = cpu_ticks(pid);
    run();
    const auto until = std::chrono::steady_clock::now() + longest;
    for (long last = cpu_ticks(pid);;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const long now = cpu_ticks(pid);
        if (now == last || std::chrono::steady_clock::now() >= until) return now - before;
        last = now;
    }
}

// A client that leaves takes its work with it: the server's CPU time after
// a client closed once its work has begun is a small part of the whole
// answer's, and what it costs after the client left is at most a tenth
// of a CPU second (its grace, and the watcher's look every 10 ms).
TEST_F(Explorer, AClientThatLeavesStopsItsWork) {
    const auto ask = [this](const std::string& step) {
        return "/api/flights?step=" + step + "&angle=45&weight=1&resistance=0.1&speed=10";
    };
    const auto start = std::chrono::steady_clock::now();
    const long whole = ticks_until_idle(
        pid, [&] { ASSERT_EQ(client().Get(ask("1.5e-6"))->status, 200); }, std::chrono::milliseconds(0));
    const auto took = std::chrono::steady_clock::now() - start;
    long at_the_close = 0;
    const long left = ticks_until_idle(
        pid,
        [&] {
            const long before = cpu_ticks(pid);
            raw_http::Connection c(port);
            c.send(raw_http::get(ask("1.5001e-6")));
            EXPECT_TRUE(works_past(pid, before));
            at_the_close = cpu_ticks(pid);
        },
        std::chrono::duration_cast<std::chrono::milliseconds>(took) + std::chrono::seconds(2));
    EXPECT_LT(left * 3, whole) << "the whole answer took " << whole << " ticks, one whose client left "
                               << left;
    const long after_the_close = cpu_ticks(pid) - at_the_close;
    EXPECT_LE(after_the_close, 10) << "ticks after the client left";
}

// Sends `signal` to the server at `pid` and reaps it: the CPU ticks it used
// after the signal, and its exit status. `pid` is then 0, the server gone.
long ticks_after_signal(pid_t& pid, int signal, int& status) {
    const long before = cpu_ticks(pid);
    kill(pid, signal);
    rusage used{};
    const pid_t reaped = wait4(pid, &status, 0, &used);
    EXPECT_EQ(reaped, pid);
    pid = 0;
    const long per_second = sysconf(_SC_CLK_TCK);
    const long total =
        static_cast<long>((used.ru_utime.tv_sec + used.ru_stime.tv_sec) * per_second +
                          (used.ru_utime.tv_usec + used.ru_stime.tv_usec) * per_second / 1000000);
    return total - before;
}

// A stiff study (a weight of 1e-9 under a resistance of 0.5): each instant
// takes the references and the adaptive row millions of steps, where
// their own loops look for the stop. A client that leaves takes that work
// with it; the whole study would take about ten CPU seconds.
const char* const stiff_study = "/api/study?angle=45&weight=1e-9&resistance=0.5&speed=10&steps=0.1&classic=1";

TEST_F(Explorer, AClientThatLeavesAStiffStudyStopsItsAdaptiveSteps) {
    const long left = ticks_until_idle(
        pid,
        [&] {
            const long before = cpu_ticks(pid);
            raw_http::Connection c(port);
            c.send(raw_http::get(stiff_study));
            EXPECT_TRUE(works_past(pid, before));
        },
        std::chrono::seconds(20));
    EXPECT_LT(left, 100) << "a stiff study whose client left went on for " << left << " ticks";
}

// The stiff study would take about ten CPU seconds: it is stopped at the
// answer's budget, two CPU seconds by default, over all its threads, and
// refused in words that say what to do; asked again, the refusal is kept.
TEST_F(Explorer, AStiffStudyIsRefusedAtItsCpuBudget) {
    std::pair<int, std::string> answer;
    const long spent = ticks_until_idle(
        pid, [&] { answer = get(stiff_study); }, std::chrono::seconds(0));
    EXPECT_EQ(answer.first, 422) << answer.second;
    EXPECT_NE(answer.second.find("this job would take more than 2 s of the server's time: take a larger step "
                                 "or a larger weight, or run trajectory-study on this machine"),
              std::string::npos)
        << answer.second;
    EXPECT_GE(spent, 190) << "stopped before its budget";
    EXPECT_LE(spent, 240) << "ran past its budget";
    const long again = ticks_until_idle(
        pid, [&] { answer = get(stiff_study); }, std::chrono::seconds(0));
    EXPECT_EQ(answer.first, 422);
    EXPECT_LE(again, 3) << "the refusal was computed again";
}

class ExplorerWithASmallBudget : public Explorer {
protected:
    std::vector<const char*> extra_arguments() const override { return {"--max-cpu", "0.4"}; }
};

class ExplorerWithTwoDownloads : public Explorer {
protected:
    std::vector<const char*> extra_arguments() const override { return {"--max-downloads", "2"}; }
};

// The downloads under way at once are bounded, and so is their memory:
// past the bound one more is answered 503, to be asked again, and once one
// ends another is served.
TEST_F(ExplorerWithTwoDownloads, ADownloadPastTheBoundIsBusyAndServedOnceOneEnds) {
    const std::string download =
        "/files/" + encoded(methods[3].file) + "?step=1e-7&angle=45&weight=1&resistance=0.1&speed=10";
    std::vector<raw_http::Connection> readers;
    for (int k = 0; k < 2; ++k) {
        readers.emplace_back(port);
        ASSERT_TRUE(readers.back().send(raw_http::get(download)));
        EXPECT_EQ(readers.back().answer(std::chrono::seconds(10), true).status, 200) << "download " << k;
    }
    raw_http::Connection third(port);
    ASSERT_TRUE(third.send(raw_http::get(download)));
    const raw_http::Got busy = third.answer(std::chrono::seconds(10));
    EXPECT_EQ(busy.status, 503) << busy.body;
    EXPECT_EQ(busy.header("Retry-After"), "1");
    EXPECT_NE(busy.body.find("too many downloads at once"), std::string::npos) << busy.body;
    readers.front().close();
    const auto again = [&] {
        raw_http::Connection c(port);
        c.send(raw_http::get(download));
        return c.answer(std::chrono::seconds(10), true).status == 200;
    };
    EXPECT_TRUE(test_support::wait_until(again, std::chrono::seconds(10)))
        << "the ended download's room was not given back";
}

// The work against precision at a negative resistance, whose flights go
// on far past the reckoning of points: its timed runs stop at the budget.
TEST_F(ExplorerWithASmallBudget, TheWorkAtANegativeResistanceStopsAtItsBudget) {
    const std::string work =
        "/api/"
        "work?angle=45&weight=1&resistance=-0.9&speed=16&steps=1e-05,1.01e-05,1.02e-05,1.03e-05,1.04e-05,"
        "1.05e-05,1.06e-05,1.07e-05,1.08e-05,1.09e-05,1.1e-05,1.11e-05";
    std::pair<int, std::string> answer;
    const long spent = ticks_until_idle(
        pid, [&] { answer = get(work); }, std::chrono::seconds(0));
    EXPECT_EQ(answer.first, 422) << answer.second;
    EXPECT_NE(answer.second.find("more than 0.4 s of the server's time"), std::string::npos) << answer.second;
    EXPECT_LE(spent, 55) << "ran past its budget of 40 ticks";
}

// A download is work like any answer: a file that would take more than
// the budget is cut there (the client sees a broken answer, never a short
// one as whole), while a typical one comes whole.
TEST_F(ExplorerWithASmallBudget, ALongDownloadIsCutAtItsBudget) {
    const std::string file = "/files/" + encoded(methods[3].file) + "?";
    bool whole_answer = true;
    const long spent = ticks_until_idle(
        pid,
        [&] {
            whole_answer =
                static_cast<bool>(client().Get(file + "step=1e-7&angle=45&weight=1&resistance=0.1&speed=10"));
        },
        std::chrono::seconds(0));
    EXPECT_FALSE(whole_answer) << "a download past its budget came whole";
    // (Beside its budget, the wake-ups that hand each block between a
    // worker and the connection, which no thread's budget holds: about
    // ten ticks for this file's 6,000 blocks.)
    EXPECT_LE(spent, 65) << "ran past its budget of 40 ticks";
    const auto whole = client().Get(file + query_of(typical));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_TRUE(test_support::same_text(whole->body, read_file(program_files(typical) / methods[3].file)));
}

// More heavy studies than the server has workers, from one client, each
// stopped at its budget of 0.4 CPU seconds: a typical flight asked after
// them is answered while they are all still being computed.
TEST_F(ExplorerWithASmallBudget, ATypicalFlightIsNotQueuedBehindHeavyStudies) {
    cpu_set_t usable;
    ASSERT_EQ(sched_getaffinity(0, sizeof usable, &usable), 0);
    const int heavy_count = CPU_COUNT(&usable) + 2;
    std::vector<raw_http::Connection> heavy;
    const long before = cpu_ticks(pid);
    for (int k = 0; k < heavy_count; ++k) {
        // A job of its own each: angles 30, 31, ...
        std::string study = stiff_study;
        study.replace(study.find("angle=45"), 8, "angle=" + std::to_string(30 + k));
        heavy.emplace_back(port);
        ASSERT_TRUE(heavy.back().send(raw_http::get(study)));
    }
    ASSERT_TRUE(works_past(pid, before));
    raw_http::Connection typical(port);
    ASSERT_TRUE(
        typical.send(raw_http::get("/api/flights?step=0.01&angle=45&weight=1&resistance=0.1&speed=10")));
    EXPECT_EQ(typical.answer().status, 200);
    int answered = 0;
    for (raw_http::Connection& c : heavy)
        if (c.answer(std::chrono::milliseconds(0)).status != 0) ++answered;
    EXPECT_EQ(answered, 0) << "heavy studies were answered before the typical flight";
}

// The server's resident memory, in KiB.
long resident_kib(pid_t pid) {
    const std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
    const std::size_t at = status.find("\nVmRSS:");
    return at == std::string::npos ? 0 : std::stol(status.substr(at + 7));
}

#ifndef TRAJECTORY_SANITIZED  // the sanitizers' own memory would hide the figure
// Three hundred readers of a long file that read nothing: each holds one
// small block of it in the server (32 KiB, besides its connection's
// buffers), not a writer's whole buffer.
TEST_F(Explorer, ThreeHundredSlowReadersHoldLittleMemory) {
    const std::string download =
        "/files/For%20method%20Verle%201.txt?step=1e-6&angle=45&weight=1&resistance=0.1&speed=10";
    ASSERT_EQ(
        client()
            .Get("/files/For%20method%20Verle%201.txt?step=0.1&angle=45&weight=1&resistance=0.1&speed=10")
            ->status,
        200);  // the server's own start-up memory in place first
    const long before = resident_kib(pid);
    std::vector<raw_http::Connection> readers;
    (void)ticks_until_idle(
        pid,
        [&] {
            for (int k = 0; k < 300; ++k) {
                readers.emplace_back(port);
                ASSERT_TRUE(readers.back().send(raw_http::get(download)));
            }
        },
        std::chrono::seconds(20));
    const long grown = resident_kib(pid) - before;
    EXPECT_LT(grown, 300 * 100) << "KiB for 300 slow readers";
}
#endif

// SIGTERM in the middle of a stiff study: the server ends, and in a
// moment, not when the study would have.
TEST_F(Explorer, SigtermEndsAStiffStudyAtOnce) {
    raw_http::Connection c(port);
    const long before = cpu_ticks(pid);
    c.send(raw_http::get(stiff_study));
    ASSERT_TRUE(works_past(pid, before));
    int status = 0;
    const long after = ticks_after_signal(pid, SIGTERM, status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_LT(after, 100) << "the server worked on for " << after << " ticks after SIGTERM";
}

// A HEAD is answered from what the headers need: its ETag and caching as
// the GET's, and no work.
TEST_F(Explorer, AHeadCostsNoWork) {
    const std::string heavy = "/api/flights?step=1.2e-6&angle=45&weight=1&resistance=0.1&speed=10";
    raw_http::Got head;
    const long ticks = ticks_until_idle(
        pid,
        [&] {
            raw_http::Connection c(port);
            c.send(raw_http::get(heavy, "HEAD"));
            head = c.answer(std::chrono::seconds(10), true);
        },
        std::chrono::seconds(1));
    EXPECT_EQ(head.status, 200);
    EXPECT_LT(ticks, 5) << "the HEAD computed the answer";
    const auto got = client().Get(heavy);
    ASSERT_TRUE(got);
    EXPECT_EQ(head.header("ETag"), got->get_header_value("ETag"));
    EXPECT_EQ(head.header("Cache-Control"), "public, max-age=86400");
    EXPECT_EQ(head.header("Content-Type"), "application/json");
    // Kept now: its HEAD says its length.
    raw_http::Connection again(port);
    again.send(raw_http::get(heavy, "HEAD"));
    EXPECT_EQ(again.answer(std::chrono::seconds(10), true).header("Content-Length"),
              std::to_string(got->body.size()));
    const auto refused = raw_request(
        "HEAD /api/flights?step=1e-9&angle=45&weight=1&resistance=0.1&speed=10 "
        "HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(refused.first, 422);
    // The page's files and a refusal say their GET's length too.
    for (const std::string path : {"/", "/main.js", "/nowhere"}) {
        const auto get = client().Get(path);
        ASSERT_TRUE(get) << path;
        raw_http::Connection c(port);
        c.send(raw_http::get(path, "HEAD"));
        EXPECT_EQ(c.answer(std::chrono::seconds(10), true).header("Content-Length"),
                  std::to_string(get->body.size()))
            << path;
    }
}

// The answers the connection layer makes itself carry the security
// headers of every other answer.
TEST_F(Explorer, TheConnectionsOwnRefusalsCarryTheSecurityHeaders) {
    std::string many_fields;
    for (int k = 0; k < 150; ++k) many_fields += "X-" + std::to_string(k) + ": 1\r\n";
    const struct {
        const char* name;
        std::string request;
        int status;
    } cases[] = {
        {"Unreadable", "HELLO THERE\r\n\r\n", 400},
        {"TooLongATarget", "GET /?" + std::string(9000, 'a') + " HTTP/1.1\r\nHost: localhost\r\n\r\n", 414},
        {"TooManyFields", "GET / HTTP/1.1\r\nHost: localhost\r\n" + many_fields + "\r\n", 431},
        {"AnotherCoding", "POST / HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: gzip\r\n\r\n", 501},
    };
    for (const auto& c : cases) {
        raw_http::Connection connection(port);
        connection.send(c.request);
        const raw_http::Got got = connection.answer(std::chrono::seconds(10));
        EXPECT_EQ(got.status, c.status) << c.name;
        EXPECT_EQ(got.header("X-Content-Type-Options"), "nosniff") << c.name;
        EXPECT_EQ(got.header("Content-Security-Policy").rfind("default-src 'self'", 0), 0U) << c.name;
        EXPECT_EQ(got.header("Cache-Control"), "no-store") << c.name;
    }
}

// A server that may run on one CPU alone (as under taskset -c 0): the
// affinity is the test's own while the server starts, and inherited.
class ExplorerOnOneCpu : public Explorer {
protected:
    void SetUp() override {
        cpu_set_t before;
        ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
        int first = 0;
        while (!CPU_ISSET(first, &before)) ++first;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        Explorer::SetUp();
        ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
    }
};

// Its pool is one worker for its one CPU, not one a core of the machine,
// and its connections one thread: the main thread, the connection thread,
// one worker, the light lane's own worker and the watcher of the answers'
// CPU budgets.
TEST_F(ExplorerOnOneCpu, StartsOneWorkerForItsOneCpu) {
    const auto threads = [this] {
        const std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
        const std::size_t at = status.find("\nThreads:");
        return at == std::string::npos ? 0 : std::stoi(status.substr(at + 9));
    };
    // The connection threads start once the address is printed.
    EXPECT_TRUE(test_support::wait_until([&] { return threads() >= 5; }, std::chrono::seconds(10)));
    EXPECT_EQ(threads(), 5);
}

// Five hundred light requests at once, each on its own connection, are
// all answered: none is refused for want of room.
TEST_F(Explorer, ABurstOfLightRequestsIsAllAnswered) {
    std::vector<raw_http::Connection> burst;
    for (int k = 0; k < 500; ++k) {
        burst.emplace_back(port);
        ASSERT_TRUE(burst.back().connected()) << k;
        burst.back().send(raw_http::get("/api/flights?step=0.0" + std::to_string(1000 + k) +
                                        "&angle=45&weight=1&resistance=0.1&speed=10"));
    }
    int answered = 0;
    for (raw_http::Connection& c : burst)
        answered += c.answer(std::chrono::seconds(30)).status == 200 ? 1 : 0;
    EXPECT_EQ(answered, 500);
}

// SIGINT while a study runs: its work stops (the server's CPU time after
// the signal is a small part of the study's), its client is answered 503
// (or its connection closed), and the server ends with status 0.
TEST_F(Explorer, SigintDuringAStudyStopsItsWorkAndEndsTheServer) {
    const std::string study =
        "/api/study?angle=45&weight=1&resistance=0.1&speed=10&variants=1&steps=1e-5,1.01e-5,1.02e-5,1.03e-5,";
    const long whole = ticks_until_idle(
        pid, [&] { ASSERT_EQ(client().Get(study + "1.04e-5")->status, 200); }, std::chrono::milliseconds(0));
    raw_http::Connection c(port);
    const long asked = cpu_ticks(pid);
    c.send(raw_http::get(study + "1.05e-5"));
    ASSERT_TRUE(works_past(pid, asked));
    int status = 0;
    const long after = ticks_after_signal(pid, SIGINT, status);
    EXPECT_LT(after * 3, whole) << "the study took " << whole << " ticks; after the signal " << after;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const raw_http::Got got = c.answer(std::chrono::seconds(1));
    EXPECT_TRUE(got.status == 503 || got.status == 0) << got.status;
}

}  // namespace

#include "explorer/server.h"

#include <boost/beast/core/string.hpp>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "domain/flight.h"
#include "domain/methods.h"
#include "explorer/answer_headers.h"
#include "explorer/api.h"
#include "explorer/compute_pool.h"
#include "explorer/etag.h"
#include "explorer/flights.h"
#include "explorer/host_check.h"
#include "explorer/known_targets.h"
#include "explorer/routes.h"
#include "explorer/shared_answers.h"
#include "explorer/web_files.h"
#include "formats/number_text.h"
#include "system/cpu_budget.h"
#include "system/threads.h"
#include "text/quoted_text.h"

namespace beast = boost::beast;
namespace http = boost::beast::http;

namespace {

// The answers of /api and /files may be kept by any cache: a day, and
// revalidated by their ETag after. The page itself is revalidated at
// every load, so that a new version is seen at once.
const char* const answer_caching = "public, max-age=86400";
const char* const page_caching = "no-cache";

HttpAnswer from_answer(const SharedAnswer& answer) {
    HttpAnswer a;
    a.status = answer->status;
    a.headers.emplace_back("Content-Type", answer->content_type);
    a.body = answer->body;
    a.body_owner = answer;
    return a;
}

HttpAnswer json_error(int status, const Refusal& refusal) {
    return from_answer(std::make_shared<const Answer>(error_answer(status, refusal)));
}

// A whole answer carries its ETag and may be kept; a refusal is kept by
// nobody.
void mark_cacheable(HttpAnswer& a, const std::string& etag, const char* caching) {
    if (a.status != 200 && a.status != 304) return;
    a.headers.emplace_back("ETag", etag);
    a.headers.emplace_back("Cache-Control", caching);
}

// A figures' answer as it is sent: its ETag, who may keep it, the name a
// browser saves it as.
HttpAnswer figures_answer(const SharedAnswer& answer, const std::string& etag, const char* attachment) {
    HttpAnswer a = from_answer(answer);
    mark_cacheable(a, etag, answer_caching);
    if (a.status == 200 && attachment != nullptr)
        a.headers.emplace_back("Content-Disposition",
                               std::string("attachment; filename=\"") + attachment + '"');
    return a;
}

// A 304 for a request whose If-None-Match names the answer's ETag.
bool not_modified(const HttpRequest& req, const std::string& etag) {
    const auto found = req.find(http::field::if_none_match);
    return found != req.end() && etag_matches(std::string(found->value()), etag);
}

HttpAnswer not_modified_answer(const std::string& etag, const char* caching) {
    HttpAnswer a;
    a.status = 304;
    mark_cacheable(a, etag, caching);
    return a;
}

// A download's blocks, each made on the pool (a block is tens of
// microseconds of work), so that many downloads share the cores. The next
// block is made while one is sent, so that the making and the sending go
// side by side rather than in turn, with a worker woken between: a
// download holds two blocks, the one sent and the one made ahead. Its CPU
// time, the blocks' making and their sending, counts against a budget as
// an answer's does: past it the download is cut (its head is sent: the
// client sees a broken answer, never a short one as whole).
class FileSource : public HttpBodySource, public std::enable_shared_from_this<FileSource> {
public:
    // `under_way` counts the downloads at once: this one until it ends.
    FileSource(std::unique_ptr<FileBlocks> blocks, ComputePool& pool, double max_cpu_seconds,
               std::atomic<std::size_t>& under_way)
        : blocks_(std::move(blocks)), pool_(pool), budget_(max_cpu_seconds, spent_), under_way_(under_way) {
        ++under_way_;
    }
    ~FileSource() override { --under_way_; }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    void next(std::function<void(std::string_view, bool)> deliver) override {
        std::unique_lock<std::mutex> lock(mutex_);
        if (made_) return hand_over(lock, deliver);
        asked_ = std::move(deliver);
        if (!making_) start_making(lock);
    }

    CpuBudget* budget() override { return &budget_; }

private:
    // The block made becomes the one sent (the one before is sent by now),
    // and the next is begun.
    void hand_over(std::unique_lock<std::mutex>& lock,
                   const std::function<void(std::string_view, bool)>& deliver) {
        made_ = false;
        const bool ok = made_ok_;
        const bool last = made_block_.empty();
        sent_.assign(made_block_.data(), made_block_.size());
        if (ok && !last) start_making(lock);
        lock.unlock();
        deliver(ok ? std::string_view(sent_) : std::string_view(), ok);
    }

    // A full queue delays nobody's download, nor does a pool that has
    // stopped in the moment a stopping server gives its downloads: the
    // block is made here.
    void start_making(std::unique_lock<std::mutex>& lock) {
        making_ = true;
        lock.unlock();
        auto self = shared_from_this();
        const auto task = [self] { self->make(); };
        if (!pool_.submit(task)) task();
        lock.lock();
    }

    void make() {
        const CpuBudget::Here here(&budget_);  // its handing over too: a thread woken
        const std::string_view block = blocks_->next();
        const bool ok = !budget_.check();
        std::unique_lock<std::mutex> lock(mutex_);
        making_ = false;
        made_ = true;
        made_block_ = block;
        made_ok_ = ok;
        if (!asked_) return;
        const std::function<void(std::string_view, bool)> deliver = std::move(asked_);
        asked_ = nullptr;
        hand_over(lock, deliver);
    }

    std::unique_ptr<FileBlocks> blocks_;
    ComputePool& pool_;
    std::atomic<bool> spent_{false};  // the budget's flag: nothing else looks at it
    CpuBudget budget_;
    std::mutex mutex_;
    std::function<void(std::string_view, bool)> asked_;  // the connection waits for a block
    bool making_ = false;
    bool made_ = false;  // a block made ahead: made_block_, in the blocks' own buffer
    bool made_ok_ = true;
    std::string_view made_block_;
    std::string sent_;  // the block being sent
    std::atomic<std::size_t>& under_way_;
};

}  // namespace

struct ExplorerServer::Impl {
    explicit Impl(const ServerOptions& o)
        : options(o),
          pool(o.workers != 0 ? o.workers : usable_cpus(), o.queued),
          http(
              [this](const HttpRequest& req, const std::shared_ptr<HttpReply>& reply) { handle(req, reply); },
              // No more connection threads than CPUs: on one, a second
              // would only take turns with the first.
              o.limits, std::min(o.connection_threads, usable_cpus()), add_common_headers) {}

    ~Impl() { pool.stop(); }  // no worker outlives what it answers to

    void handle(const HttpRequest& req, const std::shared_ptr<HttpReply>& reply);
    HttpAnswer page_file(const HttpRequest& req, const WebFile& file);
    void figures(const HttpRequest& req, const Route& route, const std::string& target,
                 const std::string& path, const QueryParameters& query,
                 const std::shared_ptr<HttpReply>& reply);
    bool answered_as_before(const HttpRequest& req, const std::string& target,
                            const std::shared_ptr<HttpReply>& reply);
    HttpAnswer download(const HttpRequest& req, const std::string& path, std::size_t method,
                        const QueryParameters& query);

    ServerOptions options;
    int exponent_digits = exponent_digits_from_environment();
    ComputePool pool;
    // The figures' answers, shared by requests for one job: 32 MB of the
    // latest (a typical job's flights are about 100 kB).
    SharedAnswers shared{std::size_t{32} << 20, pool, options.max_cpu_seconds};
    KnownTargets known{std::size_t{4} << 20};
    std::atomic<std::size_t> downloads{0};  // under way
    HttpService http;
};

namespace {

void send(const std::shared_ptr<HttpReply>& reply, HttpAnswer a) {
    add_common_headers(a);
    reply->send(std::move(a));
}

// The authority of an absolute-form target ("http://host:port/path", a
// proxy's form), and the target without it; false where it is none.
bool split_absolute_form(std::string& target, std::string& authority) {
    std::size_t start = 0;
    for (const char* scheme : {"http://", "https://"}) {
        const std::size_t n = std::char_traits<char>::length(scheme);
        if (target.size() >= n && beast::iequals(beast::string_view(target.data(), n), scheme)) start = n;
    }
    if (start == 0) return false;
    const std::size_t end = target.find_first_of("/?", start);
    authority = target.substr(start, end - start);
    const std::string rest = end == std::string::npos ? "" : target.substr(end);
    target = rest.empty() || rest.front() == '?' ? "/" + rest : rest;
    return true;
}

}  // namespace

void ExplorerServer::Impl::handle(const HttpRequest& req, const std::shared_ptr<HttpReply>& reply) {
    // An absolute-form target names the host itself, and a Host header
    // beside it is ignored (RFC 9112, 3.2.2).
    std::string target(req.target());
    std::string authority;
    const bool absolute_form = split_absolute_form(target, authority);
    // A page that a foreign name leads here (DNS rebinding) must not read
    // the answers: only the names this server goes by are served.
    const auto host = req.find(http::field::host);
    const std::string named = absolute_form ? authority : host == req.end() ? "" : std::string(host->value());
    if (host == req.end() && req.version() != 10)
        return send(reply, json_error(400, "a request without a Host header"));
    // Which of two a proxy in front judged is not ours to guess.
    if (req.count(http::field::host) > 1)
        return send(reply, json_error(400, "a request with more than one Host header"));
    // (HTTP/1.0 without a Host: the address it came to is judged enough.)
    if (host != req.end() || absolute_form) {
        if (!host_well_formed(named)) {
            return send(reply,
                        json_error(400, std::string(absolute_form ? "a target whose host is none: "
                                                                  : "a Host header that names no host: ") +
                                            ::quoted(named)));
        }
        if (!host_allowed(named, options.allowed_hosts)) {
            return send(reply, json_error(421, "this server does not answer to the name " +
                                                   ::quoted(host_name_of(named)) +
                                                   "; start it with --allow-host NAME to let it"));
        }
    }
    if (req.method() != http::verb::get && req.method() != http::verb::head) {
        HttpAnswer a = json_error(405, "only GET and HEAD are served");
        a.headers.emplace_back("Allow", "GET, HEAD");
        return send(reply, std::move(a));
    }
    if (answered_as_before(req, target, reply)) return;
    const std::size_t mark = target.find('?');
    // An escaped "/" is a character of a segment, never a separator, and no
    // segment of ours holds one.
    const std::string raw_path = target.substr(0, mark);
    if (raw_path.find("%2F") != std::string::npos || raw_path.find("%2f") != std::string::npos)
        return send(reply, json_error(404, "no such page"));
    std::string path;
    if (!percent_decoded(raw_path, path, false))
        return send(reply, json_error(400, "a broken %-escape in the address"));
    // The decoded path: ".." there, from "%2e%2e" too, names nothing of ours.
    if (path.find("..") != std::string::npos)
        return send(reply, json_error(400, "a path with \"..\" is refused"));

    const std::vector<WebFile>& page = web_files();
    const auto file =
        std::find_if(page.begin(), page.end(), [&path](const WebFile& f) { return path == f.path; });
    if (file != page.end()) return send(reply, page_file(req, *file));
    const Route* route = route_of(path);
    if (route == nullptr) return send(reply, json_error(404, "no such page"));
    std::size_t method = method_count;
    if (route->kind == Route::download) {
        method = method_of_file(path.substr(std::strlen(route->path)));
        if (method >= method_count)
            return send(reply, json_error(404, "no such file: the files are the program's four"));
    }
    // The request's own query, parsed here: a repeat, or a value with a
    // second "=", is refused.
    QueryParameters query;
    const std::string wrong =
        query_from_text(mark == std::string::npos ? "" : target.substr(mark + 1), query);
    if (!wrong.empty()) return send(reply, json_error(400, wrong));
    if (route->kind == Route::answer) return figures(req, *route, target, path, query, reply);
    send(reply, download(req, path, method, query));
}

HttpAnswer ExplorerServer::Impl::page_file(const HttpRequest& req, const WebFile& file) {
    const std::string etag = answer_etag(file.path, {}, 0);
    if (not_modified(req, etag)) return not_modified_answer(etag, page_caching);
    HttpAnswer a;
    a.headers.emplace_back("Content-Type", file.content_type);
    a.body = std::string_view(file.content, file.size);
    mark_cacheable(a, etag, page_caching);
    return a;
}

// A target answered before, whose answer is kept or known to the client:
// answered from memory. False where it is to be worked out.
bool ExplorerServer::Impl::answered_as_before(const HttpRequest& req, const std::string& target,
                                              const std::shared_ptr<HttpReply>& reply) {
    if (req.method() != http::verb::get) return false;
    const std::optional<KnownTargets::Known> seen = known.find(target);
    if (!seen) return false;
    if (not_modified(req, seen->etag)) {
        send(reply, not_modified_answer(seen->etag, answer_caching));
        return true;
    }
    const SharedAnswer kept = shared.kept(seen->key);
    if (!kept) return false;
    send(reply, figures_answer(kept, seen->etag, seen->route->attachment));
    return true;
}

// The figures' answers: refused before any work where the job is none or
// over the budget; a 304 where the client has the answer; the headers
// alone for a HEAD; else the answer shared with every request for the job.
void ExplorerServer::Impl::figures(const HttpRequest& req, const Route& route, const std::string& target,
                                   const std::string& path, const QueryParameters& query,
                                   const std::shared_ptr<HttpReply>& reply) {
    int status = 0;
    Reckoning cost;
    const Refusal refusal = route.refusal != nullptr ? route.refusal(query, status, cost) : Refusal();
    if (refusal.refused()) return send(reply, json_error(status, refusal));
    const int digits = exponent_digits;
    // The answers kept are keyed by the job itself, the tag its digest.
    const std::string key = answer_key(path, query, digits);
    const std::string etag = answer_etag(key);
    known.remember(target, {&route, key, etag});
    if (not_modified(req, etag)) return send(reply, not_modified_answer(etag, answer_caching));
    const char* const attachment = route.attachment;
    const auto answered = [etag, attachment](const SharedAnswer& answer) {
        return figures_answer(answer, etag, attachment);
    };
    if (req.method() == http::verb::head) {
        const SharedAnswer kept = shared.kept(key);
        Answer headers_only;
        headers_only.content_type = route.content_type;
        HttpAnswer a = answered(kept ? kept : std::make_shared<const Answer>(headers_only));
        if (kept) a.head_length = kept->body.size();
        return send(reply, std::move(a));
    }
    const auto compute_answer = route.compute;
    const Computation compute = [compute_answer, query, digits](const std::atomic<bool>& stop) {
        return compute_answer(query, digits, &stop);
    };
    // A short flight never waits behind studies and long flights.
    const ComputePool::Lane lane =
        cost.adaptive || cost.points > light_points ? ComputePool::Lane::heavy : ComputePool::Lane::light;
    const SharedAnswers::Ticket ticket = shared.get(
        key, compute, [reply, answered](const SharedAnswer& answer) { send(reply, answered(answer)); }, lane,
        reply->client(), cost.threads);
    reply->on_leave([this, ticket] { shared.leave(ticket); });
}

// A download: the program's file for the job, whole, made as it is sent
// (constant memory, at the reader's pace; a client that leaves ends it).
// A range is not served: the whole file, 200, as HTTP allows.
HttpAnswer ExplorerServer::Impl::download(const HttpRequest& req, const std::string& path, std::size_t method,
                                          const QueryParameters& query) {
    Parameters p{};
    if (const Refusal wrong = job_from(query, p); wrong.refused()) return json_error(400, wrong);
    const std::string etag = answer_etag(path, query, exponent_digits);
    if (not_modified(req, etag)) return not_modified_answer(etag, answer_caching);
    // The memory of the downloads under way is bounded by their number
    // (give or take the one a second connection thread starts meanwhile).
    if (downloads.load() >= options.most_downloads)
        return json_error(503, "too many downloads at once: try again in a moment");
    HttpAnswer a;
    a.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
    a.headers.emplace_back("Content-Disposition",
                           std::string("attachment; filename=\"") + methods[method].file + "\"");
    mark_cacheable(a, etag, answer_caching);
    a.source = std::make_shared<FileSource>(file_blocks(p, method, exponent_digits, max_points_per_run), pool,
                                            options.max_cpu_seconds, downloads);
    return a;
}

ExplorerServer::ExplorerServer(const ServerOptions& options) : impl_(new Impl(options)) {}

ExplorerServer::~ExplorerServer() { delete impl_; }

int ExplorerServer::bind(std::string& error) {
    return impl_->http.listen(impl_->options.bind, impl_->options.port, error);
}

void ExplorerServer::serve() { impl_->http.run(); }

void ExplorerServer::stop() {
    impl_->http.stop();
    impl_->shared.stop_all();
    impl_->pool.stop();
}

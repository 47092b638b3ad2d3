/*
 * Holds the one table of what the server answers, and looks paths up in it. route_of finds the row
 * for a path and routes_help prints the same rows for --help, so a new row shows up in both. The
 * rows do not change after they are set up, and route_of hands out pointers into them, which
 * callers may keep.
 */
#include "explorer/routes.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

constexpr const char* json_type = "application/json";

}  // namespace

// Each lambda gives its answer function the one signature the table needs; only the flights use
// `digits`. A row may have null functions: /api/integrators has no refusal, and the /files/
// download has neither refusal nor answer, so test before calling. The study, its work and its CSV
// share study_refusal, so a change there touches all three.
const Route routes[] = {
    {"/api/flights", Route::answer, "?step=&angle=&weight=&resistance=&speed=", "", flights_refusal,
     [](const QueryParameters& q, int digits, const std::atomic<bool>* stop) {
         return flights_answer(q, digits, stop);
     },
     nullptr, json_type},
    {"/api/study", Route::answer, "?angle=&weight=&resistance=&speed=&steps=&variants=1&classic=1", "",
     study_refusal,
     [](const QueryParameters& q, int, const std::atomic<bool>* stop) { return study_answer(q, stop); },
     nullptr, json_type},
    {"/api/along", Route::answer, "?angle=&weight=&resistance=&speed=&steps=STEP&variants=1&classic=1", "",
     along_refusal,
     [](const QueryParameters& q, int, const std::atomic<bool>* stop) { return along_answer(q, stop); },
     nullptr, json_type},
    {"/api/work", Route::answer, "?angle=&weight=&resistance=&speed=&steps=&variants=1&classic=1", "",
     study_refusal,
     [](const QueryParameters& q, int, const std::atomic<bool>* stop) { return work_answer(q, stop); },
     nullptr, json_type},
    {"/api/reference", Route::answer, "?step=&angle=&weight=&resistance=&speed=",
     "the references the Verlet flights are measured against", reference_refusal,
     [](const QueryParameters& q, int, const std::atomic<bool>* stop) { return reference_answer(q, stop); },
     nullptr, json_type},
    {"/api/integrators", Route::answer, "", "the integrators the study and /api/path know", nullptr,
     [](const QueryParameters&, int, const std::atomic<bool>*) { return integrators_answer(); }, nullptr,
     json_type},
    {"/api/path", Route::answer, "?step=&angle=&weight=&resistance=&speed=&method=NAME", "", path_refusal,
     [](const QueryParameters& q, int, const std::atomic<bool>* stop) { return path_answer(q, stop); },
     nullptr, json_type},
    {"/files/", Route::download, "NAME?step=...", "NAME one of the four files, as the program writes it",
     nullptr, nullptr, nullptr, "text/plain; charset=utf-8"},
    {"/files/study.csv", Route::answer, "?...", "the study as trajectory-study --csv writes it",
     study_refusal,
     [](const QueryParameters& q, int, const std::atomic<bool>* stop) { return study_csv_answer(q, stop); },
     "study.csv", study_csv_content_type},
};

const std::size_t route_count = std::size(routes);

const Route* route_of(const std::string& path) {
    const Route* const end = routes + route_count;
    // Exact paths are tried first, over the whole table: /files/study.csv also begins with
    // /files/, whose row stands earlier, and would otherwise be taken for a download.
    const Route* found = std::find_if(
        routes, end, [&path](const Route& r) { return r.kind == Route::answer && path == r.path; });
    if (found == end) {
        // A download row matches by its beginning and needs at least one character more, so
        // "/files/" alone finds nothing. The name after it is not checked here.
        found = std::find_if(routes, end, [&path](const Route& r) {
            return r.kind == Route::download && path.size() > std::strlen(r.path) &&
                   path.rfind(r.path, 0) == 0;
        });
    }
    return found == end ? nullptr : found;
}

std::string routes_help() {
    std::string text;
    for (const Route& r : routes) {
        text += std::string("  ") + r.path + r.query;
        // A row without a note must hold an empty text and not null, as its first character is
        // read here. /api/integrators, with a note and no query, prints its path, two blanks and
        // the note in parentheses.
        if (*r.note != '\0') text += std::string("  (") + r.note + ")";
        text += '\n';
    }
    return text;
}

// The explorer's routes, each found by its own path and by no other, and
// the manual listing every one of them and nothing else.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "explorer/routes.h"

namespace {

TEST(Routes, EachRouteIsFoundByItsPathAndNoOther) {
    for (std::size_t k = 0; k < route_count; ++k) {
        const Route& r = routes[k];
        const std::string path = r.kind == Route::download ? std::string(r.path) + "Verlet.txt" : r.path;
        EXPECT_EQ(route_of(path), &r) << path;
        EXPECT_EQ(r.compute != nullptr, r.kind == Route::answer) << r.path;
    }
    for (const char* none : {"/api", "/api/", "/api/flightsx", "/api/flight", "/files/", "/files",
                             "/api/Flights", "/files/study.csvx", "//api/flights"}) {
        const Route* found = route_of(none);
        // "/files/study.csvx" is a download by its folder, of no file.
        if (std::string(none) == "/files/study.csvx") {
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->kind, Route::download);
        } else {
            EXPECT_EQ(found, nullptr) << none;
        }
    }
}

TEST(Routes, HelpListsEveryRouteInItsOrder) {
    const std::string help = routes_help();
    std::size_t at = 0;
    for (std::size_t k = 0; k < route_count; ++k) {
        const std::size_t line = help.find(std::string("  ") + routes[k].path, at);
        ASSERT_NE(line, std::string::npos) << routes[k].path;
        at = line + 1;
    }
}

// The manual's ".B GET /path..." lines are the routes, one each.
TEST(Routes, TheManualDescribesEveryRouteAndNoOther) {
    std::ifstream page(TRAJECTORY_SOURCE_DIR "/docs/man/trajectory-explorer.1");
    ASSERT_TRUE(page) << "no manual page";
    std::set<const Route*> described;
    std::string line;
    while (std::getline(page, line)) {
        if (line.rfind(".B GET ", 0) != 0) continue;
        const std::string path = line.substr(7, line.find('?') - 7);
        const Route* r = route_of(path);
        EXPECT_NE(r, nullptr) << "the manual describes " << path << ", which is no route";
        described.insert(r);
    }
    for (std::size_t k = 0; k < route_count; ++k)
        EXPECT_EQ(described.count(&routes[k]), 1U) << "the manual leaves out " << routes[k].path;
}

}  // namespace

#pragma once

#include <cstddef>
#include <vector>

// The page's files, compiled into the program from src/explorer/web/ (so
// the server reads nothing but its own page).
struct WebFile {
    const char* path;  // as served: "/", "/main.js", ...
    const char* content_type;
    const char* content;
    std::size_t size;
};

const std::vector<WebFile>& web_files();

#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// Outside text as it goes into a message: in double quotes, bytes that do
// not print (and the quote and backslash) shown as \xNN, cut after
// `longest` characters with "..." when it goes on (a path the user must
// find is given whole).
inline std::string quoted(std::string_view text, std::size_t longest = 40) {
    std::string q = "\"";
    for (std::size_t k = 0; k < text.size() && k < longest; ++k) {
        const auto c = static_cast<unsigned char>(text[k]);
        if (c >= 0x20 && c < 0x7f && c != '\\' && c != '"') {
            q.push_back(static_cast<char>(c));
        } else {
            char hex[8];
            (void)std::snprintf(hex, sizeof hex, "\\x%02x", c);  // always fits
            q += hex;
        }
    }
    if (text.size() > longest) q += "...";
    return q + "\"";
}

// A name as it goes into a "NAME:LINE: ..." message: as it is where it is
// plain printable text, else quoted as above, so that no byte of it can
// pass for another line or a terminal's command.
inline std::string shown_name(std::string_view name) {
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7f || c == '\\' || c == '"') return quoted(name, name.size());
    }
    return std::string(name);
}

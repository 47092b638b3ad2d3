#pragma once

#include <string>
#include <vector>

// Whether a request's Host header names this server as a page of it may:
// an address (an IP literal, with or without its port), "localhost" or a
// name under ".localhost", or one of the names the operator allowed
// (--allow-host, without regard to case). A page that a foreign name
// resolves to this machine (DNS rebinding) carries that name, and is
// refused. No Host at all is left to the caller: HTTP/1.1 requires one.
bool host_allowed(const std::string& host, const std::vector<std::string>& allowed_names);

// The name part of a Host header: without its port, and without the
// brackets of an IPv6 literal.
std::string host_name_of(const std::string& host);

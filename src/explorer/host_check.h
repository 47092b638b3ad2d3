#pragma once

#include <string>
#include <vector>

// Whether a request's Host header names this server as a page of it may:
// an address (an IP literal, with or without its port), "localhost" or a
// name under ".localhost", or one of the names the operator allowed
// (--allow-host, without regard to case). A page that a foreign name
// resolves to this machine (DNS rebinding) carries that name, and is
// refused, and so is a malformed Host. No Host at all is left to the
// caller: HTTP/1.1 requires one.
bool host_allowed(const std::string& host, const std::vector<std::string>& allowed_names);

// Whether `host` is a Host header's value as RFC 9112 has it: uri-host
// [":" port], the uri-host an IPv6 address in brackets, an IPv4 address or
// a registered name (RFC 3986's characters: no userinfo before an "@", no
// path, nothing after the brackets but the port). Anything else is a
// malformed request (400), judged before its name: "[::1].evil.example"
// and "localhost:80@evil.example" name no host of ours.
bool host_well_formed(const std::string& host);

// The name part of a Host header: without its port, and without the
// brackets of an IPv6 literal; a malformed one (host_well_formed) as it
// came.
std::string host_name_of(const std::string& host);

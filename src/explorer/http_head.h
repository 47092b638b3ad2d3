#pragma once

#include <string>

#include "explorer/http_service.h"

// An answer's head as it goes to the client: the status line, the
// answer's header fields in their order, then the body's length or its
// chunking, and whether the connection stays open, in HTTP/1.1's words or
// HTTP/1.0's.
struct HeadContext {
    unsigned version;  // the request's: 10 or 11
    bool head_request;
    bool keep_alive;
    bool bodiless;  // a HEAD, a 304 or an interim answer: no body follows
};

// Writes the head into `to` (its room kept from one answer to the next).
void form_head(std::string& to, const HttpAnswer& a, const HeadContext& context);

#pragma once

#include "explorer/http_service.h"

// What every answer of the explorer carries besides its own headers: a
// content security policy that lets the page load only itself, no
// sniffing, no referrer; "Cache-Control: no-store" unless the answer
// says how it may be kept; and on a 503 (the pool full, or the server
// stopping) when to come back.
void add_common_headers(HttpAnswer& a);

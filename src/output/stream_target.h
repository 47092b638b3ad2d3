#pragma once

// A result that is no regular file: a FIFO, a device or a socket, or a
// descriptor's link in /proc (/dev/stdout), opened to be written through.
// A stream: O_NONBLOCK keeps the open of a FIFO without a reader from
// waiting for one (it fails with ENXIO); the writes then block as usual.
// Nothing is truncated: a device or FIFO has nothing to cut, and a regular
// file reached through a descriptor's link is appended to. A socket is
// connected to, or (one of this program's descriptors) written to as it
// is.
// Returns the descriptor, or -1 with errno set.
int open_stream(const char* path);

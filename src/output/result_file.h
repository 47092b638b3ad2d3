#pragma once

#include <climits>
#include <cstddef>
#include <string>

// A result file (a trajectory file, a chart) is never left half-written
// under its name: it holds either its old content or the whole new one.
//
// - An absent name or a regular file is written to a new hidden file
//   beside its final target (".NAME.XXXXXX") and renamed over the
//   name by commit_result once it is complete. It takes the old file's
//   owner and group (where permitted), mode, ACL and extended attributes.
//   A symlink is followed to its final target (relative targets against
//   the link's directory), so the link stays a link; replacing splits a
//   hard link.
// - Links are followed only as the kernel's protected_symlinks allows: in
//   a sticky world-writable directory, a link that belongs neither to the
//   user nor to the directory's owner is not followed.
// - Where the name cannot be replaced that way (the directory takes no new
//   file, the file is read-only, it is another user's in a sticky
//   directory, a link is not followed), the old file stays untouched: the
//   new one is written, whole, into a fresh directory under $TMPDIR (else
//   /tmp) and kept there; result_message says where. Nothing is ever
//   copied over a regular file or written into one in place.
// - A FIFO, device or socket (by the type stat reports) is written through
//   as a stream and never replaced; opening a FIFO never waits for a
//   reader. A descriptor's link in /proc (/dev/stdout) that stands for a
//   regular file is written as a stream too: appended to, never truncated.
//
// Every temporary file and the fresh directory are known to the
// fatal-signal clean-up while they are not results.
struct ResultFile {
    const char* name = nullptr;  // as given, for messages
    int fd = -1;                 // where the text goes; -1 when not open
    enum Kind { replace, aside, stream } kind = replace;
    char target[PATH_MAX] = {};     // `name` with its symlinks followed (replace)
    char temporary[PATH_MAX] = {};  // the text's home until commit (replace, aside)
    int temporary_slot = -1;        // the clean-up's, for `temporary`
    // Why the name itself is not replaced (aside, kept): a text of this
    // unit's, or else the errno value `refusal_error`.
    const char* refusal = nullptr;
    int refusal_error = 0;
    int error = 0;                   // errno value of the first failure; 0 while all went well
    unsigned long long written = 0;  // bytes handed to the file so far
    bool kept = false;               // the complete new file stays at `temporary`, the name untouched
};

// Opens `name` as above. On failure returns false with `error` set.
bool open_result(ResultFile& f, const char* name);

// Writes all of `text`; on failure sets `error` and takes nothing more.
bool write_result(ResultFile& f, const char* text, std::size_t length);

// Closes the file once all is written, giving a replacement the old
// file's owner, mode, ACL and attributes. Returns true when it was opened
// and every write and the close succeeded;
// otherwise the temporary file is removed and the name keeps its old
// content.
bool close_result(ResultFile& f);

// Puts a closed, complete file in place of its name. Returns true when the
// name now holds the new content (or the stream took it all). Returns
// false when it does not: then either `kept` is set (the new file is whole
// at `temporary`) or `error` is set and nothing new is left anywhere.
bool commit_result(ResultFile& f);

// Gives up a file that is not to be committed: closes it and removes its
// temporary file.
void discard_result(ResultFile& f);

// What became of a file that did not reach its name, for a message after
// "PROGRAM: ": `what_failed` ("write", "create") names the step for a
// plain failure. Empty when the file is in place.
std::string result_message(const ResultFile& f, const char* what_failed);

#pragma once

#include <sys/types.h>
#include <climits>
#include <cstddef>
#include <ostream>
#include <string>

#include "terminal/error_sink.h"

// A result file (a trajectory file, a chart) is never left half-written
// under its name: it holds either its old content or the whole new one.
//
// - An absent name or a regular file is written to a new hidden file
//   beside its final target (".NAME.XXXXXX") and renamed over the name by
//   commit_result once it is complete. It takes the old file's owner and
//   group (where permitted), mode, ACL and extended attributes. Every
//   symlink on the way is followed (relative targets against the link's
//   directory), so a link stays a link; replacing splits a hard link.
// - Links are followed only as the kernel's protected_symlinks allows, on
//   every part of the path: in a sticky world-writable directory, a link
//   that belongs neither to the user nor to the directory's owner is not
//   followed.
// - Where the name cannot be replaced that way (the directory takes no new
//   file, the file is read-only, it is another user's in a sticky
//   directory, a link is not followed, its file system is full, the final
//   rename is refused, or the name turned into a link, FIFO or directory
//   meanwhile), the old file stays untouched and the whole new one is kept
//   in a fresh directory of the user's under $TMPDIR (else /tmp): made
//   once a program start, opened once, every file in it created through
//   that descriptor under a hidden name and given its own name only when
//   whole. Nothing is ever copied over a regular file or written into one
//   in place.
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
    char target[PATH_MAX] = {};  // `name` with its symlinks followed (replace, aside)
    // The text's home until commit: the hidden file beside `target`
    // (replace), or the hidden file's name in the kept-aside directory
    // (aside).
    char temporary[PATH_MAX] = {};
    int temporary_slot = -1;  // the clean-up's, for `temporary`
    // The file being written, to tell it from any other that takes its
    // place meanwhile.
    unsigned long long device = 0, inode = 0;
    bool had_old_file = false;  // a regular file stood at `target` when it was opened
    // Why the name itself is not replaced (aside, kept): a text of this
    // unit's, or else the errno value `refusal_error`.
    const char* refusal = nullptr;
    int refusal_error = 0;
    // What refused, said before the errno value's text ("its directory
    // takes no new file"); none for a refusal of this unit's own.
    const char* refusal_where = nullptr;
    int error = 0;                   // errno value of the first failure; 0 while all went well
    unsigned long long written = 0;  // bytes handed to the file so far
    // The complete new file's absolute path once it is kept aside, checked
    // in place; empty otherwise.
    char kept[PATH_MAX] = {};
    // A hidden file beside the name that could not be removed once its
    // text was kept aside (absolute), and why; empty when there is none.
    char leftover[PATH_MAX] = {};
    int leftover_error = 0;
};

// Opens `name` as above. On failure returns false with `error` set.
bool open_result(ResultFile& f, const char* name);

// Writes all of `text`; on failure sets `error` and takes nothing more. A
// file system that fills up moves the new file, whole so far, aside.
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
// there) or `error` is set and nothing new is left anywhere.
bool commit_result(ResultFile& f);

// Gives up a file that is not to be committed: closes it and removes its
// temporary file.
void discard_result(ResultFile& f);

// What became of one file that did not reach its name, for a message
// after "PROGRAM: ": `what_failed` ("write", "create") names the step for
// a plain failure. Empty when the file is in place.
std::string result_message(const ResultFile& f, const char* what_failed);

// Says on `errors` what became of the files that did not reach their
// names: the kept ones with their reasons (one
// line for all where the reason is one; `all_of_them` names them all
// together, as "the trajectory files") and then one line that says where
// the new ones are and that the old ones are unchanged. `what_failed[k]`
// names the step that failed for a plain failure of files[k]. A file in
// place, or whose failure was reported already (`reported[k]`), says
// nothing.
void report_results(const ErrorSink& errors, ResultFile* const* files, const char* const* what_failed,
                    const bool* reported, std::size_t count, const char* all_of_them);

// A note on where the files kept aside go when $TMPDIR could not take
// them ("$TMPDIR ... : the new files are kept under /tmp instead"), once a
// start; empty otherwise.
std::string aside_directory_note();

// The system calls that write a result file's text, make its hidden file
// beside the name and rename it over the name: the system's own, unless a
// test puts others in their place to have a full disk, a directory that
// takes no new file or a refused rename without root or a file system of
// its own. Set them between runs only, never while files are open.
struct ResultFileCalls {
    ssize_t (*write)(int fd, const void* text, std::size_t length);
    int (*make_temporary)(char* name_template, int flags);  // as mkostemp
    int (*rename)(const char* from, const char* to);
};
ResultFileCalls& result_file_calls();

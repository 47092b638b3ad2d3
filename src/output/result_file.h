#pragma once

#include <climits>
#include <cstddef>

// A result file (a trajectory file, a chart) is never left half-written
// under its name: it holds either its old content or the whole new one.
//
// - An absent name or a regular file is written to a new hidden file
//   beside it (".NAME.XXXXXX"), which commit_result renames over the name
//   once it is complete; it takes the old file's owner and group (where
//   permitted), mode, ACL and extended attributes. A symlink is followed
//   to its final target (relative targets against the link's directory):
//   the temporary file goes beside the target and replaces it, so the link
//   stays a link. Replacing splits a hard link.
// - A FIFO or a device (or a link to one) is written through, as it is,
//   and never replaced; opening a FIFO never waits for a reader.
// - A regular file the user may not write is refused, not replaced.
// - Where the directory takes no new file, or no rename over the old one
//   (a sticky directory whose file belongs to another user), the old file
//   is overwritten in place as the last resort: only at commit, from a
//   complete copy (in $TMPDIR, or the temporary file beside it), so that
//   a failed or interrupted run keeps the old content; the text is written
//   straight into it only when no such copy can be made. A file cut that
//   way is named as such (`cut`).
//
// Every temporary file is known to the fatal-signal clean-up while it
// exists.
struct ResultFile {
    const char* name = nullptr;  // as given, for messages
    int fd = -1;                 // where the text goes; -1 when not open
    enum Kind { replace, stage, through, in_place } kind = replace;
    char target[PATH_MAX] = {};      // `name` with its symlinks followed
    char temporary[PATH_MAX] = {};   // the text's home until commit (replace, stage)
    int temporary_slot = -1;         // the clean-up's, for `temporary`
    int in_place_slot = -1;          // the clean-up's, while `target` is written in place
    int error = 0;                   // errno value of the first failure; 0 while all went well
    unsigned long long written = 0;  // bytes handed to the file so far
    bool cut = false;                // `target` was written in place and is incomplete
};

// Opens `name` as above. On failure returns false with `error` set.
bool open_result(ResultFile& f, const char* name);

// Writes all of `text`; on failure sets `error` and takes nothing more.
bool write_result(ResultFile& f, const char* text, std::size_t length);

// Closes the file once all is written, giving a replacement the old
// file's owner, mode, ACL and attributes. Returns true when it was opened
// and every write and the close succeeded; otherwise the temporary file is
// removed and the name keeps its old content (unless `cut`).
bool close_result(ResultFile& f);

// Puts a closed, complete file in place of its name. Returns false, with
// `error` set and the temporary file removed, when that fails.
bool commit_result(ResultFile& f);

// Gives up a file that is not to be committed: closes it and removes its
// temporary file.
void discard_result(ResultFile& f);

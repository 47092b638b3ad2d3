#pragma once

#include <sys/types.h>

// What a replacement takes from the file it replaces.

// The mode a new file gets by the umask: 0666 less it.
mode_t usual_mode_for_new_files();

// Gives the new file `fd` what the old one at `target` had: owner and
// group where permitted, mode (set-id bits only for the same owner and
// group), ACL and other extended attributes where they can be set; the
// usual mode where no regular file was there. Only the mode is a failure
// (false, errno set): an attribute the file system refuses is left out.
bool take_old_metadata(int fd, const char* target);

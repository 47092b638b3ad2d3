#pragma once

#include <cstddef>

// The fresh directory of this program start where results that cannot
// take their names are kept: made once, on first need, under $TMPDIR when
// that is a place no other user can change under it (a sticky directory,
// or the user's own that only they may write), else under /tmp; opened
// once, and every file in it made through that descriptor. Known to the
// fatal-signal clean-up, and removed at exit while empty.

// Whether it is there, made now where it was not; false with errno set
// where it cannot be (tried once a start).
bool have_aside_directory();

// Its descriptor and absolute path, once it is there.
int aside_directory_fd();
const char* aside_directory_path();

// Six letters or digits, as mkstemp's, at `x`: from the kernel's random
// source, else from the clock and a count.
void fill_random(char* x, std::size_t count);

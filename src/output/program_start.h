#pragma once

// What every executable of the project does first, before it reads or
// writes anything:
// - descriptors 0, 1 and 2 are opened on /dev/null where closed, so that
//   no file it opens takes their place (a diagnostic would land in it);
// - SIGPIPE and SIGXFSZ are ignored, so that a reader gone early or a
//   file-size limit shows as a failed write, reported like any other;
// - a hard CPU-time limit (bash's `ulimit -t`) gets SIGXCPU, which cleans
//   up, before the kernel's SIGKILL: the soft limit a second below it, or
//   for a limit of a second, a CPU-time timer at three quarters of it;
// - memory exhausted anywhere, in any thread, ends the program with
//   "PROGRAM: memory exhausted" and status 1, its temporary files removed.
// Returns false when the descriptors cannot be opened.
bool start_program(const char* program);

// Ends the program as memory exhausted does: the message, status 1, the
// temporary files removed. For an allocation that fails without throwing:
// where the memory ran out already at the start, the C++ library had no
// room for its reserve of exceptions either, and throwing its bad_alloc
// would fail as a program fault instead.
[[noreturn]] void end_with_memory_exhausted();

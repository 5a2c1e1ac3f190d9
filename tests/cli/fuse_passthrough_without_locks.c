/* SPDX-License-Identifier: MIT (this file; the example it includes is libfuse's, GPL-2.0) */
/* libfuse's pass-through example file system, as Debian's libfuse3-dev ships it,
   with one change: flock succeeds for everyone at once, as on file systems whose
   locks do nothing (some FUSE, 9p and network ones). A test fixture, never installed. */
#define HAVE_SETXATTR 1
#define HAVE_UTIMENSAT 1
#define main passthrough_example_main
#include "passthrough.c"
#undef main

static int flock_that_locks_nothing(const char* path, struct fuse_file_info* fi, int op) {
  (void)path;
  (void)fi;
  (void)op;
  return 0;
}

int main(int argc, char* argv[]) {
  struct fuse_operations operations = xmp_oper;
  operations.flock = flock_that_locks_nothing;
  umask(0);
  return fuse_main(argc, argv, &operations, NULL);
}

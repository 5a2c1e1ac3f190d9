// Preloaded into xordecode-cli by tests: makes every open for an unnamed
// file (O_TMPFILE) fail with EOPNOTSUPP, as on a file system without them
// (FUSE, NFS), so that the named temporary-file branch runs on any machine.
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>

namespace {

using OpenAt = int (*)(int, const char*, int, ...);
using Open = int (*)(const char*, int, ...);

// O_TMPFILE contains the O_DIRECTORY bit on Linux, so the whole mask is compared; a plain non-zero
// test would also reject ordinary directory opens.
bool Unnamed(int flags) { return (flags & O_TMPFILE) == O_TMPFILE; }

// Callers pass a mode only when the flags create a file, and reading an absent variadic argument
// is undefined. With O_RDONLY, for example, args stays untouched and the result is 0.
mode_t ModeArgument(int flags, va_list args) {
  return (flags & O_CREAT) != 0 || Unnamed(flags) ? static_cast<mode_t>(va_arg(args, unsigned)) : 0;
}

}  // namespace

// extern "C" keeps the symbol unmangled, so that it takes the place of the C library's function.
// RTLD_NEXT skips this library in the lookup; without it the wrapper would find itself and
// recurse. The static holds the result after the first forwarded call.
#define XORDECODE_FORWARD_OPENAT(name)                                       \
  extern "C" int name(int dir, const char* path, int flags, ...) {          \
    va_list args;                                                            \
    va_start(args, flags);                                                   \
    const mode_t mode = ModeArgument(flags, args);                           \
    va_end(args);                                                            \
    if (Unnamed(flags)) {                                                    \
      errno = EOPNOTSUPP;                                                    \
      return -1;                                                             \
    }                                                                        \
    static const auto real = reinterpret_cast<OpenAt>(dlsym(RTLD_NEXT, #name)); \
    return real(dir, path, flags, mode);                                     \
  }
// Same steps for the calls that take no directory descriptor. Forwarding a mode of 0 is harmless
// when the caller gave none, since open ignores it unless a file is created.
#define XORDECODE_FORWARD_OPEN(name)                                         \
  extern "C" int name(const char* path, int flags, ...) {                   \
    va_list args;                                                            \
    va_start(args, flags);                                                   \
    const mode_t mode = ModeArgument(flags, args);                           \
    va_end(args);                                                            \
    if (Unnamed(flags)) {                                                    \
      errno = EOPNOTSUPP;                                                    \
      return -1;                                                             \
    }                                                                        \
    static const auto real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, #name)); \
    return real(path, flags, mode);                                          \
  }

// Programs built with large-file support may call the 64 names instead, so both spellings are
// covered; #name makes each wrapper look up its own counterpart.
XORDECODE_FORWARD_OPENAT(openat)
XORDECODE_FORWARD_OPENAT(openat64)
XORDECODE_FORWARD_OPEN(open)
XORDECODE_FORWARD_OPEN(open64)

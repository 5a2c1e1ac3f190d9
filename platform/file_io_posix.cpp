// POSIX implementation of the file layer.
#include "platform/file_io.h"
#include "rules/messages.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

namespace decoding::fileio {

namespace {

std::error_code LastError() { return {errno, std::generic_category()}; }
std::error_code LastError(int error) { return {error, std::generic_category()}; }

volatile std::sig_atomic_t gInterruptRequested = 0;
// Written by RequestInterrupt so that a poll already waiting wakes up; a
// request that comes between the flag check and the poll is not lost.
int gWakeFds[2] = {-1, -1};

// Waits until fd is ready for events; false when an interrupt is requested
// first. Readiness includes errors and hang-ups, which the next call reports.
bool AwaitReady(int fd, short events) {
  pollfd p[2] = {{fd, events, 0}, {gWakeFds[0], POLLIN, 0}};
  for (;;) {
    if (gInterruptRequested) return false;
    int r = ::poll(p, 2, -1);
    if (r < 0 && errno == EINTR) continue;
    if (p[1].revents != 0) return false;
    return true;
  }
}

// Sleeps up to milliseconds; false when an interrupt is requested meanwhile.
bool PauseUnlessInterrupted(int milliseconds) {
  if (gInterruptRequested) return false;
  pollfd p{gWakeFds[0], POLLIN, 0};
  ::poll(&p, 1, milliseconds);
  return !gInterruptRequested;
}

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::int64_t ModifiedNanoseconds(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

void SyncDirectory(const std::string& directory, std::error_code& ec) {
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;  // Nothing to flush through; the rename itself succeeded.
  // Some file systems cannot sync a directory (EINVAL); the rename stands regardless.
  if (::fsync(fd) != 0 && errno != EINVAL) ec = LastError();
  ::close(fd);
}

bool IsRegularFile(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Asked afresh at each wait: the name may have been replaced meanwhile.
bool IsFifo(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// The kernel's protected-symlinks rule (fs.protected_symlinks = 1): a link in
// a sticky, world-writable folder is followed only by its owner or when the
// folder's owner owns it. Applied here even when the kernel's switch is off.
bool MayFollow(const std::string& link, const struct stat& linkStat) {
  if (linkStat.st_uid == ::geteuid()) return true;
  struct stat folder {};
  if (::stat(DirectoryOf(link).c_str(), &folder) != 0) return false;
  const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
  return !shared || folder.st_uid == linkStat.st_uid;
}

// The folder's name as the kernel resolves it, every link followed; empty
// when it cannot be resolved.
std::string RealFolder(const std::string& folder) {
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(folder.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : std::string();
}

// The descriptor number when path names an entry of this process's own
// descriptor folder (/proc/self/fd/N, also reached as /dev/fd/N, /dev/stdout
// or /proc/<own pid>/fd/N), or -1. Decided by where the kernel resolves the
// folder, not by the spelling: another process's /proc/PID/fd, or a plain
// folder that merely looks like one, is an ordinary name.
int OwnDescriptorNamed(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
  if (name.empty() || name.size() > 9 || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return -1;
  const std::string folder = RealFolder(DirectoryOf(path));
  struct statfs fs {};
  if (folder.empty() || ::statfs(folder.c_str(), &fs) != 0 || fs.f_type != PROC_SUPER_MAGIC) return -1;
  if (folder != RealFolder("/proc/self/fd") && folder != RealFolder("/proc/thread-self/fd")) return -1;
  int number = 0;
  for (char c : name) number = number * 10 + (c - '0');
  return number;
}

// What an output name leads to after following symbolic links.
struct ResolvedOutput {
  std::string path;     // the final name, where a replacement goes
  bool exists = false;  // st is valid
  struct stat st {};
  int descriptor = -1;  // the name stands for this descriptor of the process
};

ResolvedOutput ResolveOutput(const std::string& target, std::error_code& ec) {
  ResolvedOutput out;
  out.path = target;
  for (int hop = 0; hop <= 40; ++hop) {
    // Reopening the file behind a descriptor would start it afresh (and
    // replace it): a name for a descriptor means that descriptor.
    if ((out.descriptor = OwnDescriptorNamed(out.path)) >= 0) return out;
    struct stat st {};
    if (::lstat(out.path.c_str(), &st) != 0) {
      if (errno != ENOENT) {
        ec = LastError();
      } else if (hop > 0) {
        // A link the kernel resolves without a name (/proc/self/fd/1 to a
        // pipe) leads to something real; any other leads nowhere.
        struct stat followed {};
        if (::stat(target.c_str(), &followed) == 0 && !S_ISREG(followed.st_mode)) {
          out.path = target;
          out.exists = true;
          out.st = followed;
        } else {
          ec = FileErrc::kDanglingSymlink;
        }
      }
      return out;
    }
    if (!S_ISLNK(st.st_mode)) {
      out.exists = true;
      out.st = st;
      return out;
    }
    if (!MayFollow(out.path, st)) {
      ec = FileErrc::kUnsafeSymlink;
      return out;
    }
    std::string next(PATH_MAX, '\0');
    ssize_t n = ::readlink(out.path.c_str(), next.data(), next.size());
    if (n < 0) {
      ec = LastError();
      return out;
    }
    if (static_cast<std::size_t>(n) >= next.size()) {
      ec = LastError(ENAMETOOLONG);
      return out;
    }
    next.resize(static_cast<std::size_t>(n));
    out.path = next.front() == '/' ? next : DirectoryOf(out.path) + "/" + next;
  }
  ec = LastError(ELOOP);
  return out;
}

// Gives the replacement the owner, group and mode of the file it replaces,
// as far as this process may; set-id bits go when ownership cannot be kept.
void CopyOwnerAndMode(int fd, const struct stat& old, std::error_code& ec) {
  auto refused = [](int error) { return error == EPERM || error == EINVAL || error == EOPNOTSUPP; };
  struct stat now {};
  if (::fstat(fd, &now) != 0) {
    ec = LastError();
    return;
  }
  if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
      if (!refused(errno)) {
        ec = LastError();
        return;
      }
      // An ordinary user may still hand the file to one of its groups.
      if (now.st_gid != old.st_gid && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0 && !refused(errno)) {
        ec = LastError();
        return;
      }
    }
    if (::fstat(fd, &now) != 0) {
      ec = LastError();
      return;
    }
  }
  mode_t mode = old.st_mode & 07777;
  if (now.st_uid != old.st_uid) mode &= ~static_cast<mode_t>(S_ISUID);
  if (now.st_gid != old.st_gid) mode &= ~static_cast<mode_t>(S_ISGID);
  // A file system without modes (vfat) keeps the narrow creation mode.
  if (::fchmod(fd, mode) != 0 && !refused(errno)) ec = LastError();
}

}  // namespace

void PrepareInterruptRequests() {
  if (gWakeFds[0] < 0 && ::pipe2(gWakeFds, O_CLOEXEC | O_NONBLOCK) != 0) gWakeFds[0] = gWakeFds[1] = -1;
}

void RequestInterrupt() noexcept {
  gInterruptRequested = 1;
  if (gWakeFds[1] >= 0) {
    const int saved = errno;
    [[maybe_unused]] ssize_t n = ::write(gWakeFds[1], "!", 1);
    errno = saved;
  }
}

bool InterruptRequested() noexcept { return gInterruptRequested != 0; }

std::string SystemErrorText(const std::error_code& ec) { return TrimSystemText(ec.message()); }

std::string AbsolutePath(const std::string& path) {
  if (path.empty()) return path;
  std::string joined;
  if (path.front() == '/') {
    joined = path;
  } else {
    char* cwd = ::getcwd(nullptr, 0);
    if (cwd == nullptr) return path;
    joined = cwd;
    std::free(cwd);
    joined += '/';
    joined += path;
  }
  // Only "." parts and doubled slashes go: ".." after a link would name
  // another folder than the one the kernel resolves.
  std::string shown;
  std::size_t start = 0;
  while (start <= joined.size()) {
    std::size_t end = joined.find('/', start);
    if (end == std::string::npos) end = joined.size();
    const std::string_view part(joined.data() + start, end - start);
    if (!part.empty() && part != ".") {
      shown += '/';
      shown += part;
    }
    start = end + 1;
  }
  return shown.empty() ? "/" : shown;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ---- IoBuffer ----

IoBuffer::IoBuffer(std::size_t size) : data_(nullptr), size_(size) {
  // Faulting in a fresh buffer page by page costs more than decoding a small
  // file; a huge page is mapped by one fault.
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  const std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
  void* memory = nullptr;
  if (::posix_memalign(&memory, kHugePage, rounded == 0 ? kHugePage : rounded) != 0) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  ::madvise(memory, rounded, MADV_HUGEPAGE);  // only advice: without huge pages it still works
#endif
  data_ = static_cast<std::uint8_t*>(memory);
}

IoBuffer::~IoBuffer() { std::free(data_); }

// ---- InputFile ----

InputFile InputFile::OpenExclusive(const std::string& path, std::error_code& ec, bool streamsToo) {
  ec.clear();
  if ((ec = detail::InjectedFault(FileOperation::kOpenSource))) return {};
  // Another decode may publish a new file under this name between our open
  // and our lock; the hold is then on a file nobody will read again, so the
  // name is opened afresh (the lockfile pattern). Bounded, as each round
  // means another decode finished.
  for (int attempt = 0; attempt < 10; ++attempt) {
    // O_NONBLOCK keeps a FIFO without writer from hanging the open; it is
    // refused below anyway.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      ec = LastError();
      return {};
    }
    InputFile file;
    file.handle_ = fd;
    file.owned_ = true;

    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      ec = LastError();
      return {};
    }
    if (S_ISDIR(st.st_mode)) {
      ec = std::make_error_code(std::errc::is_a_directory);
      return {};
    }
    if (!S_ISREG(st.st_mode)) {
      if (!streamsToo) {
        ec = FileErrc::kNotRegularFile;
        return {};
      }
      // Left non-blocking: the read waits in poll, where an interrupt gets
      // through, and a FIFO whose writer has not come yet is not at its end.
      file.mayBlock_ = true;
      file.stream_ = true;
      return file;
    }
    // Advisory stand-in for an exclusive share mode: a second decode of the
    // same file fails to open while this one holds it.
    // A file system without flock support (ENOLCK, EOPNOTSUPP) still decodes.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno != ENOLCK && errno != EOPNOTSUPP && errno != EINVAL) {
      ec = (errno == EWOULDBLOCK) ? make_error_code(FileErrc::kDecodingElsewhere) : LastError();
      return {};
    }
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0 || named.st_dev != st.st_dev || named.st_ino != st.st_ino) continue;

    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    file.size_ = static_cast<std::uint64_t>(st.st_size);
    file.modifiedAt_ = ModifiedNanoseconds(st);
    return file;
  }
  ec = FileErrc::kDecodingElsewhere;
  return {};
}

InputFile InputFile::StandardInput() {
  InputFile file;
  file.handle_ = STDIN_FILENO;
  struct stat st {};
  if (::fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode)) {
    off_t position = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
    if (position >= 0 && position <= st.st_size)
      file.size_ = static_cast<std::uint64_t>(st.st_size - position);
  } else {
    file.mayBlock_ = true;
  }
  return file;
}

std::size_t InputFile::Read(std::span<std::uint8_t> buffer, std::error_code& ec) {
  ec.clear();
  if ((ec = detail::InjectedFault(FileOperation::kRead))) return 0;
  std::size_t want = std::min<std::size_t>(buffer.size(), SSIZE_MAX);
  for (;;) {
    // A pipe may wait for ever; the wait, not the read, is where an
    // interrupt must get through.
    if (mayBlock_ && !AwaitReady(handle_, POLLIN)) {
      ec = FileErrc::kInterrupted;
      return 0;
    }
    ssize_t n = ::read(handle_, buffer.data(), want);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) {
      if (gInterruptRequested) {
        ec = FileErrc::kInterrupted;
        return 0;
      }
      if (errno != EINTR) mayBlock_ = true;  // someone left it non-blocking
      continue;
    }
    ec = LastError();
    return 0;
  }
}

std::optional<FileId> InputFile::Id() const {
  struct stat st {};
  if (::fstat(handle_, &st) != 0) return std::nullopt;
  return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

void InputFile::CheckUnchanged(std::error_code& ec) const {
  ec.clear();
  if (!owned_ || stream_) return;  // a stream has no state of its own to compare
  struct stat st {};
  if (::fstat(handle_, &st) != 0) {
    ec = LastError();
    return;
  }
  if (!size_ || static_cast<std::uint64_t>(st.st_size) != *size_ || ModifiedNanoseconds(st) != modifiedAt_)
    ec = FileErrc::kSourceChanged;
}

// Renaming over an open file is allowed here: the hold lasts until the
// replacement is in place, so a second decode cannot read the old content.
void InputFile::AllowReplacing() noexcept {}

void InputFile::Close() noexcept {
  if (owned_) ::close(handle_);  // Closing also drops the flock.
  owned_ = false;
}

// ---- OutputFile ----

void OutputFile::Discard() noexcept {
  if (open_ && owned_) ::close(handle_);
  open_ = false;
  if (!temporaryPath_.empty()) ::unlink(temporaryPath_.c_str());
  temporaryPath_.clear();
}

OutputFile OutputFile::CreateReplacing(const std::string& targetPath, std::error_code& ec, bool regularOnly) {
  ec.clear();
  if ((ec = detail::InjectedFault(FileOperation::kCreateOutput))) return {};
  OutputFile out;

  // Checked before anything is read: a name too long, a link loop or a
  // link to nowhere would otherwise only fail at the very end.
  const ResolvedOutput resolved = ResolveOutput(targetPath, ec);
  if (ec) return {};
  out.targetPath_ = resolved.path;

  if (resolved.descriptor >= 0) {
    if (regularOnly) {
      ec = FileErrc::kNotRegularFile;
      return {};
    }
    // Only a descriptor the program was started with is the caller's: exec
    // closed every inherited one marked close-on-exec, and every descriptor
    // this program opens itself is so marked.
    // One open for reading only is refused now rather than at the first write.
    const int flags = ::fcntl(resolved.descriptor, F_GETFD);
    const int mode = ::fcntl(resolved.descriptor, F_GETFL);
    if (flags < 0 || (flags & FD_CLOEXEC) != 0 || mode < 0 || (mode & O_ACCMODE) == O_RDONLY) {
      ec = LastError(EBADF);
      return {};
    }
    // Written as it stands, like standard output: ">>" keeps appending.
    out.handle_ = resolved.descriptor;
    out.open_ = true;
    out.mayBlock_ = !IsRegularFile(resolved.descriptor);
    return out;
  }

  if (resolved.exists && !S_ISREG(resolved.st.st_mode)) {
    if (S_ISDIR(resolved.st.st_mode)) {
      ec = std::make_error_code(std::errc::is_a_directory);
      return {};
    }
    if (regularOnly) {
      ec = FileErrc::kNotRegularFile;
      return {};
    }
    // A device or FIFO named on purpose is written as it is. Non-blocking,
    // so that waiting for a FIFO's reader can be interrupted.
    for (;;) {
      int fd = ::open(targetPath.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (fd >= 0) {
        out.handle_ = fd;
        out.owned_ = out.open_ = out.mayBlock_ = true;
        return out;
      }
      // ENXIO means "no reader yet" only for a FIFO: a socket or a missing
      // device gives it too, and would be waited for for ever.
      if (errno != EINTR && (errno != ENXIO || !IsFifo(targetPath))) {
        ec = LastError();
        return {};
      }
      // A FIFO without reader: the open succeeds only once one comes.
      if (!PauseUnlessInterrupted(50)) {
        ec = FileErrc::kInterrupted;
        return {};
      }
    }
  }

  // A replacement starts no wider than the file it replaces; a new file
  // gets what any new file gets (0666 less the umask).
  const mode_t mode = resolved.exists ? (resolved.st.st_mode & 0600) : 0666;
  const std::string directory = DirectoryOf(out.targetPath_);
  // An unnamed file vanishes with the process, however it ends; it gets a
  // name only once complete. Where the file system cannot, a named one.
  int fd = ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (fd >= 0) {
    out.anonymous_ = true;
  } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    ec = LastError();
    return {};
  } else {
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      std::string candidate = directory + "/" + detail::TemporaryFileName();
      fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
      if (fd >= 0) {
        out.temporaryPath_ = std::move(candidate);
      } else if (errno != EEXIST) {
        ec = LastError();
        return {};
      }
    }
    if (fd < 0) {
      ec = std::make_error_code(std::errc::file_exists);
      return {};
    }
  }
  out.handle_ = fd;
  out.owned_ = out.open_ = true;
  if (resolved.exists) {
    CopyOwnerAndMode(fd, resolved.st, ec);
    if (ec) return {};
  }
  return out;
}

OutputFile OutputFile::StandardOutput() {
  OutputFile out;
  out.handle_ = STDOUT_FILENO;
  out.open_ = true;
  out.mayBlock_ = !IsRegularFile(STDOUT_FILENO);
  return out;
}

void OutputFile::Write(std::span<const std::uint8_t> data, std::error_code& ec) {
  ec.clear();
  if ((ec = detail::InjectedFault(FileOperation::kWrite))) return;
  const std::uint8_t* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    if (mayBlock_ && !AwaitReady(handle_, POLLOUT)) {
      ec = FileErrc::kInterrupted;
      return;
    }
    ssize_t n = ::write(handle_, p, std::min<std::size_t>(left, SSIZE_MAX));
    if (n > 0) {
      p += n;
      left -= static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (errno != EINTR) mayBlock_ = true;
    } else {
      ec = n < 0 ? LastError() : std::make_error_code(std::errc::io_error);
    }
    // A termination request (SIGPIPE among them) ends the write whatever
    // the call returned.
    if (gInterruptRequested) ec = FileErrc::kInterrupted;
    if (ec) return;
  }
}

void OutputFile::Flush(std::error_code& ec) {
  ec.clear();
  if ((ec = detail::InjectedFault(FileOperation::kFlush))) return;
  if (!open_) return;
  if (anonymous_ || !temporaryPath_.empty()) {
    if (::fsync(handle_) != 0) ec = LastError();
    return;
  }
  // Written directly: a pipe or terminal cannot be synced.
  if (owned_) {
    open_ = false;
    if (::close(handle_) != 0 && errno != EINTR) ec = LastError();
  }
}

void OutputFile::Publish(std::error_code& ec) {
  ec.clear();
  if ((ec = detail::InjectedFault(FileOperation::kPublish))) return;
  if (!anonymous_ && temporaryPath_.empty()) return;
  const std::string directory = DirectoryOf(targetPath_);
  if (anonymous_) {
    // A name of its own first: rename then replaces the target atomically.
    const std::string self = "/proc/self/fd/" + std::to_string(handle_);
    for (int attempt = 0; attempt < 100 && temporaryPath_.empty(); ++attempt) {
      std::string candidate = directory + "/" + detail::TemporaryFileName();
      int linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW);
      if (linked != 0 && errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0)
        linked = ::linkat(handle_, "", AT_FDCWD, candidate.c_str(), AT_EMPTY_PATH);
      if (linked == 0) {
        temporaryPath_ = std::move(candidate);
      } else if (errno != EEXIST) {
        ec = LastError();
        return;
      }
    }
    if (temporaryPath_.empty()) {
      ec = std::make_error_code(std::errc::file_exists);
      return;
    }
  }
  open_ = false;
  if (::close(handle_) != 0 && errno != EINTR) {
    ec = LastError();
    return;
  }
  if (::rename(temporaryPath_.c_str(), targetPath_.c_str()) != 0) {
    ec = LastError();
    return;
  }
  temporaryPath_.clear();
  published_ = true;
  SyncDirectory(directory, ec);
}

std::optional<FileId> OutputFile::DirectId() const {
  if (anonymous_ || !temporaryPath_.empty() || !open_) return std::nullopt;
  struct stat st {};
  if (::fstat(handle_, &st) != 0) return std::nullopt;
  return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace decoding::fileio

// SPDX-License-Identifier: MIT
// Linux implementation of the file layer.
#include "platform/file_io.h"
#include "platform/file_io_detail.h"
#include "platform/replace_policy_linux.h"
#include "platform/temporary_file_linux.h"
#include "rules/messages.h"
#include "rules/path_text.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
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

std::string DirectoryOf(const std::string& path) { return decoding::DirectoryOf(path, kPosixPathDelimiters); }

std::int64_t ModifiedNanoseconds(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

std::string BaseNameOf(const std::string& path) { return std::string(FileNameOf(path, kPosixPathDelimiters)); }

FileId IdOf(const struct stat& st) {
  return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// Flushes the folder's entries (the rename) to disk.
void SyncDirectory(int folder, std::error_code& ec) {
  // An O_PATH handle cannot be synced; a readable one opened through it can.
  int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
  const std::string_view name = FileNameOf(path, kPosixPathDelimiters);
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
    if (!replace_policy::MayFollow(out.path, st)) {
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

// ---- The steps of OutputFile::CreateReplacing ----

// Whether the replacement may go through the descriptor a name stands for:
// only one the program was started with is the caller's (exec closed every
// inherited one marked close-on-exec, and every descriptor this program
// opens itself is so marked), and one open for reading only is refused now
// rather than at the first write.
bool MayWriteThroughDescriptor(int descriptor, bool regularOnly, std::error_code& ec) {
  if (regularOnly) {
    ec = FileErrc::kNotRegularFile;
    return false;
  }
  const int flags = ::fcntl(descriptor, F_GETFD);
  const int mode = ::fcntl(descriptor, F_GETFL);
  if (flags < 0 || (flags & FD_CLOEXEC) != 0 || mode < 0 || (mode & O_ACCMODE) == O_RDONLY) {
    ec = LastError(EBADF);
    return false;
  }
  return true;
}

// Whether st is the file that holds the place of a standard stream the
// program was started without (the null device, on a descriptor of the
// program's own): reached under any name (another mount of /proc too), it
// reads and writes as that stream does, closed.
bool HoldsAClosedStreamsPlace(const struct stat& st) {
  for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    const int flags = ::fcntl(stream, F_GETFD);
    struct stat held {};
    if (flags >= 0 && (flags & FD_CLOEXEC) != 0 && ::fstat(stream, &held) == 0 &&
        held.st_dev == st.st_dev && held.st_ino == st.st_ino)
      return true;
  }
  return false;
}

// Opens a device or FIFO named on purpose, to be written as it is.
// Non-blocking, so that waiting for a FIFO's reader can be interrupted.
UniqueHandle OpenDeviceOrFifo(const std::string& path, const struct stat& st, bool regularOnly, std::error_code& ec) {
  if (S_ISDIR(st.st_mode)) {
    ec = std::make_error_code(std::errc::is_a_directory);
    return {};
  }
  if (regularOnly) {
    ec = FileErrc::kNotRegularFile;
    return {};
  }
  for (;;) {
    UniqueHandle fd(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened {};
    if (fd && ::fstat(fd.Get(), &opened) == 0 && HoldsAClosedStreamsPlace(opened)) {
      ec = LastError(EBADF);
      return {};
    }
    if (fd) return fd;
    // ENXIO means "no reader yet" only for a FIFO: a socket or a missing
    // device gives it too, and would be waited for for ever.
    if (errno != EINTR && (errno != ENXIO || !IsFifo(path))) {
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

// The folder is resolved once: every later step is taken relative to it,
// so swapping it for a link meanwhile redirects nothing. Readable when
// possible, for listing and flushing it.
UniqueHandle OpenFolder(const std::string& directory, std::error_code& ec) {
  UniqueHandle folder(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder && errno == EACCES) folder = UniqueHandle(::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder) ec = LastError();
  return folder;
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

// ---- UniqueHandle, TemporaryName ----

bool UniqueHandle::Close() noexcept {
  if (handle_ == kNoHandle) return true;
  // After EINTR the descriptor is gone all the same (Linux).
  return ::close(std::exchange(handle_, kNoHandle)) == 0 || errno == EINTR;
}

void TemporaryName::Remove() noexcept {
  if (!name_.empty() && folder_) ::unlinkat(folder_.Get(), name_.c_str(), 0);
  name_.clear();
}

// ---- InputFile ----

// How a decode learns that its source's bytes changed while it read them.
// Size and modification time alone miss a rewrite within one tick of a
// coarse clock (a second on some file systems) or one whose writer set the
// time back, and the time moves on events that leave the bytes alone
// (fallocate, touch). An inotify watch sees every write, but releasing an
// inotify instance waits for a kernel grace period: 5-18 ms per decode on a
// quiet machine, several times a whole copy of a small file. Measured as
// whole processes that open and read a 4 KiB file on tmpfs, each paired with
// one that checks nothing (101 pairs, 2 cores under a load of 8; grace
// periods end sooner on a busy machine, so these are the low end), median
// time added: the bytes read again and compared +0.16 ms; a watch released
// at once +2.8 ms, released by a helper thread +2.8 ms, left open for the
// process's exit +1.6 ms (the exit releases it, and the parent waits for
// the exit); fanotify, for root only, +1.3 ms. So a source up to
// kContentCheckLimit keeps a digest of its bytes as read and compares it with
// one of the file read again, which sees every change of the bytes and
// nothing else. A larger one, whose reading again would cost more than the
// watch, gets the watch, for writes only (IN_MODIFY, which a fallocate that
// keeps the size raises too). Whole decodes against the watch of the
// earlier build, same machine: 1 MiB +2.6 ms, 4 MiB +2.4 ms, 8 MiB +12 ms
// (a copy of the bytes instead of a digest had cost +35 ms at 1 MiB, in page
// faults). Without inotify (its limits reached), size and modification time
// decide.
void InputFile::PrepareChangeCheck(std::uint64_t size) {
  if (size <= kContentCheckLimit && !detail::ChangeWatchForced()) {
    compareContent_ = true;
    return;
  }
  UniqueHandle watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!watch) return;
  const std::string self = "/proc/self/fd/" + std::to_string(file_.Get());
  if (::inotify_add_watch(watch.Get(), self.c_str(), IN_MODIFY) >= 0) watch_ = std::move(watch);
}

InputFile InputFile::OpenExclusive(const std::string& path, std::error_code& ec, bool streamsToo) {
  return Open(path, ec, streamsToo, true);
}

InputFile InputFile::OpenForLook(const std::string& path, std::error_code& ec, bool streamsToo) {
  return Open(path, ec, streamsToo, false);
}

InputFile InputFile::Open(const std::string& path, std::error_code& ec, bool streamsToo, bool forDecode) {
  ec.clear();
  if ((ec = detail::InjectedFault(FileOperation::kOpenSource))) return {};
  // Another decode may publish a new file under this name between our open
  // and our lock; the hold is then on a file nobody will read again, so the
  // name is opened afresh (the lockfile pattern). Bounded, as each round
  // means another decode finished.
  for (int attempt = 0; attempt < 10; ++attempt) {
    // O_NONBLOCK keeps a FIFO without writer from hanging the open; it is
    // refused below anyway.
    InputFile file;
    file.kind_ = HandleKind::kDirect;
    file.file_ = UniqueHandle(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.file_) {
      ec = LastError();
      return {};
    }
    const int fd = file.file_.Get();

    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      ec = LastError();
      return {};
    }
    if (S_ISDIR(st.st_mode)) {
      ec = std::make_error_code(std::errc::is_a_directory);
      return {};
    }
    if (HoldsAClosedStreamsPlace(st)) {
      ec = LastError(EBADF);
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
      file.namedStream_ = true;
      return file;
    }
    if (forDecode) {
      // Advisory stand-in for an exclusive share mode: a second decode of the
      // same file fails to open while this one holds it.
      // A file system without flock support (ENOLCK, EOPNOTSUPP) still decodes.
      if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno != ENOLCK && errno != EOPNOTSUPP && errno != EINVAL) {
        ec = (errno == EWOULDBLOCK) ? make_error_code(FileErrc::kDecodingElsewhere) : LastError();
        return {};
      }
      struct stat named {};
      if (::stat(path.c_str(), &named) != 0 || named.st_dev != st.st_dev || named.st_ino != st.st_ino) continue;
      file.PrepareChangeCheck(static_cast<std::uint64_t>(st.st_size));
    }

    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    file.size_ = static_cast<std::uint64_t>(st.st_size);
    file.modifiedAt_ = ModifiedNanoseconds(st);
    return file;
  }
  // The name kept moving to other files: no lock of another decode was met.
  ec = FileErrc::kSourceChanged;
  return {};
}

InputFile InputFile::StandardInput() {
  InputFile file;
  file.stream_ = STDIN_FILENO;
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
    if (mayBlock_ && !AwaitReady(Handle(), POLLIN)) {
      ec = FileErrc::kInterrupted;
      return 0;
    }
    ssize_t n = ::read(Handle(), buffer.data(), want);
    if (n >= 0) {
      if (compareContent_) readDigest_.Add(buffer.first(static_cast<std::size_t>(n)));
      return static_cast<std::size_t>(n);
    }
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
  if (::fstat(Handle(), &st) != 0) return std::nullopt;
  return IdOf(st);
}

std::optional<std::uint32_t> InputFile::Permissions() const {
  struct stat st {};
  if (::fstat(Handle(), &st) != 0) return std::nullopt;
  return replace_policy::CopyPermissions(st);
}

void InputFile::CheckUnchanged(std::error_code& ec) const {
  ec.clear();
  if (!file_ || namedStream_) return;  // a stream has no state of its own to compare
  struct stat st {};
  if (::fstat(file_.Get(), &st) != 0) {
    ec = LastError();
    return;
  }
  if (!size_ || static_cast<std::uint64_t>(st.st_size) != *size_) {
    ec = FileErrc::kSourceChanged;
    return;
  }
  if (compareContent_) {
    // Bytes from a file of size 0 that still says 0: one that does not know
    // its size (/proc), whose content is made as it is read.
    if (*size_ == 0 && readDigest_.Length() > 0) return;
    // Read again up to one byte past what was read, which tells a file that
    // ran on; in small blocks, which stay in the cache.
    constexpr std::size_t kBlock = std::size_t{64} << 10;
    const std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[kBlock]);
    if (!block) {
      ec = std::make_error_code(std::errc::not_enough_memory);
      return;
    }
    detail::ContentDigest now;
    const std::uint64_t limit = readDigest_.Length() + 1;
    while (now.Length() < limit) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, limit - now.Length()));
      const ssize_t n = ::pread(file_.Get(), block.get(), want, static_cast<off_t>(now.Length()));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        ec = LastError();
        return;
      }
      if (n == 0) break;
      now.Add({block.get(), static_cast<std::size_t>(n)});
    }
    if (now.Length() != readDigest_.Length() || now.Value() != readDigest_.Value()) ec = FileErrc::kSourceChanged;
    return;
  }
  // Any event at all: the watch asks for nothing but writes. Polled, not
  // read, so that a second check sees it too.
  pollfd p{watch_.Get(), POLLIN, 0};
  if (watch_) {
    if (::poll(&p, 1, 0) > 0) ec = FileErrc::kSourceChanged;
  } else if (ModifiedNanoseconds(st) != modifiedAt_) {
    ec = FileErrc::kSourceChanged;
  }
}

// Renaming over an open file is allowed here: the hold lasts until the
// replacement is in place, so a second decode cannot read the old content.
void InputFile::AllowReplacing() noexcept {}

// ---- OutputFile ----

OutputFile OutputFile::CreateReplacing(const std::string& targetPath, std::error_code& ec, bool regularOnly,
                                       std::optional<std::uint32_t> newFilePermissions) {
  ec.clear();
  if ((ec = detail::InjectedFault(FileOperation::kCreateOutput))) return {};
  // Checked before anything is read: a name too long, a link loop or a
  // link to nowhere would otherwise only fail at the very end.
  const ResolvedOutput resolved = ResolveOutput(targetPath, ec);
  if (ec) return {};

  OutputFile out;
  if (resolved.descriptor >= 0) {
    // Reopening the file behind it would start it afresh: written as it
    // stands, like standard output (">>" keeps appending).
    if (!MayWriteThroughDescriptor(resolved.descriptor, regularOnly, ec)) return {};
    out.stream_ = resolved.descriptor;
    out.mayBlock_ = !IsRegularFile(resolved.descriptor);
    return out;
  }
  if (resolved.exists && !S_ISREG(resolved.st.st_mode)) {
    // The kernel's protected-FIFOs rule, applied here as its
    // protected-regular one is: a FIFO planted in a shared folder by
    // another user would hand the decoded bytes to that user.
    if (!regularOnly && S_ISFIFO(resolved.st.st_mode) &&
        replace_policy::PlantedInSharedFolder(resolved.path, resolved.st)) {
      ec = std::make_error_code(std::errc::permission_denied);
      return {};
    }
    out.file_ = OpenDeviceOrFifo(targetPath, resolved.st, regularOnly, ec);
    if (ec) return {};
    out.kind_ = HandleKind::kDirect;
    out.mayBlock_ = true;
    return out;
  }

  // A replacement in the target's folder.
  out.targetPath_ = resolved.path;
  out.targetName_ = BaseNameOf(resolved.path);
  // Such a name could be taken for, or replace, another decode's file.
  if (detail::IsTemporaryFileName(out.targetName_)) {
    ec = FileErrc::kTemporaryName;
    return {};
  }
  out.temporary_ = TemporaryName(OpenFolder(DirectoryOf(resolved.path), ec));
  if (ec) return {};
  const int folder = out.temporary_.Folder();
  const replace_policy::ReplacedFile old = replace_policy::FindReplacedFile(folder, out.targetName_, ec);
  if (ec) return {};
  if (old.handle) out.replacedId_ = IdOf(old.st);

  // A replacement starts no wider than the file it replaces; a new file
  // no wider than its source (as cp makes it), under the umask.
  const mode_t mode = replace_policy::CreationMode(old.handle ? std::optional<mode_t>(old.st.st_mode) : std::nullopt,
                                                   newFilePermissions);
  temporary_files::NewTemporaryFile created =
      temporary_files::CreateTemporaryFile(folder, out.targetName_, mode, ec);
  if (ec) return {};
  out.kind_ = created.name.empty() ? HandleKind::kUnnamedTemporary : HandleKind::kNamedTemporary;
  out.temporary_.Set(std::move(created.name));
  out.file_ = std::move(created.handle);
  if (old.handle) {
    replace_policy::CopyOwnerAndMode(out.file_.Get(), old.handle.Get(), old.st, ec);
    if (ec) return {};
  }
  return out;
}

OutputFile OutputFile::StandardOutput() {
  OutputFile out;
  out.stream_ = STDOUT_FILENO;
  out.mayBlock_ = !IsRegularFile(STDOUT_FILENO);
  return out;
}

void OutputFile::Write(std::span<const std::uint8_t> data, std::error_code& ec) {
  ec.clear();
  if ((ec = detail::InjectedFault(FileOperation::kWrite))) return;
  const std::uint8_t* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    if (mayBlock_ && !AwaitReady(Handle(), POLLOUT)) {
      ec = FileErrc::kInterrupted;
      return;
    }
    ssize_t n = ::write(Handle(), p, std::min<std::size_t>(left, SSIZE_MAX));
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
  if (Temporary()) {
    if (file_ && ::fsync(file_.Get()) != 0) ec = LastError();
    return;
  }
  // Written directly: a pipe or terminal cannot be synced.
  if (!file_.Close()) ec = LastError();
}

void OutputFile::Publish(std::error_code& ec) {
  ec.clear();
  if ((ec = detail::InjectedFault(FileOperation::kPublish))) return;
  if (!Temporary() || !file_) return;
  const int folder = temporary_.Folder();
  if (temporary_.Name().empty()) {
    temporary_.Set(temporary_files::LinkUnnamedTemporary(file_.Get(), folder, targetName_, ec));
    if (ec) return;
  }
  // Closed before the rename, so that an error the close reports (a network
  // file system's delayed write) keeps the old output; a copy of the handle
  // stays open to take the temporary mark off the published file. Without
  // that copy nothing is renamed.
  const UniqueHandle held(::fcntl(file_.Get(), F_DUPFD_CLOEXEC, 0));
  if (!held) {
    ec = LastError();
    return;
  }
  if (!file_.Close()) {
    ec = LastError();
  } else if (requiredTarget_) {
    struct stat now {};
    if (::fstatat(folder, targetName_.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || IdOf(now) != *requiredTarget_)
      ec = FileErrc::kSourceChanged;
  }
  if (!ec) {
    // Where locks do nothing, another decode may have moved this file aside
    // (taking it for a leftover) and a third taken the name since: what the
    // name holds now is not this content, and not this decode's to remove.
    struct stat mine {}, named {};
    if (::fstat(held.Get(), &mine) != 0 ||
        ::fstatat(folder, temporary_.Name().c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || IdOf(mine) != IdOf(named)) {
      ec = LastError(ENOENT);
      temporary_.Keep();
      return;
    }
  }
  if (!ec && ::renameat(folder, temporary_.Name().c_str(), folder, targetName_.c_str()) != 0) ec = LastError();
  if (ec) return;
  temporary_.Keep();
  published_ = true;
  // A mark left by a kill right here names the temporary name, which the
  // output does not have: it is never taken for a leftover.
  temporary_files::UnmarkTemporary(held.Get());
  SyncDirectory(folder, ec);
}

std::optional<FileId> OutputFile::DirectId() const {
  if (Temporary() || Handle() == kNoHandle) return std::nullopt;
  struct stat st {};
  // A character device (the null device, a terminal) never gives back what
  // is written to it: reading and writing one is no loop.
  if (::fstat(Handle(), &st) != 0 || S_ISCHR(st.st_mode)) return std::nullopt;
  return IdOf(st);
}

}  // namespace decoding::fileio

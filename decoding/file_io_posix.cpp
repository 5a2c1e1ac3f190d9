// POSIX implementation of the file layer.
#include "decoding/file_io.h"
#include "decoding/messages.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <new>
#include <string_view>
#include <utility>

namespace decoding::fileio {

namespace {

std::error_code LastError() { return {errno, std::generic_category()}; }

// Waits until fd is ready, for descriptors someone left in non-blocking mode.
void AwaitReady(int fd, short events) {
  pollfd p{fd, events, 0};
  ::poll(&p, 1, -1);
}

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}


void SyncDirectory(const std::string& directory, std::error_code& ec) {
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;  // Nothing to flush through; the rename itself succeeded.
  // Some file systems cannot sync a directory (EINVAL); the rename stands regardless.
  if (::fsync(fd) != 0 && errno != EINVAL) ec = LastError();
  ::close(fd);
}

}  // namespace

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

InputFile InputFile::OpenExclusive(const std::string& path, std::error_code& ec) {
  ec.clear();
  if ((ec = detail::InjectedFault(FileOperation::kOpenSource))) return {};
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
    ec = FileErrc::kNotRegularFile;
    return {};
  }
  // Advisory stand-in for an exclusive share mode: a second decode of the
  // same file fails to open while this one holds it.
  // A file system without flock support (ENOLCK, EOPNOTSUPP) still decodes.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno != ENOLCK && errno != EOPNOTSUPP && errno != EINVAL) {
    ec = (errno == EWOULDBLOCK) ? std::make_error_code(std::errc::device_or_resource_busy) : LastError();
    return {};
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  file.size_ = static_cast<std::uint64_t>(st.st_size);
  return file;
}

InputFile InputFile::StandardInput() {
  InputFile file;
  file.handle_ = STDIN_FILENO;
  struct stat st {};
  if (::fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode)) {
    off_t position = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
    if (position >= 0 && position <= st.st_size)
      file.size_ = static_cast<std::uint64_t>(st.st_size - position);
  }
  return file;
}

std::size_t InputFile::Read(std::span<std::uint8_t> buffer, std::error_code& ec) {
  ec.clear();
  if ((ec = detail::InjectedFault(FileOperation::kRead))) return 0;
  std::size_t want = std::min<std::size_t>(buffer.size(), SSIZE_MAX);
  for (;;) {
    ssize_t n = ::read(handle_, buffer.data(), want);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      AwaitReady(handle_, POLLIN);
      continue;
    }
    ec = LastError();
    return 0;
  }
}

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

OutputFile OutputFile::CreateReplacing(const std::string& targetPath, std::error_code& ec) {
  ec.clear();
  if ((ec = detail::InjectedFault(FileOperation::kCreateOutput))) return {};
  OutputFile out;
  out.targetPath_ = targetPath;

  struct stat st {};
  if (::stat(targetPath.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      // A device or pipe (/dev/null, /dev/stdout) is written as it is; a
      // folder fails here with the system's own text.
      int fd = ::open(targetPath.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      if (fd < 0) {
        ec = LastError();
        return {};
      }
      out.handle_ = fd;
      out.owned_ = out.open_ = true;
      return out;
    }
    struct stat link {};
    if (::lstat(targetPath.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      // Replace the file the link points to, and keep the link.
      if (char* real = ::realpath(targetPath.c_str(), nullptr)) {
        out.targetPath_ = real;
        std::free(real);
      }
    }
  }

  const std::string directory = DirectoryOf(out.targetPath_);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = directory + "/" + detail::TemporaryFileName();
    // 0666 before the umask: the permissions any newly created file gets.
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      out.handle_ = fd;
      out.owned_ = out.open_ = true;
      out.temporaryPath_ = std::move(candidate);
      return out;
    }
    if (errno != EEXIST) {
      ec = LastError();
      return {};
    }
  }
  ec = std::make_error_code(std::errc::file_exists);
  return {};
}

OutputFile OutputFile::StandardOutput() {
  OutputFile out;
  out.handle_ = STDOUT_FILENO;
  out.open_ = true;
  return out;
}

void OutputFile::Write(std::span<const std::uint8_t> data, std::error_code& ec) {
  ec.clear();
  if ((ec = detail::InjectedFault(FileOperation::kWrite))) return;
  const std::uint8_t* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(handle_, p, std::min<std::size_t>(left, SSIZE_MAX));
    if (n > 0) {
      p += n;
      left -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      AwaitReady(handle_, POLLOUT);
    } else {
      ec = n < 0 ? LastError() : std::make_error_code(std::errc::io_error);
      return;
    }
  }
}

void OutputFile::Flush(std::error_code& ec) {
  ec.clear();
  if ((ec = detail::InjectedFault(FileOperation::kFlush))) return;
  if (!open_) return;
  // Only a file of our own is synced: a pipe or terminal cannot be.
  if (!temporaryPath_.empty() && ::fsync(handle_) != 0) {
    ec = LastError();
    return;
  }
  if (owned_) {
    open_ = false;
    if (::close(handle_) != 0 && errno != EINTR) ec = LastError();
  }
}

void OutputFile::Publish(std::error_code& ec) {
  ec.clear();
  if ((ec = detail::InjectedFault(FileOperation::kPublish))) return;
  if (temporaryPath_.empty()) return;
  if (::rename(temporaryPath_.c_str(), targetPath_.c_str()) != 0) {
    ec = LastError();
    return;
  }
  temporaryPath_.clear();
  SyncDirectory(DirectoryOf(targetPath_), ec);
}

}  // namespace decoding::fileio

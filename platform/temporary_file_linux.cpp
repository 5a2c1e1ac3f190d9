// SPDX-License-Identifier: MIT
// Temporary files of a replacement, and the removal of what a killed decode
// left behind, without ever listing a folder.
//
// Each output has one temporary name of its own, derived from its name, so a
// decode looks at exactly one other file: the one under that name. A file
// there is removed only when it proves itself a leftover:
//   - a mark in an extended attribute (user.xordecode.temporary) names the
//     process that made it: machine, boot, pid namespace, pid and start
//     time. The process has ended (or the machine was restarted since) when
//     that pid is gone or runs another program started at another time.
//     A lock cannot tell this: on some FUSE, 9p and network file systems
//     flock succeeds for everyone. An owner or inode recorded elsewhere
//     would need a file of its own, itself left behind by a kill;
//     the attribute travels with the file and dies with it.
//   - between its creation and its mark, a file carries the sticky bit and
//     is empty (a mode no user gives a file of that name), so that a kill
//     between the two calls still leaves a file known as ours.
// Anything else stays: a user's file of the same name, one marked on another
// machine, one on a file system without extended attributes, a running
// decode's. The decode then takes a fresh random name, which nobody else
// ever removes, so two decodes into one output both finish.
#include "platform/temporary_file_linux.h"
#include "platform/file_io_detail.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>

namespace decoding::fileio::temporary_files {

namespace {

constexpr const char* kMarkAttribute = "user.xordecode.temporary";
constexpr std::string_view kMarkVersion = "xordecode-temporary-1";

std::error_code LastError() { return {errno, std::generic_category()}; }

std::string FirstLineOf(const char* path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The start time of process pid in clock ticks since boot (/proc/PID/stat,
// field 22); empty when it cannot be read.
std::optional<unsigned long long> StartTimeOf(const std::string& pid) {
  const std::string stat = FirstLineOf(("/proc/" + pid + "/stat").c_str());
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
    if (i == 22) return std::strtoull(field.c_str(), nullptr, 10);
  }
  return std::nullopt;
}

// This process as a mark names it; empty without /proc, where no later
// process could tell whether it still runs. Read afresh each time (a few
// small files), so that a forked child names itself.
std::optional<Maker> ThisProcess() {
  Maker maker;
  maker.machine = FirstLineOf("/etc/machine-id");
  if (maker.machine.empty()) {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) return std::nullopt;
    maker.machine = std::string("host:") + host;
  }
  maker.boot = FirstLineOf("/proc/sys/kernel/random/boot_id");
  char link[64] = {};
  const ssize_t n = ::readlink("/proc/self/ns/pid", link, sizeof link - 1);
  maker.pidNamespace = n > 0 ? std::string(link, static_cast<std::size_t>(n)) : std::string();
  maker.pid = std::to_string(::getpid());
  const std::optional<unsigned long long> start = StartTimeOf(maker.pid);
  if (maker.boot.empty() || maker.pidNamespace.empty() || !start) return std::nullopt;
  for (std::string* part : {&maker.machine, &maker.boot, &maker.pidNamespace})
    for (char& c : *part)
      if (c == ' ' || c == '\t' || c == '\n') c = '_';
  maker.start = *start;
  return maker;
}

// The mark of a file this process makes under name; empty where this
// process cannot be named (no /proc).
std::optional<std::string> MarkTextFor(std::string_view name) {
  std::optional<Maker> maker = ThisProcess();
  if (!maker) return std::nullopt;
  maker->name = std::string(name);
  return maker->Text();
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether the file open as fd (any handle, O_PATH too), found under name,
// is a leftover: made by a decode that has ended. outputOwner: the owner of
// the output the name is for.
bool IsLeftover(int fd, std::string_view name, uid_t outputOwner) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !MayBeJudged(st, ::geteuid(), outputOwner)) return false;
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  char value[1024];
  const ssize_t n = ::getxattr(self.c_str(), kMarkAttribute, value, sizeof value - 1);
  // Unmarked: a leftover only as a kill between creation and mark leaves one.
  if (n < 0) return errno == ENODATA && CutShortBeforeItsMark(st, ::time(nullptr));
  const std::optional<Maker> maker = Maker::Parse(std::string(value, static_cast<std::size_t>(n)));
  switch (JudgeMark(maker, name, ThisProcess())) {
    case MarkSays::kNotALeftover:
      return false;
    case MarkSays::kLeftover:
      return true;
    case MarkSays::kAskWhetherItRuns:
      break;
  }
  if (::kill(std::atoi(maker->pid.c_str()), 0) != 0 && errno == ESRCH) return true;
  // The pid may have been given to another process since.
  const std::optional<unsigned long long> start = StartTimeOf(maker->pid);
  return start && *start != maker->start;
}

enum class Take { kTaken, kBusy, kFailed };

// Creates candidate in folder for a replacement: marked, and still under
// that name once marked (a decode that took it for a leftover in the
// instant before may have moved it away). kBusy: the name holds another
// file, or this one was lost to such a decode.
Take TakeName(int folder, const std::string& candidate, mode_t mode, UniqueHandle& taken, std::error_code& ec) {
  // The mark is made ready first, so that only the one call that sets it
  // stands between the file's creation and its mark.
  const std::optional<std::string> mark = MarkTextFor(candidate);
  UniqueHandle fd(::openat(folder, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC,
                           mode | S_ISVTX));
  if (!fd) {
    if (errno == EEXIST) return Take::kBusy;
    ec = LastError();
    return Take::kFailed;
  }
  // Unmarked (no extended attributes), the file is never taken for a
  // leftover once the sticky bit is gone.
  if (mark) ::fsetxattr(fd.Get(), kMarkAttribute, mark->data(), mark->size(), 0);
  struct stat created {}, named {};
  bool failed = ::fstat(fd.Get(), &created) != 0;
  if (!failed && ::fchmod(fd.Get(), created.st_mode & 07777 & ~static_cast<mode_t>(S_ISVTX)) != 0)
    failed = errno != EPERM && errno != EOPNOTSUPP && errno != EINVAL;
  if (failed) {
    ec = LastError();
    struct stat now {};
    if (::fstatat(folder, candidate.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(now, created))
      ::unlinkat(folder, candidate.c_str(), 0);
    return Take::kFailed;
  }
  if (::fstatat(folder, candidate.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(named, created))
    return Take::kBusy;
  taken = std::move(fd);
  return Take::kTaken;
}

}  // namespace

std::string Maker::Text() const {
  return std::string(kMarkVersion) + " " + machine + " " + boot + " " + pidNamespace + " " + pid + " " +
         std::to_string(start) + " " + name;
}

std::optional<Maker> Maker::Parse(const std::string& text) {
  std::istringstream in(text);
  std::string version;
  Maker maker;
  if (!(in >> version >> maker.machine >> maker.boot >> maker.pidNamespace >> maker.pid >> maker.start >> maker.name) ||
      version != kMarkVersion)
    return std::nullopt;
  return maker;
}

bool MayBeJudged(const struct stat& st, uid_t caller, uid_t outputOwner) {
  return S_ISREG(st.st_mode) && st.st_nlink == 1 && (st.st_uid == caller || st.st_uid == outputOwner);
}

bool CutShortBeforeItsMark(const struct stat& st, std::time_t now) {
  return (st.st_mode & S_ISVTX) != 0 && st.st_size == 0 && now - st.st_mtim.tv_sec >= kUnmarkedGraceSeconds;
}

MarkSays JudgeMark(const std::optional<Maker>& maker, std::string_view name, const std::optional<Maker>& self) {
  if (!maker || !self || maker->name != name || maker->machine != self->machine) return MarkSays::kNotALeftover;
  // This machine was started again since: every process of then has ended.
  if (maker->boot != self->boot) return MarkSays::kLeftover;
  if (maker->pidNamespace != self->pidNamespace) return MarkSays::kNotALeftover;
  if (std::atoi(maker->pid.c_str()) <= 0) return MarkSays::kNotALeftover;
  return MarkSays::kAskWhetherItRuns;
}

std::string TemporaryNameFor(std::string_view target, int slot) {
  // FNV-1a: stable across runs and builds. Two outputs of one folder that
  // share a name only share their slots.
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (unsigned char c : target) hash = (hash ^ c) * 0x100000001b3u;
  if (slot > 0) hash = (hash ^ (0x100u + static_cast<unsigned>(slot))) * 0x100000001b3u;
  char name[40];
  std::snprintf(name, sizeof name, ".xordecode-%016llx.tmp", static_cast<unsigned long long>(hash));
  return name;
}

std::string AsideNameFor(std::string_view temporary) {
  return TemporaryNameFor(std::string(temporary) + "\naside");
}

bool MarkTemporary(int fd, std::string_view name) {
  const std::optional<std::string> text = MarkTextFor(name);
  return text && ::fsetxattr(fd, kMarkAttribute, text->data(), text->size(), 0) == 0;
}

void UnmarkTemporary(int fd) noexcept {
  const int saved = errno;
  ::fremovexattr(fd, kMarkAttribute);
  errno = saved;
}

// A removal killed halfway (or whose unlink failed) left its placeholder or
// the leftover under the aside name of name: both are known as leftovers
// there, and go before name is taken or judged.
namespace {
void RemoveStaleAside(int folder, const std::string& name, uid_t outputOwner) {
  const std::string aside = AsideNameFor(name);
  if (const UniqueHandle stale(::openat(folder, aside.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
      stale && IsLeftover(stale.Get(), name, outputOwner)) {
    ::unlinkat(folder, aside.c_str(), 0);
  }
}
}  // namespace

bool RemoveLeftover(int folder, const std::string& name, uid_t outputOwner) noexcept {
  try {
    const std::string aside = AsideNameFor(name);
    RemoveStaleAside(folder, name, outputOwner);
    const UniqueHandle fd(::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!fd || !IsLeftover(fd.Get(), name, outputOwner)) return false;
    // A decode reading it by name holds it: left while it is read (and
    // where it cannot even be opened to ask, left too).
    {
      const std::string self = "/proc/self/fd/" + std::to_string(fd.Get());
      const UniqueHandle probe(::open(self.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
      if (!probe || (::flock(probe.Get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK)) return false;
    }
    // Removed by name, it could be another decode's new file that took the
    // name since the judgement: moved aside first, and judged again there as
    // the very file judged. The aside name is one per temporary name, so a
    // kill anywhere here leaves nothing that the next removal does not find.
    // It starts as a placeholder of this process's (marked like a
    // temporary file) that the move replaces, as network and FUSE file
    // systems rarely rename without replacing.
    {
      const UniqueHandle placeholder(
          ::openat(folder, aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600 | S_ISVTX));
      if (!placeholder) return false;  // another removal is at work
      // Marked as this process's, so that a kill from here on leaves a
      // placeholder the next removal knows at once as a leftover.
      MarkTemporary(placeholder.Get(), name);
    }
    if (::renameat(folder, name.c_str(), folder, aside.c_str()) != 0) {
      ::unlinkat(folder, aside.c_str(), 0);  // gone meanwhile: the placeholder goes too
      return false;
    }
    struct stat judged {}, moved {};
    if (::fstat(fd.Get(), &judged) == 0 && ::fstatat(folder, aside.c_str(), &moved, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(judged, moved) && IsLeftover(fd.Get(), name, outputOwner)) {
      return ::unlinkat(folder, aside.c_str(), 0) == 0;
    }
    // A running decode's file after all (marked in the meantime): put back,
    // unless the name was taken again meanwhile (a link never replaces).
    // Left aside otherwise: that decode then fails cleanly, and its file is
    // a leftover under the aside name once it has ended.
    if (::renameat2(folder, aside.c_str(), folder, name.c_str(), RENAME_NOREPLACE) != 0 && errno != EEXIST &&
        ::linkat(folder, aside.c_str(), folder, name.c_str(), 0) == 0)
      ::unlinkat(folder, aside.c_str(), 0);
    return false;
  } catch (...) {
    return false;  // out of memory: the leftover stays
  }
}

namespace {
// Leftovers under the output's other temporary names, which a decode
// killed while others ran at once left: removed by the next decode, not
// only by the next one that needs that name.
void RemoveLeftoversBeside(int folder, const std::string& target, int taken, uid_t outputOwner) {
  for (int slot = 0; slot < kTemporarySlots; ++slot)
    if (slot != taken) RemoveLeftover(folder, TemporaryNameFor(target, slot), outputOwner);
}

// The owner of the file now under target in folder; the caller when there
// is none.
uid_t OwnerOfOutput(int folder, const std::string& target) {
  struct stat st {};
  return ::fstatat(folder, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) ? st.st_uid
                                                                                                 : ::geteuid();
}
}  // namespace

UniqueHandle CreateNamedTemporary(int folder, const std::string& target, mode_t mode, std::string& name,
                                  std::error_code& ec) {
  ec.clear();
  UniqueHandle fd;
  const uid_t owner = OwnerOfOutput(folder, target);
  for (int slot = 0; slot < kTemporarySlots; ++slot) {
    const std::string candidate = TemporaryNameFor(target, slot);
    RemoveStaleAside(folder, candidate, owner);
    for (int round = 0; round < 2; ++round) {
      const Take take = TakeName(folder, candidate, mode, fd, ec);
      if (take == Take::kTaken) {
        name = candidate;
        RemoveLeftoversBeside(folder, target, slot, owner);
        return fd;
      }
      if (take == Take::kFailed) return {};
      if (round == 0 && !RemoveLeftover(folder, candidate, owner)) break;
    }
  }
  // Every slot holds a running decode's file or someone else's.
  ec = FileErrc::kTemporaryNamesInUse;
  return {};
}

namespace {
// An unnamed file in folder; a test may take them away, as a file system
// without them (FUSE, NFS) does, to see what the named branch leaves behind.
UniqueHandle CreateUnnamedFile(int folder, mode_t mode) {
  if (detail::NamedTemporaryFilesForced()) {
    errno = EOPNOTSUPP;
    return {};
  }
  return UniqueHandle(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
}
}  // namespace

NewTemporaryFile CreateTemporaryFile(int folder, const std::string& target, mode_t mode, std::error_code& ec) {
  NewTemporaryFile created{CreateUnnamedFile(folder, mode), {}};
  if (created.handle) {
    // Marked before it has a name, so that a kill between naming it and
    // putting it in place leaves a file the next decode knows as a leftover.
    MarkTemporary(created.handle.Get(), TemporaryNameFor(target));
    return created;
  }
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    ec = LastError();
    return {};
  }
  created.handle = CreateNamedTemporary(folder, target, mode, created.name, ec);
  return created;
}

std::string LinkUnnamedTemporary(int fd, int folder, const std::string& target, std::error_code& ec) {
  ec.clear();
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  // 0 when linked, else errno.
  auto link = [&](const std::string& name) {
    int linked = ::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW);
    // Without /proc, the descriptor itself; that needs CAP_DAC_READ_SEARCH
    // (or, from Linux 6.10, a file this process opened).
    if (linked != 0 && errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0)
      linked = ::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH);
    return linked == 0 ? 0 : errno;
  };
  const uid_t owner = OwnerOfOutput(folder, target);
  for (int slot = 0; slot < kTemporarySlots; ++slot) {
    const std::string candidate = TemporaryNameFor(target, slot);
    // The mark names the name the file stands under: slot 0's was set at
    // creation.
    if (slot > 0) MarkTemporary(fd, candidate);
    RemoveStaleAside(folder, candidate, owner);
    int error = link(candidate);
    if (error == EEXIST && RemoveLeftover(folder, candidate, owner)) error = link(candidate);
    if (error == 0) {
      RemoveLeftoversBeside(folder, target, slot, owner);
      return candidate;
    }
    if (error != EEXIST) {
      ec = {error, std::generic_category()};
      return {};
    }
  }
  ec = FileErrc::kTemporaryNamesInUse;
  return {};
}

}  // namespace decoding::fileio::temporary_files

// SPDX-License-Identifier: MIT
#include "platform/replace_policy_linux.h"

#include "rules/path_text.h"

#include <acl/libacl.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <unistd.h>

#include <cerrno>

namespace decoding::fileio::replace_policy {

namespace {

std::error_code LastError() { return {errno, std::generic_category()}; }

bool Unsupported(int error) { return error == ENOTSUP || error == EOPNOTSUPP; }

// The access ACL of an open file (a minimal one mirrors its mode); null with
// errno set when it cannot be read.
acl_t ReadAccessAcl(int fd) {
  // The handle may be O_PATH, which acl_get_fd cannot use; its /proc name can.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  acl_t acl = ::acl_get_file(self.c_str(), ACL_TYPE_ACCESS);
  if (acl == nullptr && errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0) acl = ::acl_get_fd(fd);
  return acl;
}

// Whether the kernel lets the caller write name in folder, counting an ACL
// too; only a plain "no" (EACCES) counts as no.
bool UserMayWrite(int folder, const std::string& name) {
  return ::faccessat(folder, name.c_str(), W_OK, AT_EACCESS) == 0 || errno != EACCES;
}

// Whether the file system forbids replacing the file (or changing the
// folder); unknown counts as no.
bool ReplacingForbiddenByFlags(int folder, const std::string& name) {
  auto forbidden = [](int dir, const char* path, int flags) {
    struct statx sx {};
    if (::statx(dir, path, flags | AT_STATX_DONT_SYNC, STATX_BASIC_STATS, &sx) != 0) return false;
    return FlagsForbidReplacing(sx.stx_attributes, sx.stx_attributes_mask);
  };
  return forbidden(folder, name.c_str(), AT_SYMLINK_NOFOLLOW) || forbidden(folder, "", AT_EMPTY_PATH);
}

}  // namespace

// ---- The rules ----

bool IsSharedFolder(mode_t folderMode) { return (folderMode & S_ISVTX) && (folderMode & S_IWOTH); }

bool MayReplaceInFolder(const struct stat& folder, const struct stat& file, uid_t caller) {
  return !IsSharedFolder(folder.st_mode) || file.st_uid == caller || file.st_uid == folder.st_uid;
}

bool MayFollowLink(const struct stat& folder, const struct stat& link, uid_t caller) {
  return link.st_uid == caller || !IsSharedFolder(folder.st_mode) || folder.st_uid == link.st_uid;
}

std::error_code RefusalByStat(const struct stat& folder, const struct stat& file, uid_t caller) {
  if (S_ISDIR(file.st_mode)) return std::make_error_code(std::errc::is_a_directory);
  if (!S_ISREG(file.st_mode)) return make_error_code(FileErrc::kNotRegularFile);
  if (!MayReplaceInFolder(folder, file, caller)) return std::make_error_code(std::errc::permission_denied);
  // 0444 is read-only for root too; another user's 0600 is not.
  if (caller == 0 && (file.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
    return std::make_error_code(std::errc::permission_denied);
  return {};
}

bool FlagsForbidReplacing(std::uint64_t attributes, std::uint64_t attributesKnown) {
  return (attributes & attributesKnown & (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND)) != 0;
}

std::optional<std::uint32_t> CopyPermissions(const struct stat& source) {
  if (!S_ISREG(source.st_mode)) return std::nullopt;
  return static_cast<std::uint32_t>(source.st_mode & 0777);
}

mode_t CreationMode(std::optional<mode_t> replacedMode, std::optional<std::uint32_t> newFilePermissions) {
  if (replacedMode) return *replacedMode & 0600;
  return static_cast<mode_t>(newFilePermissions.value_or(0666) & 0777);
}

bool AclKept(const AclCopy& copy) {
  if (copy.read && copy.set) return true;
  // A file system without ACLs cannot have had more than the mode.
  return Unsupported(copy.error) && (!copy.read || copy.mirrorsMode);
}

mode_t FinalMode(const struct stat& replaced, const struct stat& replacement, bool aclKept) {
  mode_t mode = replaced.st_mode & 07777;
  if (replacement.st_uid != replaced.st_uid) mode &= ~static_cast<mode_t>(S_ISUID);
  if (replacement.st_gid != replaced.st_gid) mode &= ~static_cast<mode_t>(S_ISGID);
  if (!aclKept) mode &= static_cast<mode_t>(S_ISUID | S_IRWXU);
  return mode;
}

bool ChangeRefused(int error) { return error == EPERM || error == EINVAL || error == EOPNOTSUPP; }

// ---- Their callers ----

bool MayFollow(const std::string& link, const struct stat& linkStat) {
  if (linkStat.st_uid == ::geteuid()) return true;
  struct stat folder {};
  if (::stat(decoding::DirectoryOf(link, kPosixPathDelimiters).c_str(), &folder) != 0) return false;
  return MayFollowLink(folder, linkStat, ::geteuid());
}

bool PlantedInSharedFolder(const std::string& path, const struct stat& st) {
  struct stat folder {};
  return ::stat(decoding::DirectoryOf(path, kPosixPathDelimiters).c_str(), &folder) == 0 &&
         !MayReplaceInFolder(folder, st, ::geteuid());
}

ReplacedFile FindReplacedFile(int folder, const std::string& name, std::error_code& ec) {
  ReplacedFile old{UniqueHandle(::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC))};
  if (!old.handle) {
    if (errno != ENOENT) {
      ec = LastError();
    } else if (ReplacingForbiddenByFlags(folder, name)) {
      // An append-only folder takes a new name but lets none go.
      ec = std::make_error_code(std::errc::operation_not_permitted);
    }
    return old;
  }
  const uid_t caller = ::geteuid();
  struct stat folderStat {};
  if (::fstat(old.handle.Get(), &old.st) != 0 || ::fstat(folder, &folderStat) != 0) {
    ec = LastError();
  } else if (const std::error_code refusal = RefusalByStat(folderStat, old.st, caller)) {
    // Not a regular file (something else took the name since it was
    // resolved), or one this caller may not replace.
    ec = refusal;
  } else if (caller != 0 && !UserMayWrite(folder, name)) {
    ec = std::make_error_code(std::errc::permission_denied);
  } else if (ReplacingForbiddenByFlags(folder, name)) {
    ec = std::make_error_code(std::errc::operation_not_permitted);
  }
  return old;
}

void CopyOwnerAndMode(int fd, int old, const struct stat& oldStat, std::error_code& ec) {
  struct stat now {};
  if (::fstat(fd, &now) != 0) {
    ec = LastError();
    return;
  }
  if (now.st_uid != oldStat.st_uid || now.st_gid != oldStat.st_gid) {
    if (::fchown(fd, oldStat.st_uid, oldStat.st_gid) != 0) {
      if (!ChangeRefused(errno)) {
        ec = LastError();
        return;
      }
      // An ordinary user may still hand the file to one of its groups.
      if (now.st_gid != oldStat.st_gid && ::fchown(fd, static_cast<uid_t>(-1), oldStat.st_gid) != 0 &&
          !ChangeRefused(errno)) {
        ec = LastError();
        return;
      }
    }
    if (::fstat(fd, &now) != 0) {
      ec = LastError();
      return;
    }
  }

  // The ACL is copied even when it only mirrors the mode: that removes one
  // the new file inherited from its folder's default ACL. Set before the
  // mode, which the kernel may strip of set-group-id while setting an ACL.
  AclCopy copy;
  if (acl_t acl = ReadAccessAcl(old)) {
    copy.read = true;
    copy.set = ::acl_set_fd(fd, acl) == 0;
    if (!copy.set) {
      copy.error = errno;
      copy.mirrorsMode = ::acl_equiv_mode(acl, nullptr) == 0;
    }
    ::acl_free(acl);
  } else {
    copy.error = errno;
  }
  // A file system without modes (vfat) keeps the narrow creation mode.
  if (::fchmod(fd, FinalMode(oldStat, now, AclKept(copy))) != 0 && !ChangeRefused(errno)) ec = LastError();
}

}  // namespace decoding::fileio::replace_policy

// SPDX-License-Identifier: MIT
// What an output may replace on Linux, and what the file that replaces it
// becomes: the kernel's rules for shared folders (protected-regular,
// -FIFOs, -symlinks), read-only and immutable files, and the owner, mode and
// ACL that a replacement takes over. The rules are pure functions of stat
// values and the caller's user id; the calls below them only ask the system
// for those values and apply the answer. Used by file_io_linux.cpp only.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

#include "platform/file_io.h"

namespace decoding::fileio::replace_policy {

// ---- The rules ----

// A folder where anyone may create files and only their owners may remove
// them: sticky and world-writable, as /tmp.
bool IsSharedFolder(mode_t folderMode);

// The kernel's protected-regular and protected-FIFOs rules
// (fs.protected_regular, fs.protected_fifos = 1): in a shared folder, a file
// or FIFO owned by neither the caller nor the folder's owner is not opened
// for writing. Replacing it by rename would go around that, and hand the
// output to whoever planted it.
bool MayReplaceInFolder(const struct stat& folder, const struct stat& file, uid_t caller);

// The kernel's protected-symlinks rule (fs.protected_symlinks = 1): a link
// in a shared folder is followed only by its owner or when the folder's
// owner owns it. Applied here even when the kernel's switch is off.
bool MayFollowLink(const struct stat& folder, const struct stat& link, uid_t caller);

// Why the file found under an output's name may not be replaced, as far as
// its stat and its folder's tell: a folder (is_a_directory), anything else
// but a regular file (FileErrc::kNotRegularFile), a file planted in a shared
// folder, or, for root, who may write anything, a file whose mode lets
// nobody write (permission_denied: a read-only file, as on Windows, is
// replaced by no one). Empty when they allow it; whether a caller other
// than root may write the file is then the kernel's to say (FindReplacedFile
// asks it), as it counts an ACL too.
std::error_code RefusalByStat(const struct stat& folder, const struct stat& file, uid_t caller);

// Whether statx's attributes forbid replacing a file or changing a folder:
// immutable or append-only, which even root cannot override without
// changing the flag first. attributesKnown: those the file system reports
// at all (stx_attributes_mask); one it does not report counts as unset.
bool FlagsForbidReplacing(std::uint64_t attributes, std::uint64_t attributesKnown);

// The permission bits a new copy of source should get (as cp gives them):
// its own, for a regular file; empty for anything else.
std::optional<std::uint32_t> CopyPermissions(const struct stat& source);

// The mode a replacement is created with, before any byte is written: no
// wider than the file it replaces (replacedMode: its owner's read and write
// bits), or, for a new name, than newFilePermissions (the source's; 0666
// when empty). The umask applies on top.
mode_t CreationMode(std::optional<mode_t> replacedMode, std::optional<std::uint32_t> newFilePermissions);

// What became of copying the replaced file's access ACL to the replacement.
struct AclCopy {
  bool read = false;         // the replaced file's ACL could be read
  bool set = false;          // and was set on the replacement
  int error = 0;             // errno of the step that failed
  bool mirrorsMode = false;  // the ACL read holds nothing but the mode
};
// Whether the replacement's access is what the replaced file's was: the ACL
// copied, or on a file system without ACLs none to copy (such a file cannot
// have had more than its mode).
bool AclKept(const AclCopy& copy);

// The mode bits a replacement ends with once it got the replaced file's
// owner as far as permitted (replacement: its stat then): the replaced
// file's, without set-user-id where the owner could not be kept and
// set-group-id where the group could not, and with the owner's permissions
// alone where the ACL was not kept, so that it is never wider than before.
mode_t FinalMode(const struct stat& replaced, const struct stat& replacement, bool aclKept);

// Whether an fchown or fchmod error means the change is not allowed or not
// supported here (an ordinary user; a file system without owners or
// modes), which leaves the replacement as it is, rather than a failure.
bool ChangeRefused(int error);

// ---- Their callers ----

// Whether the symbolic link link (linkStat: its lstat) may be followed
// (MayFollowLink); false when its folder cannot be looked at.
bool MayFollow(const std::string& link, const struct stat& linkStat);

// Whether path (st: its stat) was planted in a shared folder (not
// MayReplaceInFolder); false when its folder cannot be looked at.
bool PlantedInSharedFolder(const std::string& path, const struct stat& st);

// The file a replacement is to replace, as found in its folder now; held
// open (O_PATH) so that its ACL is read from that very file. Empty for a new
// name.
struct ReplacedFile {
  UniqueHandle handle;
  struct stat st {};
};

// The file under name in folder that a replacement is to replace, with ec
// set when it may not be replaced: RefusalByStat, then the kernel's answer
// for a user, then immutable or append-only flags (operation_not_permitted,
// what the rename would say once the whole source was read). For a new
// name, ec is set only where the folder takes no new name for good (append-
// only: the temporary file could neither be renamed into place nor removed).
ReplacedFile FindReplacedFile(int folder, const std::string& name, std::error_code& ec);

// Gives the replacement fd the owner, group, ACL and mode of the file it
// replaces (old, any handle on it; oldStat, its stat), as far as this
// process may: ChangeRefused errors leave a part as it is, and the mode is
// FinalMode's.
void CopyOwnerAndMode(int fd, int old, const struct stat& oldStat, std::error_code& ec);

}  // namespace decoding::fileio::replace_policy

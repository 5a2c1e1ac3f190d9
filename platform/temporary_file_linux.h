// SPDX-License-Identifier: MIT
// The temporary files of a replacement on Linux, from creation to
// publication: their creation (unnamed where the file system allows, else
// under the output's own temporary names), their names, the mark that tells
// them from anyone else's files, and the removal of one that a decode killed
// outright left behind. The judgement of a leftover is made of pure rules
// (MayBeJudged, CutShortBeforeItsMark, JudgeMark) and the calls that gather
// what they judge. Used by file_io_linux.cpp only.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/file_io.h"

namespace decoding::fileio::temporary_files {

// ---- Names ----

// How many temporary names an output has: decodes into it one at a time
// use the first; decodes at once take the next free one.
inline constexpr int kTemporarySlots = 8;

// The temporary name of slot 0 <= slot < kTemporarySlots that replacements
// of the output named target take in its folder: ".xordecode-" 16 hex
// digits of a hash of the name and slot ".tmp".
std::string TemporaryNameFor(std::string_view target, int slot = 0);

// Where a removal moves the leftover under the temporary name temporary
// while it judges it again; of the same pattern.
std::string AsideNameFor(std::string_view temporary);

// ---- Creation ----

// A replacement's new file. An unnamed file (O_TMPFILE; name empty) vanishes
// with the process, however it ends, and gets a name only once complete;
// where the file system has none, the file stands under one of the output's
// temporary names from the start.
struct NewTemporaryFile {
  UniqueHandle handle;
  std::string name;
};

// Creates the new file of a replacement of the output named target in
// folder: unnamed where the file system allows (and no test forces the named
// kind), else as CreateNamedTemporary does. Marked as this process's under
// the name it has or is to have. mode: the permission bits asked for (the
// umask applies). Empty with ec set on failure.
NewTemporaryFile CreateTemporaryFile(int folder, const std::string& target, mode_t mode, std::error_code& ec);

// Creates a temporary file for a replacement of the output named target in
// folder, under the first of its temporary names that holds nothing (or a
// leftover, removed); marked before it is returned. mode: the permission
// bits asked for (the umask applies). Empty with ec set on failure
// (FileErrc::kTemporaryNamesInUse when every name is taken); name says which was taken.
UniqueHandle CreateNamedTemporary(int folder, const std::string& target, mode_t mode, std::string& name,
                                  std::error_code& ec);

// Gives the unnamed (already marked) file fd the first free temporary name
// of the output named target in folder. Empty with ec set on failure.
std::string LinkUnnamedTemporary(int fd, int folder, const std::string& target, std::error_code& ec);

// ---- Marks ----

// Marks the open file fd as a temporary file of this process, to be known
// as name; false where the mark cannot be set (no extended attributes, no
// /proc): the file is then never taken for a leftover.
bool MarkTemporary(int fd, std::string_view name);
// Takes the mark off a published file, where it has one.
void UnmarkTemporary(int fd) noexcept;

// ---- Leftovers: the rules ----

// How long an unmarked file of ours must have stood unwritten before it
// counts as a creation that a kill cut short.
inline constexpr std::time_t kUnmarkedGraceSeconds = 10;

// Who made a temporary file, as its mark records it.
struct Maker {
  std::string machine;       // /etc/machine-id, else the host name
  std::string boot;          // this boot's random id
  std::string pidNamespace;  // pids are compared within one namespace only
  std::string pid;
  unsigned long long start = 0;  // of the process, in clock ticks since boot
  std::string name;              // the temporary name the file was made under

  // The mark's text, its fields separated by spaces.
  std::string Text() const;
  // The maker a mark's text records; empty for anything but a whole mark of
  // this version.
  static std::optional<Maker> Parse(const std::string& text);
};

// Whether the file under a temporary name (st: its stat) may be judged at
// all: a regular file with no second name (a user's hard link makes it
// theirs), owned by the caller or by outputOwner, the owner of the output
// the name is for, whose owner a decode gives its file. Any user can set a
// user.* attribute, and anyone may plant a file in a folder anyone may
// write: whatever its mark says, nobody else's file is judged (root would
// remove any).
bool MayBeJudged(const struct stat& st, uid_t caller, uid_t outputOwner);

// Whether an unmarked file (st) is as a kill between its creation and its
// mark leaves one: sticky and empty, a mode no user gives a file of that
// name, and unwritten for kUnmarkedGraceSeconds at now, long past the
// instant in which a running decode marks its own.
bool CutShortBeforeItsMark(const struct stat& st, std::time_t now);

// What a mark says of the file under name that carries it, read by this
// process (self: empty where it cannot name itself).
enum class MarkSays {
  kNotALeftover,      // not a mark of ours, not for this name, or not judged here
  kLeftover,          // made before this machine was last started
  kAskWhetherItRuns,  // made in this boot and pid namespace: ended if its process has
};
MarkSays JudgeMark(const std::optional<Maker>& maker, std::string_view name, const std::optional<Maker>& self);

// ---- Leftovers: removal ----

// Removes the file under name in folder when it is provably a leftover: a
// temporary file marked by a process that has ended, or one whose creation
// a kill interrupted before it could be marked, owned by the caller or by
// outputOwner (the owner of the output the name is for). Anything else (a
// user's file, a running decode's, one that cannot be judged) is left. True
// when something was removed.
bool RemoveLeftover(int folder, const std::string& name, uid_t outputOwner) noexcept;
inline bool RemoveLeftover(int folder, const std::string& name) noexcept {
  return RemoveLeftover(folder, name, ::geteuid());
}

}  // namespace decoding::fileio::temporary_files

// SPDX-License-Identifier: MIT
// The temporary files of a replacement on Linux: their names, the mark that
// tells them from anyone else's files, and the removal of one that a decode
// killed outright left behind. Used by file_io_linux.cpp only.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <system_error>

#include "platform/file_io.h"

namespace decoding::fileio::temporary_files {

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

// Marks the open file fd as a temporary file of this process, to be known
// as name; false where the mark cannot be set (no extended attributes, no
// /proc): the file is then never taken for a leftover.
bool MarkTemporary(int fd, std::string_view name);
// Takes the mark off a published file, where it has one.
void UnmarkTemporary(int fd) noexcept;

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

}  // namespace decoding::fileio::temporary_files

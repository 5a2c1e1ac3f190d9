// Path text: a path (UTF-8) split into its folder and its last component at a
// set of delimiters. Every split of a path in the program is made here; the
// platform layer chooses the set (platform::kNativePathDelimiters).
#pragma once

#include <string>
#include <string_view>

namespace decoding {

// The delimiters of the two platform families. A ":" is a delimiter only on
// Windows, where it ends a drive ("C:").
inline constexpr std::string_view kWindowsPathDelimiters = "\\/:";
inline constexpr std::string_view kPosixPathDelimiters = "/";

// The last component of path: all after its last delimiter.
std::string_view FileNameOf(std::string_view path, std::string_view delimiters);

// The folder part of path, as it can be made the current directory; empty
// when path has none. A root keeps its delimiter ("/", "C:\"), a drive alone
// its colon ("C:").
std::string_view FolderOf(std::string_view path, std::string_view delimiters);

// The folder to open to reach path's last component: FolderOf, or "." when
// path has no folder part and "C:." for a drive alone.
std::string DirectoryOf(std::string_view path, std::string_view delimiters);

// "decode" + the extension of path's last component (from its last "."), or
// "decode" alone; a bare name with no folder part.
std::string DecodedFileName(std::string_view sourcePath, std::string_view delimiters);

}  // namespace decoding

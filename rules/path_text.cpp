#include "rules/path_text.h"

namespace decoding {

// UTF-8 continuation bytes are all >= 0x80, so a byte-wise scan never
// mistakes half of a multi-byte character for a delimiter.

std::string_view FileNameOf(std::string_view path, std::string_view delimiters) {
  const std::size_t cut = path.find_last_of(delimiters);
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::string_view FolderOf(std::string_view path, std::string_view delimiters) {
  const std::size_t cut = path.find_last_of(delimiters);
  if (cut == std::string_view::npos) return {};
  const bool drives = delimiters.find(':') != std::string_view::npos;
  if (cut == 0 || (drives && (path[cut] == ':' || path[cut - 1] == ':'))) return path.substr(0, cut + 1);
  return path.substr(0, cut);
}

std::string DirectoryOf(std::string_view path, std::string_view delimiters) {
  const std::string_view folder = FolderOf(path, delimiters);
  if (folder.empty()) return ".";
  // A drive alone stands for its current folder, written out.
  if (folder.back() == ':' && delimiters.find(':') != std::string_view::npos) return std::string(folder) + ".";
  return std::string(folder);
}

std::string DecodedFileName(std::string_view sourcePath, std::string_view delimiters) {
  const std::string_view name = FileNameOf(sourcePath, delimiters);
  const std::size_t dot = name.rfind('.');
  std::string decoded = "decode";
  if (dot != std::string_view::npos) decoded.append(name.substr(dot));
  return decoded;
}

}  // namespace decoding

// DecodedFileName against its invariants, for both delimiter sets: the name
// is "decode" + a suffix of the path that holds no delimiter, and that
// suffix is the last component's extension (from its last ".") or nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "rules/path_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view delimiters =
      (data[0] & 1) != 0 ? decoding::kWindowsPathDelimiters : decoding::kPosixPathDelimiters;
  const std::string path(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string name = decoding::DecodedFileName(path, delimiters);

  if (name.rfind("decode", 0) != 0) std::abort();
  const std::string suffix = name.substr(6);
  if (suffix.find_first_of(delimiters) != std::string::npos) std::abort();
  if (suffix.size() > path.size() || path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0)
    std::abort();
  const std::size_t cut = path.find_last_of(delimiters);
  const std::string last = cut == std::string::npos ? path : path.substr(cut + 1);
  const std::size_t dot = last.rfind('.');
  if (suffix != (dot == std::string::npos ? std::string() : last.substr(dot))) std::abort();
  return 0;
}

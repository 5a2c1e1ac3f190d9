// SPDX-License-Identifier: MIT
// ParseKeyText against an independent model of the key grammar: leading
// zeros, then at most eight hexadecimal digits, nothing else.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "rules/key_rules.h"

namespace {

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The value the grammar gives, or -1 when the text is not a key.
std::int64_t ModelValue(const std::string& text) {
  if (text.empty()) return -1;
  for (char c : text)
    if (!IsHexDigit(c)) return -1;
  const std::size_t firstSignificant = text.find_first_not_of('0');
  if (firstSignificant == std::string::npos) return 0;
  const std::string significant = text.substr(firstSignificant);
  if (significant.size() > 8) return -1;
  return static_cast<std::int64_t>(std::strtoul(significant.c_str(), nullptr, 16));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::int64_t expected = ModelValue(text);
  try {
    const std::int32_t value = decoding::ParseKeyText(text);
    if (expected < 0 || static_cast<std::uint32_t>(value) != static_cast<std::uint32_t>(expected)) std::abort();
  } catch (const decoding::ConversionError& e) {
    if (expected >= 0) std::abort();
    // what() is a C string: a key text with a NUL byte shows up to it.
    const std::string message = "'$" + text + "' is not a valid integer value";
    if (std::string_view(e.what()) != std::string_view(message.c_str())) std::abort();
  }
  return 0;
}

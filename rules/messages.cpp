// SPDX-License-Identifier: MIT
#include "rules/messages.h"

#include <cstdio>
#include <exception>
#include <new>

namespace decoding {

namespace {

// The length of the well-formed UTF-8 sequence that starts at text[at], with
// its code point; 0 when none starts there (a stray continuation byte, an
// overlong form, a surrogate, a sequence cut short).
std::size_t Utf8SequenceAt(std::string_view text, std::size_t at, char32_t& code) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  char32_t least = 0;
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
    least = 0x10000;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) return 0;
    code = code << 6 | (next & 0x3Fu);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// The C0 and C1 controls, DEL, and the characters that reorder the text
// around them on a terminal that lays out right-to-left scripts.
bool IsControlCharacter(char32_t code) {
  return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x061C || code == 0x200E || code == 0x200F ||
         (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

void AppendEscaped(std::string& shown, unsigned char byte) {
  char escaped[5];
  std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
  shown += escaped;
}

}  // namespace

std::string TrimSystemText(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    auto c = static_cast<unsigned char>(text[end - 1]);
    if (c > 0x20 && c != '.') break;
    --end;
  }
  return std::string(text.substr(0, end));
}

std::string_view CaughtExceptionText() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return "Out of memory";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error";
  }
}

std::string DisplayText(std::string_view message) {
  std::string text(message);
  if (text.empty() || static_cast<unsigned char>(text.back()) > '.') text.push_back('.');
  return text;
}

std::string EscapeControlCharacters(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    char32_t code = 0;
    const std::size_t length = Utf8SequenceAt(text, at, code);
    if (length == 0) {
      const auto byte = static_cast<unsigned char>(text[at]);
      if (byte >= 0x80 && byte <= 0x9F)
        AppendEscaped(shown, byte);
      else
        shown += text[at];
      ++at;
      continue;
    }
    if (IsControlCharacter(code)) {
      for (std::size_t k = 0; k < length; ++k) AppendEscaped(shown, static_cast<unsigned char>(text[at + k]));
    } else {
      shown.append(text, at, length);
    }
    at += length;
  }
  return shown;
}

}  // namespace decoding

#include "rules/messages.h"

#include <exception>
#include <new>

namespace decoding {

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

}  // namespace decoding

// The pure rules of decoding: key text to key value and the byte transform
// (the output file's name is path text, path_text.h). Nothing here touches
// files or windows.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace decoding {

// Raised when a key text is not a valid hexadecimal number; what() is
// "'$<key text>' is not a valid integer value" without a final ".".
class ConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Converts key text (hex digits only, at most eight significant ones after any
// leading zeros) to its 32-bit value; throws ConversionError otherwise.
std::int32_t ParseKeyText(std::string_view keyText);

// XORs every byte of buffer with keyByte in place; touches nothing outside it.
void XorBytes(std::span<std::uint8_t> buffer, std::uint8_t keyByte) noexcept;

}  // namespace decoding

// SPDX-License-Identifier: MIT
// The pure rules of decoding: key text to key value, the byte transform, and
// the output file's name. Nothing here touches files or windows.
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

// Path delimiters of the two platform families, for DecodedFileName.
inline constexpr std::string_view kWindowsPathDelimiters = "\\/:";
inline constexpr std::string_view kPosixPathDelimiters = "/";

// "decode" + the extension of sourcePath (UTF-8), split at pathDelimiters
// (one of the constants above; platform::kNativePathDelimiters for this
// platform's); a bare name with no directory part.
std::string DecodedFileName(std::string_view sourcePath, std::string_view pathDelimiters);

}  // namespace decoding

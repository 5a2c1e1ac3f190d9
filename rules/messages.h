// SPDX-License-Identifier: MIT
// The texts that decoding shows to the user, and the rules that shape them.
#pragma once

#include <string>
#include <string_view>

namespace decoding {

// Prefixes of the system-error boxes; the system's text follows each.
inline constexpr std::string_view kCreateFileErrorPrefix = "CreateFile error: ";
inline constexpr std::string_view kReadFileErrorPrefix = "ReadFile error: ";
inline constexpr std::string_view kWriteFileErrorPrefix = "WriteFile error: ";
// The output stands in place, but flushing its folder failed.
inline constexpr std::string_view kUnconfirmedReplacePrefix =
    "WriteFile error: Replaced but could not be confirmed on disk: ";

// Caption of the system-error box (UTF-8).
inline constexpr std::string_view kErrorBoxCaption = "Ошибка";

// The line that follows an invalid key's message, saying what a key is.
inline constexpr std::string_view kKeyHintText = "The key is a hexadecimal number, for example 5A.";

// Removes trailing blanks, line ends (codes up to 0x20) and "." from a system text.
std::string TrimSystemText(std::string_view text);

// The message of the exception being handled, for a catch (...) block (and
// only there): "Out of memory" for std::bad_alloc, what() of any other
// std::exception, "Unknown error" for anything else. Valid while that
// exception is handled.
std::string_view CaughtExceptionText() noexcept;

// A raised error's message as the error display shows it: "." appended unless
// the last character's code is at or below that of ".".
std::string DisplayText(std::string_view message);

// text with every control character shown as \xHH (each of its bytes), so
// that a message carrying a user's name or argument cannot steer the terminal:
// the C0 controls, DEL, the C1 controls (U+0080-U+009F, and a lone byte
// 0x80-0x9F, which an 8-bit terminal takes as one) and the bidirectional
// controls (U+061C, U+200E, U+200F, U+202A-U+202E, U+2066-U+2069). Any other
// text, and bytes that are not UTF-8, stay as they are.
std::string EscapeControlCharacters(std::string_view text);

}  // namespace decoding

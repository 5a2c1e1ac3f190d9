// The table of file signatures that the key guess recognises: each implies a
// key from one byte of the encoded prefix and is then checked on the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace decoding {

// Checks what a signature's bytes alone cannot: header fields that must hold
// for a real file. Gets the whole decoded prefix.
using SignatureCheck = bool (*)(std::span<const std::uint8_t> decoded);

struct FileSignature {
  std::size_t offset;      // where bytes start in the file
  std::string_view bytes;  // the magic itself, at least one byte
  std::string_view what;   // what a match decodes to, for the user
  SignatureCheck check;    // null when bytes alone suffice (four or more)
};

// All signatures, more specific ones before the general ones they refine.
// Every entry with fewer than four bytes has a check.
std::span<const FileSignature> FileSignatures();

// True when count bytes starting at offset at lie within size bytes. Offsets
// read from the data can be near the top of size_t, where at + count wraps
// (on a 32-bit build a 32-bit field alone gets there), so the sum is never formed.
constexpr bool HoldsAt(std::size_t size, std::size_t at, std::size_t count) {
  return at <= size && count <= size - at;
}

// The text rule. Its limits leave room for the odd form feed or escape and for
// accented letters, while random bytes break them at once. Shares are in
// thousandths and compared in integers: in floating point a text exactly at a
// limit passed on one build and failed on another (the 32-bit x87 unit
// rounds 0.3 * n otherwise).
inline constexpr std::uint64_t kTextMaxControlPerMille = 5;
inline constexpr std::uint64_t kTextMaxHighPerMille = 300;

// True when count is at most perMille thousandths of n.
constexpr bool AtMostPerMille(std::uint64_t count, std::uint64_t n, std::uint64_t perMille) {
  return count * 1000 <= perMille * n;
}

// True for the control bytes that text does not hold: all below 0x20 except
// tab, line feed, form feed, carriage return and escape, and 0x7F. (NUL is
// one too, but the text rule allows none at all.)
constexpr bool IsTextControlByte(std::uint8_t b) {
  return (b < 0x20 && b != '\t' && b != '\n' && b != '\f' && b != '\r' && b != 0x1B) || b == 0x7F;
}

// True when bytes meet the text rule: no NUL, at most 0.5 % other control
// bytes, at most 30 % bytes at or above 0x80.
bool LooksLikeText(std::span<const std::uint8_t> bytes);

// True when bytes are valid UTF-8; a sequence cut at the end counts as valid.
bool IsValidUtf8(std::span<const std::uint8_t> bytes);

}  // namespace decoding

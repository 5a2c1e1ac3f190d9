// The text rule: when bytes read as text. Held here once for both its users,
// the signature checks (on decoded bytes) and the key guess (for every key at
// once, from the byte counts of the encoded prefix).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace decoding {

// Its limits leave room for the odd form feed or escape and for accented
// letters, while random bytes break them at once. Shares are in thousandths
// and compared in integers: in floating point a text exactly at a limit passed
// on one build and failed on another (the 32-bit x87 unit rounds 0.3 * n
// otherwise).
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

// How often each byte value occurs.
using ByteCounts = std::array<std::size_t, 256>;
ByteCounts CountBytes(std::span<const std::uint8_t> bytes);

// What the counted bytes turn into when each is XORed with a key.
struct TextReading {
  std::size_t total = 0;
  std::size_t nul = 0;
  std::size_t control = 0;  // IsTextControlByte
  std::size_t high = 0;     // at or above 0x80

  // The rule: no NUL, at most 0.5 % other control bytes, at most 30 % bytes
  // at or above 0x80.
  bool MeetsTextRule() const;
};
TextReading ReadAsText(const ByteCounts& counts, std::uint8_t key);

// True when bytes meet the text rule as they are.
bool LooksLikeText(std::span<const std::uint8_t> bytes);

// True when bytes are valid UTF-8; a sequence cut at the end counts as valid.
bool IsValidUtf8(std::span<const std::uint8_t> bytes);

}  // namespace decoding

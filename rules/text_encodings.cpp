// SPDX-License-Identifier: MIT
#include "rules/text_encodings.h"

#include <algorithm>
#include <array>
#include <functional>

namespace decoding {

namespace {

bool InByteRange(std::uint8_t b, std::uint8_t low, std::uint8_t high) { return b >= low && b <= high; }

// How many bytes follow a lead byte, or -1 when the byte cannot start a character.
int Utf8Follow(std::uint8_t b) {
  if (b < 0x80) return 0;
  if (InByteRange(b, 0xC2, 0xDF)) return 1;
  if (InByteRange(b, 0xE0, 0xEF)) return 2;
  if (InByteRange(b, 0xF0, 0xF4)) return 3;
  return -1;
}

int DoubleByteFollow(std::uint8_t b, MultiByteEncoding encoding) {
  if (b < 0x80) return 0;
  switch (encoding) {
    case MultiByteEncoding::kGbk:
    case MultiByteEncoding::kBig5:
      return b == 0x80 || b == 0xFF ? -1 : 1;
    case MultiByteEncoding::kShiftJis:
      if (InByteRange(b, 0xA1, 0xDF)) return 0;  // half-width katakana
      return InByteRange(b, 0x81, 0x9F) || InByteRange(b, 0xE0, 0xFC) ? 1 : -1;
    case MultiByteEncoding::kEuc:
      if (b == 0x8E) return 1;  // EUC-JP half-width katakana
      if (b == 0x8F) return 2;  // EUC-JP supplementary
      return InByteRange(b, 0xA1, 0xFE) ? 1 : -1;
    case MultiByteEncoding::kUtf8:
      break;
  }
  return Utf8Follow(b);
}

bool IsTrail(std::uint8_t b, MultiByteEncoding encoding) {
  switch (encoding) {
    case MultiByteEncoding::kUtf8:
      return (b & 0xC0) == 0x80;
    case MultiByteEncoding::kGbk:
      return InByteRange(b, 0x40, 0xFE) && b != 0x7F;
    case MultiByteEncoding::kBig5:
      return InByteRange(b, 0x40, 0x7E) || InByteRange(b, 0xA1, 0xFE);
    case MultiByteEncoding::kShiftJis:
      return InByteRange(b, 0x40, 0xFC) && b != 0x7F;
    case MultiByteEncoding::kEuc:
      return InByteRange(b, 0xA1, 0xFE);
  }
  return false;
}

}  // namespace

bool IsWellFormed(std::span<const std::uint8_t> prefix, std::uint8_t key, MultiByteEncoding encoding) {
  std::size_t i = 0;
  while (i < prefix.size()) {
    const int follow = DoubleByteFollow(static_cast<std::uint8_t>(prefix[i] ^ key), encoding);
    if (follow < 0) return false;
    // GB18030 extends GBK with four-byte sequences (lead, digit, lead, digit)
    // for the characters GBK lacks, such as the bullet.
    if (encoding == MultiByteEncoding::kGbk && follow == 1 && i + 1 < prefix.size() &&
        InByteRange(static_cast<std::uint8_t>(prefix[i + 1] ^ key), 0x30, 0x39)) {
      if (i + 2 < prefix.size() && !InByteRange(static_cast<std::uint8_t>(prefix[i + 2] ^ key), 0x81, 0xFE)) return false;
      if (i + 3 < prefix.size() && !InByteRange(static_cast<std::uint8_t>(prefix[i + 3] ^ key), 0x30, 0x39)) return false;
      i += 4;
      continue;
    }
    for (std::size_t j = 1; j <= static_cast<std::size_t>(follow); ++j) {
      if (i + j >= prefix.size()) return true;  // cut off by the prefix's end
      if (!IsTrail(static_cast<std::uint8_t>(prefix[i + j] ^ key), encoding)) return false;
    }
    i += static_cast<std::size_t>(follow) + 1;
  }
  return true;
}

bool MayBeUtf8(const ByteCounts& counts, std::uint8_t key) {
  std::size_t announced = 0;
  std::size_t continuation = 0;
  for (unsigned v = 0; v < 256; ++v) {
    if (counts[v] == 0) continue;
    const auto b = static_cast<std::uint8_t>(v ^ key);
    if ((b & 0xC0) == 0x80) {
      continuation += counts[v];
      continue;
    }
    const int follow = Utf8Follow(b);
    if (follow < 0) return false;
    announced += counts[v] * static_cast<std::size_t>(follow);
  }
  return continuation <= announced && announced - continuation <= 3;
}

bool LooksLikeUtf16(std::span<const std::uint8_t> prefix, std::uint8_t key, bool littleEndian) {
  const std::size_t units = prefix.size() / 2;
  if (units < 8) return false;
  std::array<std::uint32_t, 256> blocks{};
  std::array<std::uint32_t, 256> lows{};
  std::size_t bad = 0;
  std::size_t separators = 0;
  for (std::size_t i = 0; i < units; ++i) {
    const std::uint32_t first = prefix[2 * i] ^ key;
    const std::uint32_t second = prefix[2 * i + 1] ^ key;
    const std::uint32_t u = littleEndian ? first | second << 8 : first << 8 | second;
    if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || (u >= 0x7F && u < 0xA0) || u >= 0xFFFE ||
        (u >= 0xD800 && u < 0xE000)) {
      // Over the limit already: most keys tried end here after a few units.
      if (++bad * 100 > units) return false;
    }
    if (u == ' ' || u == '\n' || u == '\t' || u == 0x3000 || u == 0x3001 || u == 0x3002 || u == 0xFF0C) ++separators;
    // The CJK ideographs and the Hangul syllables each fill dozens of blocks
    // with one script; they count as one.
    const std::uint32_t block = u >> 8;
    ++blocks[block >= 0x4E && block <= 0x9F ? 0x4E : block >= 0xAC && block <= 0xD7 ? 0xAC : block];
    ++lows[u & 0xFF];
  }
  if (*std::max_element(lows.begin(), lows.end()) * 2 > units) return false;
  // Three in four units in four blocks: a script, its punctuation and ASCII
  // (random units reach a third, nearly all of it in the CJK block).
  std::array<std::uint32_t, 256> sorted = blocks;
  std::partial_sort(sorted.begin(), sorted.begin() + 4, sorted.end(), std::greater<>());
  std::size_t top = 0;
  for (int i = 0; i < 4; ++i) top += sorted[static_cast<std::size_t>(i)];
  // One separator in 25 units, and two at least: by chance one unit in 32 is
  // a separator under some key, so a short stretch of random units meets a
  // lower share under one key or another.
  return bad * 100 <= units && top * 4 >= units * 3 && separators * 25 >= units && separators >= 2;
}

std::size_t MpegFrameLength(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
  // Kilobits per second by bitrate index 1-14, for MPEG-1 layers I, II, III
  // and MPEG-2/2.5 layer I, and layers II and III.
  static constexpr std::uint16_t kBitrates[5][14] = {
      {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
      {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
      {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
      {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
      {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
  };
  static constexpr std::uint32_t kRates[3] = {44100, 48000, 32000};
  if ((b1 & 0xE0) != 0xE0) return 0;
  const unsigned version = (b1 >> 3) & 3;  // 0: 2.5, 1: reserved, 2: 2, 3: 1
  const unsigned layer = (b1 >> 1) & 3;    // 1: III, 2: II, 3: I, 0: reserved
  const unsigned bitrateIndex = b2 >> 4;
  const unsigned rateIndex = (b2 >> 2) & 3;
  const unsigned padding = (b2 >> 1) & 1;
  if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3 || (b3 & 3) == 2)
    return 0;
  const bool mpeg1 = version == 3;
  const unsigned table = mpeg1 ? 3 - layer : (layer == 3 ? 3 : 4);
  const std::uint32_t bitrate = kBitrates[table][bitrateIndex - 1] * 1000u;
  const std::uint32_t rate = kRates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
  if (layer == 3) return (12 * bitrate / rate + padding) * 4;
  const std::uint32_t factor = layer == 1 && !mpeg1 ? 72 : 144;
  return factor * bitrate / rate + padding;
}

}  // namespace decoding

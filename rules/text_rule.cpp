#include "rules/text_rule.h"

namespace decoding {

ByteCounts CountBytes(std::span<const std::uint8_t> bytes) {
  ByteCounts counts{};
  for (const std::uint8_t b : bytes) ++counts[b];
  return counts;
}

bool TextReading::MeetsTextRule() const {
  return nul == 0 && AtMostPerMille(control, total, kTextMaxControlPerMille) &&
         AtMostPerMille(high, total, kTextMaxHighPerMille);
}

TextReading ReadAsText(const ByteCounts& counts, std::uint8_t key) {
  TextReading reading;
  for (unsigned v = 0; v < 256; ++v) {
    const std::size_t count = counts[v];
    if (count == 0) continue;
    const auto decoded = static_cast<std::uint8_t>(v ^ key);
    reading.total += count;
    if (decoded == 0) reading.nul += count;
    if (IsTextControlByte(decoded)) reading.control += count;
    if (decoded >= 0x80) reading.high += count;
  }
  return reading;
}

bool LooksLikeText(std::span<const std::uint8_t> bytes) { return ReadAsText(CountBytes(bytes), 0).MeetsTextRule(); }

bool IsValidUtf8(std::span<const std::uint8_t> bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::uint8_t b = bytes[i];
    std::size_t follow = 0;
    if (b < 0x80) follow = 0;
    else if (b >= 0xC2 && b <= 0xDF) follow = 1;
    else if (b >= 0xE0 && b <= 0xEF) follow = 2;
    else if (b >= 0xF0 && b <= 0xF4) follow = 3;
    else return false;
    for (std::size_t j = 1; j <= follow; ++j) {
      if (i + j >= bytes.size()) return true;  // cut off by the prefix's end
      if ((bytes[i + j] & 0xC0) != 0x80) return false;
    }
    i += follow + 1;
  }
  return true;
}

}  // namespace decoding

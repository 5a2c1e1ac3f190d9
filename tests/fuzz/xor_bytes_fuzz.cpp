// SPDX-License-Identifier: MIT
// XorBytes on a span at any offset and length inside a larger buffer: every
// byte in the span is XORed with the key, none outside it changes, and a
// second pass restores the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "rules/key_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::uint8_t key = data[0];
  const std::vector<std::uint8_t> original(data + 3, data + size);
  const std::size_t begin = original.empty() ? 0 : data[1] % (original.size() + 1);
  const std::size_t length = (original.size() - begin) == 0 ? 0 : data[2] * 7 % (original.size() - begin + 1);

  std::vector<std::uint8_t> buffer = original;
  const std::span<std::uint8_t> part(buffer.data() + begin, length);
  decoding::XorBytes(part, key);
  for (std::size_t i = 0; i < buffer.size(); ++i) {
    const bool inside = i >= begin && i < begin + length;
    if (buffer[i] != (inside ? static_cast<std::uint8_t>(original[i] ^ key) : original[i])) std::abort();
  }
  decoding::XorBytes(part, key);
  if (buffer != original) std::abort();
  return 0;
}

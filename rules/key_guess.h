// SPDX-License-Identifier: MIT
// Guessing the one-byte key of an encoded file from a prefix of it: known
// file signatures first, then a text rule, then byte statistics. Pure: the
// bytes come from the caller (see key_guess_file.h for reading them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace decoding {

enum class GuessConfidence { kHigh, kMedium, kLow };

struct KeyCandidate {
  std::uint8_t key;
  GuessConfidence confidence;
  std::string what;  // what the prefix decodes to with this key
};

// How much of a file the guess looks at; enough for every header in the
// signature table and for stable statistics.
inline constexpr std::size_t kGuessPrefixSize = 4096;

// All 256 keys ranked for prefix (the first bytes of the encoded file), most
// likely first; identical input gives identical output on every platform.
std::vector<KeyCandidate> GuessKey(std::span<const std::uint8_t> prefix);

// True when the best candidate of a GuessKey ranking is high or medium.
bool IsConfidentGuess(const std::vector<KeyCandidate>& ranking);

// "high", "medium" or "low".
std::string_view ConfidenceName(GuessConfidence confidence);

// Two upper-case hexadecimal digits, as the key box and the command line take them.
std::string KeyText(std::uint8_t key);

}  // namespace decoding

// GuessKey on any prefix of 0 to 8 KiB: it ranks each of the 256 keys exactly
// once, confidence never rises down the ranking, only the first key can be of
// high confidence, and every row says what the key decodes to.
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "rules/key_guess.h"

namespace {

constexpr std::size_t kMaxInput = 8192;

// Higher for more confident; the ranking must not increase along it.
int Strength(decoding::GuessConfidence c) {
  switch (c) {
    case decoding::GuessConfidence::kHigh:
      return 2;
    case decoding::GuessConfidence::kMedium:
      return 1;
    case decoding::GuessConfidence::kLow:
      break;
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  const std::span<const std::uint8_t> prefix(data, size);
  const std::vector<decoding::KeyCandidate> ranking = decoding::GuessKey(prefix);

  if (ranking.size() != 256) std::abort();
  std::bitset<256> seen;
  for (std::size_t i = 0; i < ranking.size(); ++i) {
    const decoding::KeyCandidate& c = ranking[i];
    if (seen.test(c.key)) std::abort();
    seen.set(c.key);
    if (c.what.empty()) std::abort();
    if (i > 0 && Strength(c.confidence) > Strength(ranking[i - 1].confidence)) std::abort();
    if (i > 0 && c.confidence == decoding::GuessConfidence::kHigh) std::abort();
    if (size == 0 && c.confidence != decoding::GuessConfidence::kLow) std::abort();
  }
  if (decoding::IsConfidentGuess(ranking) != (ranking.front().confidence != decoding::GuessConfidence::kLow))
    std::abort();
  return 0;
}

#include "rules/key_guess.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "rules/file_signatures.h"
#include "rules/key_guess_models.h"
#include "rules/key_rules.h"
#include "rules/text_rule.h"

namespace decoding {

namespace {

// Thresholds, set from the models' scores on a sample of text and binaries of
// a Debian system and on random bytes (bench/key_guess_accuracy.py checks the
// outcome on a separate corpus):
//
// Below this many bytes, chance alone makes some key look like text, and
// random data leads the byte statistics by up to 3 sqrt(n).
constexpr std::size_t kMinBytesForHigh = 64;
// A text candidate must read like text: mean log-likelihood per byte under the
// text model. Licences, headers and HTML score -3.3 to -4.3, SVG paths full
// of digits -5.0.
constexpr double kTextMinMeanLog = -5.5;
// Text has spaces and line ends; a reading of it under a wrong key rarely has
// this share of them, in thousandths (digits XOR 0x56 become letters, and
// spaces "v").
constexpr std::uint64_t kTextMinWhitespacePerMille = 30;
// Two text candidates are told apart when the better one leads by this much per byte.
constexpr double kTextMarginPerByte = 0.25;
// The byte-statistics ranking is medium when the best key leads the next by
// this many times sqrt(n) nats: random data reached 2.5 at 64 bytes and 1.8 at
// 4 KiB in 20,000 tries each; ELF files, .mo catalogues and fonts lead by 15 to 220.
constexpr double kBinaryMarginPerRootByte = 3.5;

enum Tier { kSignatureTier = 0, kTextTier = 1, kStatisticsTier = 2 };

struct KeyEvidence {
  const FileSignature* signature = nullptr;
  bool text = false;
  bool spaced = false;       // text with the usual share of blanks and line ends
  bool plainOrUtf8 = false;  // text whose bytes >= 0x80 (if any) are valid UTF-8
  std::string_view textKind;
  double textScore = 0;
  double binaryScore = 0;

  Tier tier() const { return signature ? kSignatureTier : text ? kTextTier : kStatisticsTier; }
};

std::vector<std::uint8_t> Decoded(std::span<const std::uint8_t> prefix, std::uint8_t key) {
  std::vector<std::uint8_t> out(prefix.begin(), prefix.end());
  XorBytes(out, key);
  return out;
}

// The first signature in table order that matches with this key, checked on the decoded prefix.
void FindSignatures(std::span<const std::uint8_t> prefix, std::array<KeyEvidence, 256>& evidence) {
  for (const FileSignature& sig : FileSignatures()) {
    if (!HoldsAt(prefix.size(), sig.offset, sig.bytes.size())) continue;
    // The signature's first byte fixes the only key under which it can match.
    const auto key = static_cast<std::uint8_t>(prefix[sig.offset] ^ static_cast<std::uint8_t>(sig.bytes[0]));
    KeyEvidence& e = evidence[key];
    if (e.signature) continue;
    bool match = true;
    for (std::size_t i = 1; i < sig.bytes.size() && match; ++i)
      match = (prefix[sig.offset + i] ^ key) == static_cast<std::uint8_t>(sig.bytes[i]);
    if (match && sig.check) match = sig.check(Decoded(prefix, key));
    if (match) e.signature = &sig;
  }
}

// The text rule for every key at once, from the byte counts.
void FindText(std::span<const std::uint8_t> prefix, const ByteCounts& counts, std::array<KeyEvidence, 256>& evidence) {
  double bestBinaryScore = evidence[0].binaryScore;
  for (const KeyEvidence& e : evidence) bestBinaryScore = std::max(bestBinaryScore, e.binaryScore);
  const auto n = static_cast<double>(prefix.size());
  for (unsigned key = 0; key < 256; ++key) {
    KeyEvidence& e = evidence[key];
    const TextReading reading = ReadAsText(counts, static_cast<std::uint8_t>(key));
    if (!reading.MeetsTextRule()) continue;
    // Mostly-zero binaries read as "eeee..." under a wrong key; the binary
    // model explains them better, and text worse, than any key's text reading.
    if (e.textScore < kTextMinMeanLog * n || e.textScore < bestBinaryScore) continue;
    e.text = true;
    const std::size_t whitespace = counts[' ' ^ key] + counts['\n' ^ key] + counts['\t' ^ key] + counts['\r' ^ key];
    e.spaced = std::uint64_t{whitespace} * 1000 >= kTextMinWhitespacePerMille * prefix.size();
    if (reading.high == 0) {
      e.plainOrUtf8 = true;
      e.textKind = "ASCII text";
    } else {
      e.plainOrUtf8 = IsValidUtf8(Decoded(prefix, static_cast<std::uint8_t>(key)));
      e.textKind = e.plainOrUtf8 ? "UTF-8 text" : "text (8-bit character set)";
    }
  }
}

}  // namespace

std::vector<KeyCandidate> GuessKey(std::span<const std::uint8_t> prefix) {
  const std::size_t n = prefix.size();
  const ByteCounts counts = CountBytes(prefix);

  std::array<KeyEvidence, 256> evidence{};
  // Log-likelihood of the decoded prefix under each model, from the counts:
  // 256 x (distinct bytes) steps, whatever the prefix length.
  std::vector<unsigned> present;
  for (unsigned v = 0; v < 256; ++v)
    if (counts[v] != 0) present.push_back(v);
  for (unsigned key = 0; key < 256; ++key) {
    double text = 0;
    double binary = 0;
    for (const unsigned v : present) {
      text += counts[v] * static_cast<double>(detail::kTextByteLog[v ^ key]);
      binary += counts[v] * static_cast<double>(detail::kBinaryByteLog[v ^ key]);
    }
    evidence[key].textScore = text;
    evidence[key].binaryScore = binary;
  }
  if (n > 0) {
    FindSignatures(prefix, evidence);
    FindText(prefix, counts, evidence);
  }

  std::array<std::uint8_t, 256> order{};
  for (unsigned key = 0; key < 256; ++key) order[key] = static_cast<std::uint8_t>(key);
  // Signatures before text before statistics; within text, readings with
  // blanks first, then clean ASCII/UTF-8, then the text model; elsewhere the
  // binary model; ties by key.
  std::sort(order.begin(), order.end(), [&](std::uint8_t a, std::uint8_t b) {
    const KeyEvidence& x = evidence[a];
    const KeyEvidence& y = evidence[b];
    if (x.tier() != y.tier()) return x.tier() < y.tier();
    if (x.tier() == kTextTier) {
      if (x.spaced != y.spaced) return x.spaced;
      if (x.plainOrUtf8 != y.plainOrUtf8) return x.plainOrUtf8;
      if (x.textScore != y.textScore) return x.textScore > y.textScore;
    } else if (x.binaryScore != y.binaryScore) {
      return x.binaryScore > y.binaryScore;
    }
    return a < b;
  });

  std::vector<KeyCandidate> ranking;
  ranking.reserve(256);
  for (const std::uint8_t key : order) {
    const KeyEvidence& e = evidence[key];
    std::string what = e.signature ? std::string(e.signature->what)
                       : e.text    ? std::string(e.textKind)
                       : n == 0    ? std::string("nothing to go by (empty)")
                                   : std::string("binary data (byte statistics)");
    ranking.push_back({key, GuessConfidence::kLow, std::move(what)});
  }

  const KeyEvidence& best = evidence[order[0]];
  const KeyEvidence& next = evidence[order[1]];
  const auto nd = static_cast<double>(n);
  if (best.tier() == kSignatureTier) {
    // One key explained by a signature is the answer; several are a choice.
    const bool several = next.tier() == kSignatureTier;
    for (std::size_t i = 0; i < ranking.size() && evidence[order[i]].tier() == kSignatureTier; ++i)
      ranking[i].confidence = several ? GuessConfidence::kMedium : GuessConfidence::kHigh;
  } else if (best.tier() == kTextTier) {
    const bool alone = next.tier() != kTextTier || next.spaced != best.spaced || next.plainOrUtf8 != best.plainOrUtf8 ||
                       best.textScore - next.textScore >= kTextMarginPerByte * nd;
    const bool high = alone && n >= kMinBytesForHigh;
    ranking[0].confidence = high ? GuessConfidence::kHigh : GuessConfidence::kMedium;
    if (!high && next.tier() == kTextTier) ranking[1].confidence = GuessConfidence::kMedium;
  } else if (n >= kMinBytesForHigh &&
             best.binaryScore - next.binaryScore >= kBinaryMarginPerRootByte * std::sqrt(nd)) {
    ranking[0].confidence = GuessConfidence::kMedium;
  }
  return ranking;
}

bool IsConfidentGuess(const std::vector<KeyCandidate>& ranking) {
  return !ranking.empty() && ranking.front().confidence != GuessConfidence::kLow;
}

std::string_view ConfidenceName(GuessConfidence confidence) {
  switch (confidence) {
    case GuessConfidence::kHigh:
      return "high";
    case GuessConfidence::kMedium:
      return "medium";
    case GuessConfidence::kLow:
      break;
  }
  return "low";
}

std::string KeyText(std::uint8_t key) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[key >> 4], kDigits[key & 15]};
}

}  // namespace decoding

// SPDX-License-Identifier: MIT
// What the key guess based its answer on, for the benchmark that derives the
// guess's thresholds (bench/key_guess_corpus.py); GuessKey is the interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "rules/key_guess.h"

namespace decoding::detail {

struct GuessExplained {
  std::vector<KeyCandidate> ranking;  // as GuessKey gives it
  int tier = 2;                       // 0: signature, 1: text, 2: byte statistics
  double margin = 0;                  // the best key's lead (text: nats; statistics: nats per sqrt(byte))
  double meanLog = 0;                 // the best key's log-likelihood per byte
  std::size_t bytes = 0;
  bool textRival = false;             // statistics: some key read as text the binary model liked less
};

// GuessKey with its evidence.
GuessExplained ExplainGuess(std::span<const std::uint8_t> prefix);

}  // namespace decoding::detail

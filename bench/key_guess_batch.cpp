// SPDX-License-Identifier: MIT
// The key guess on many files in one process, for bench/key_guess_corpus.py and
// bench/key_guess_accuracy.py: reads paths from stdin, one a line, and prints for each
// "path<TAB>key1,key2,key3<TAB>confidence<TAB>what<TAB>microseconds<TAB>guess
// microseconds<TAB>tier<TAB>margin<TAB>mean log<TAB>bytes<TAB>text rival (1: a
// key read as text that the binary model liked less)", the first time
// covering the read of the prefix and the guess, the second the guess alone.
// Usage: key_guess_batch [PREFIX_BYTES] < paths
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

#include "decoding/key_guess_file.h"
#include "rules/key_guess.h"
#include "rules/key_guess_detail.h"

int main(int argc, char** argv) {
  const std::size_t prefixSize = argc > 1 ? std::stoul(argv[1]) : decoding::kGuessPrefixSize;
  const auto report = [](const std::string& message, const std::string& path) {
    std::cerr << message << ": " << path << '\n';
  };
  using Clock = std::chrono::steady_clock;
  for (std::string path; std::getline(std::cin, path);) {
    const auto start = Clock::now();
    const auto prefix = decoding::ReadPrefix(path, prefixSize, report);
    if (!prefix) continue;
    const auto guessStart = Clock::now();
    const auto ranking = decoding::GuessKey(*prefix);
    const auto end = Clock::now();
    const auto micros = std::chrono::duration<double, std::micro>(end - start).count();
    const auto guessMicros = std::chrono::duration<double, std::micro>(end - guessStart).count();
    const auto explained = decoding::detail::ExplainGuess(*prefix);
    std::printf("%s\t%s,%s,%s\t%s\t%s\t%.1f\t%.1f\t%d\t%.3f\t%.3f\t%zu\t%d\n", path.c_str(),
                decoding::KeyText(ranking[0].key).c_str(), decoding::KeyText(ranking[1].key).c_str(),
                decoding::KeyText(ranking[2].key).c_str(),
                std::string(decoding::ConfidenceName(ranking[0].confidence)).c_str(), ranking[0].what.c_str(), micros,
                guessMicros, explained.tier, explained.margin, explained.meanLog, explained.bytes,
                explained.textRival ? 1 : 0);
  }
  return 0;
}

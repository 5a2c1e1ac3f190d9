// SPDX-License-Identifier: MIT
// GuessKey on one 4 KiB prefix: random bytes (every byte value present, the
// most work for the statistics), text (the text rule's work), a zero-heavy
// binary (a signature found at once), a table of numbers without blanks (its
// lines read under every key that reads as text) and base64 (the alphabets).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "rules/key_guess.h"

namespace {

// The generator has a fixed seed, so each call with the same size gives the same bytes and runs
// stay comparable; each byte is the low eight bits of one draw.
std::vector<std::uint8_t> Random(std::size_t size) {
  std::mt19937 rng(1);
  std::vector<std::uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  return bytes;
}

std::vector<std::uint8_t> Text(std::size_t size) {
  const std::string sentence = "The quick brown fox jumps over the lazy dog, then rests for 12 minutes.\n";
  // Whole sentences overshoot and the resize trims them: at 72 bytes each, 512 bytes take 8 copies
  // (576), the last one cut short.
  std::vector<std::uint8_t> bytes;
  while (bytes.size() < size) bytes.insert(bytes.end(), sentence.begin(), sentence.end());
  bytes.resize(size);
  return bytes;
}

// Keeps one random byte in four and zeroes the rest, then puts an ELF header start over the first
// eight bytes, so size must be at least 8.
std::vector<std::uint8_t> Binary(std::size_t size) {
  std::vector<std::uint8_t> bytes = Random(size);
  for (std::size_t i = 0; i < size; ++i)
    if (i % 4 != 0) bytes[i] = 0;
  const std::uint8_t elf[] = {0x7F, 'E', 'L', 'F', 2, 1, 1, 0};
  std::copy(std::begin(elf), std::end(elf), bytes.begin());
  return bytes;
}

std::vector<std::uint8_t> Table(std::size_t size) {
  std::vector<std::uint8_t> bytes;
  std::uint32_t x = 7;
  while (bytes.size() < size) {
    // Unsigned arithmetic wraps at 32 bits, which keeps the sequence defined and repeatable: 7
    // becomes 3429651764, giving the first line "51764;734;27".
    x = x * 1103515245u + 12345u;
    const std::string line = std::to_string(x % 100000) + ";" + std::to_string(x % 977) + ";" + std::to_string(x % 31) + "\n";
    bytes.insert(bytes.end(), line.begin(), line.end());
  }
  bytes.resize(size);
  return bytes;
}

std::vector<std::uint8_t> Base64(std::size_t size) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<std::uint8_t> bytes = Random(size);
  // The mask limits the index to 0 through 63, so the array's closing NUL is never picked; a
  // newline at index 76, 153 and so on leaves 76 digits a line.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = (i + 1) % 77 == 0 ? '\n' : kDigits[bytes[i] & 63];
  return bytes;
}

void Run(benchmark::State& state, std::vector<std::uint8_t> prefix, std::uint8_t key) {
  // Encodes the by-value copy once, before the timed loop, so only the guess is measured; with key
  // 0x5A a zero byte becomes 0x5A.
  for (auto& b : prefix) b ^= key;
  for (auto _ : state) benchmark::DoNotOptimize(decoding::GuessKey(prefix));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * prefix.size()));
}

void BM_GuessKeyRandom(benchmark::State& state) { Run(state, Random(static_cast<std::size_t>(state.range(0))), 0x5A); }
void BM_GuessKeyText(benchmark::State& state) { Run(state, Text(static_cast<std::size_t>(state.range(0))), 0x5A); }
void BM_GuessKeyBinary(benchmark::State& state) { Run(state, Binary(static_cast<std::size_t>(state.range(0))), 0x5A); }

void BM_GuessKeyTable(benchmark::State& state) { Run(state, Table(static_cast<std::size_t>(state.range(0))), 0x5A); }
void BM_GuessKeyBase64(benchmark::State& state) { Run(state, Base64(static_cast<std::size_t>(state.range(0))), 0x5A); }

BENCHMARK(BM_GuessKeyRandom)->Arg(512)->Arg(4096);
BENCHMARK(BM_GuessKeyText)->Arg(512)->Arg(4096);
BENCHMARK(BM_GuessKeyBinary)->Arg(512)->Arg(4096);
BENCHMARK(BM_GuessKeyTable)->Arg(512)->Arg(4096);
BENCHMARK(BM_GuessKeyBase64)->Arg(512)->Arg(4096);

}  // namespace

BENCHMARK_MAIN();

// SPDX-License-Identifier: MIT
// XorBytes against memcpy of a buffer of the same size, in one run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "rules/key_rules.h"

namespace {

void BM_XorBytes(benchmark::State& state) {
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(state.range(0)), 0x33);
  for (auto _ : state) {
    decoding::XorBytes(buffer, 0x5A);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Memcpy(benchmark::State& state) {
  std::vector<std::uint8_t> from(static_cast<std::size_t>(state.range(0)), 0x33);
  std::vector<std::uint8_t> to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// L1, L2 and main memory.
BENCHMARK(BM_XorBytes)->Arg(4 << 10)->Arg(256 << 10)->Arg(64 << 20);
BENCHMARK(BM_Memcpy)->Arg(4 << 10)->Arg(256 << 10)->Arg(64 << 20);

}  // namespace

BENCHMARK_MAIN();

// SPDX-License-Identifier: MIT
#include "platform/file_io.h"
#include "platform/file_io_detail.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>

namespace decoding::fileio {

namespace {

class FileErrorCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "xordecode.file"; }
  std::string message(int ev) const override {
    switch (static_cast<FileErrc>(ev)) {
      case FileErrc::kNotRegularFile:
        return "Not a regular file";
      case FileErrc::kDecodingElsewhere:
        return "Another program is decoding this file";
      case FileErrc::kSourceChanged:
        return "The file changed while it was read";
      case FileErrc::kOutputIsInput:
        return "Standard output is the file being read";
      case FileErrc::kDanglingSymlink:
        return "Symbolic link to a file that does not exist";
      case FileErrc::kUnsafeSymlink:
        return "Symbolic link in a shared folder, owned by another user";
      case FileErrc::kInterrupted:
        return "Interrupted";
      case FileErrc::kTemporaryName:
        return "The name is kept for the program's temporary files";
      case FileErrc::kTemporaryNamesInUse:
        return "Every temporary name of this output is in use (too many decodes into it at once, or other files)";
    }
    return "Unknown error";
  }
};

FaultInjector& Injector() {
  static FaultInjector injector;
  return injector;
}

}  // namespace

const std::error_category& FileCategory() noexcept {
  static const FileErrorCategory category;
  return category;
}

std::error_code make_error_code(FileErrc e) noexcept { return {static_cast<int>(e), FileCategory()}; }

// Closing the file also ends its exclusive hold.
void InputFile::Close() noexcept {
  file_.Close();
  watch_.Close();
}

void SetFaultInjector(FaultInjector injector) { Injector() = std::move(injector); }

void ForceNamedTemporaryFiles(bool forced) { detail::NamedTemporaryFilesForced() = forced; }

void ForceChangeWatch(bool forced) { detail::ChangeWatchForced() = forced; }

namespace detail {
namespace {
constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87u, kPrime2 = 0xC2B2AE3D27D4EB4Fu, kPrime3 = 0x165667B19E3779F9u,
                        kPrime4 = 0x85EBCA77C2B2AE63u, kPrime5 = 0x27D4EB2F165667C5u;
std::uint64_t Rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }
std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
std::uint64_t Round(std::uint64_t lane, std::uint64_t word) { return Rotl(lane + word * kPrime2, 31) * kPrime1; }
}  // namespace

void ContentDigest::Add(std::span<const std::uint8_t> bytes) noexcept {
  length_ += bytes.size();
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  if (pendingSize_ > 0) {
    const std::size_t take = std::min(n, sizeof pending_ - pendingSize_);
    std::memcpy(pending_ + pendingSize_, p, take);
    pendingSize_ += take;
    p += take;
    n -= take;
    if (pendingSize_ < sizeof pending_) return;
    for (int i = 0; i < 4; ++i) lanes_[i] = Round(lanes_[i], Load64(pending_ + 8 * i));
    pendingSize_ = 0;
  }
  for (; n >= 32; p += 32, n -= 32) {
    for (int i = 0; i < 4; ++i) lanes_[i] = Round(lanes_[i], Load64(p + 8 * i));
  }
  std::memcpy(pending_, p, n);
  pendingSize_ = n;
}

std::uint64_t ContentDigest::Value() const noexcept {
  std::uint64_t h = Rotl(lanes_[0], 1) + Rotl(lanes_[1], 7) + Rotl(lanes_[2], 12) + Rotl(lanes_[3], 18);
  for (const std::uint64_t lane : lanes_) h = (h ^ Round(0, lane)) * kPrime1 + kPrime4;
  h += length_;
  std::size_t i = 0;
  for (; i + 8 <= pendingSize_; i += 8) h = Rotl(h ^ Round(0, Load64(pending_ + i)), 27) * kPrime1 + kPrime4;
  for (; i < pendingSize_; ++i) h = Rotl(h ^ (pending_[i] * kPrime5), 11) * kPrime1;
  h ^= h >> 33;
  h *= kPrime2;
  h ^= h >> 29;
  h *= kPrime3;
  h ^= h >> 32;
  return h;
}

std::error_code InjectedFault(FileOperation op) {
  const FaultInjector& injector = Injector();
  return injector ? injector(op) : std::error_code{};
}

std::string TemporaryFileName() {
  // Collisions are retried by the caller; randomness keeps them rare across
  // processes, the counter within one.
  static std::atomic<unsigned> counter{0};
  static const unsigned seed =
      std::random_device{}() ^ static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
  std::mt19937 rng(seed ^ (counter++ * 2654435761u));
  char name[40];
  std::snprintf(name, sizeof name, ".xordecode-%08x.tmp", static_cast<unsigned>(rng()));
  return name;
}

bool IsTemporaryFileName(std::string_view name) {
  constexpr std::string_view kPrefix = ".xordecode-", kSuffix = ".tmp";
  if (name.size() < kPrefix.size() + kSuffix.size() || !name.starts_with(kPrefix) || !name.ends_with(kSuffix))
    return false;
  const std::string_view hex = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  return (hex.size() == 8 || hex.size() == 16) &&
         std::all_of(hex.begin(), hex.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string TakeFreshTemporaryName(const std::function<bool(const std::string& name, std::error_code& ec)>& take,
                                   std::error_code& ec) {
  ec.clear();
  // Another process's file under a fresh name is rare; a hundred in a row
  // means something else is wrong.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = TemporaryFileName();
    if (take(name, ec)) return name;
    if (ec) return {};
  }
  ec = std::make_error_code(std::errc::file_exists);
  return {};
}

bool& NamedTemporaryFilesForced() {
  static bool forced = false;
  return forced;
}

bool& ChangeWatchForced() {
  static bool forced = false;
  return forced;
}
}  // namespace detail

}  // namespace decoding::fileio

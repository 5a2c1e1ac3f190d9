// SPDX-License-Identifier: MIT
#include "platform/file_io.h"
#include "platform/file_io_test_seams.h"

#include <atomic>
#include <chrono>
#include <cstdio>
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

#include "platform/file_io.h"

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

// Moving and destroying are the same on every platform; opening, closing and
// discarding are each platform's own.

InputFile::InputFile(InputFile&& other) noexcept
    : handle_(other.handle_),
      owned_(std::exchange(other.owned_, false)),
      mayBlock_(other.mayBlock_),
      stream_(other.stream_),
      watch_(other.watch_),
      watching_(std::exchange(other.watching_, false)),
      size_(other.size_),
      modifiedAt_(other.modifiedAt_) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    owned_ = std::exchange(other.owned_, false);
    mayBlock_ = other.mayBlock_;
    stream_ = other.stream_;
    watch_ = other.watch_;
    watching_ = std::exchange(other.watching_, false);
    size_ = other.size_;
    modifiedAt_ = other.modifiedAt_;
  }
  return *this;
}

InputFile::~InputFile() { Close(); }

OutputFile::OutputFile(OutputFile&& other) noexcept
    : handle_(other.handle_),
      owned_(std::exchange(other.owned_, false)),
      open_(std::exchange(other.open_, false)),
      mayBlock_(other.mayBlock_),
      anonymous_(other.anonymous_),
      published_(other.published_),
      targetPath_(std::move(other.targetPath_)),
      temporaryPath_(std::exchange(other.temporaryPath_, {})),
      folder_(other.folder_),
      folderOpen_(std::exchange(other.folderOpen_, false)),
      targetName_(std::move(other.targetName_)),
      replacedId_(other.replacedId_),
      requiredTarget_(other.requiredTarget_) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    Discard();
    handle_ = other.handle_;
    owned_ = std::exchange(other.owned_, false);
    open_ = std::exchange(other.open_, false);
    mayBlock_ = other.mayBlock_;
    anonymous_ = other.anonymous_;
    published_ = other.published_;
    targetPath_ = std::move(other.targetPath_);
    temporaryPath_ = std::exchange(other.temporaryPath_, {});
    folder_ = other.folder_;
    folderOpen_ = std::exchange(other.folderOpen_, false);
    targetName_ = std::move(other.targetName_);
    replacedId_ = other.replacedId_;
    requiredTarget_ = other.requiredTarget_;
  }
  return *this;
}

OutputFile::~OutputFile() { Discard(); }

void SetFaultInjector(FaultInjector injector) { Injector() = std::move(injector); }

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
}  // namespace detail

}  // namespace decoding::fileio

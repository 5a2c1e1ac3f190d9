#include "decoding/file_io.h"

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

void SetFaultInjector(FaultInjector injector) { Injector() = std::move(injector); }

namespace detail {
std::error_code InjectedFault(FileOperation op) {
  const FaultInjector& injector = Injector();
  return injector ? injector(op) : std::error_code{};
}
}  // namespace detail

}  // namespace decoding::fileio

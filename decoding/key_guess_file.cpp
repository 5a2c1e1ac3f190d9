// SPDX-License-Identifier: MIT
#include "decoding/key_guess_file.h"

#include "platform/file_io.h"
#include "rules/messages.h"

namespace decoding {

std::optional<std::vector<std::uint8_t>> ReadPrefix(const std::optional<std::string>& sourcePath,
                                                    std::size_t maxBytes, const SystemErrorReporter& report,
                                                    SourceKind sourceKind) {
  std::error_code ec;
  // Named in full, as the decode names its files.
  const std::string shown = sourcePath ? fileio::AbsolutePath(*sourcePath) : std::string();
  fileio::InputFile source =
      sourcePath ? fileio::InputFile::OpenForLook(*sourcePath, ec, sourceKind == SourceKind::kFileOrStream)
                 : fileio::InputFile::StandardInput();
  if (ec) {
    ReportSystemError(kCreateFileErrorPrefix, ec, shown, report);
    return std::nullopt;
  }
  std::vector<std::uint8_t> prefix(maxBytes);
  std::size_t filled = 0;
  // A pipe delivers a few bytes at a time; stop only at the size or the end.
  while (filled < maxBytes) {
    const std::size_t count = source.Read(std::span(prefix).subspan(filled), ec);
    if (ec) {
      ReportSystemError(kReadFileErrorPrefix, ec, shown, report);
      return std::nullopt;
    }
    if (count == 0) break;
    filled += count;
  }
  prefix.resize(filled);
  return prefix;
}

std::optional<std::vector<KeyCandidate>> GuessKeyOfFile(const std::optional<std::string>& sourcePath,
                                                        const SystemErrorReporter& report, SourceKind sourceKind) {
  auto prefix = ReadPrefix(sourcePath, kGuessPrefixSize, report, sourceKind);
  if (!prefix) return std::nullopt;
  return GuessKey(*prefix);
}

}  // namespace decoding

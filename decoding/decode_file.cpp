// SPDX-License-Identifier: MIT
#include "decoding/decode_file.h"

#include <algorithm>
#include <span>

#include "platform/file_io.h"
#include "platform/path_delimiters.h"
#include "rules/key_rules.h"
#include "rules/messages.h"
#include "rules/path_text.h"

namespace decoding {

void ReportSystemError(std::string_view prefix, const std::error_code& ec, const std::string& path,
                       const SystemErrorReporter& report) {
  if (!report) return;
  std::string message(prefix);
  message += fileio::SystemErrorText(ec);
  report(message, path);
}

DecodeStatus DecodeFile(const std::string& sourcePath, std::string_view keyText,
                        const DecodeCallbacks& callbacks) {
  return DecodeFileTo(sourcePath, DecodedFileName(sourcePath, platform::kNativePathDelimiters), keyText, callbacks, OutputName::kDefault);
}

DecodeStatus DecodeFileTo(const std::optional<std::string>& sourcePath,
                          const std::optional<std::string>& outputPath, std::string_view keyText,
                          const DecodeCallbacks& callbacks, OutputName outputName, SourceKind sourceKind) {
  std::error_code ec;
  // Messages name the file that failed in full: the same text can come from
  // the source or from the output.
  const std::string sourceShown = sourcePath ? fileio::AbsolutePath(*sourcePath) : std::string();
  const std::string outputShown = outputPath ? fileio::AbsolutePath(*outputPath) : std::string();
  auto fail = [&](std::string_view prefix, const std::string& path) {
    ReportSystemError(prefix, ec, path, callbacks.reportSystemError);
    return DecodeStatus::kFailed;
  };

  // An interrupt request ends the operation quietly, like a cancel.
  auto interrupted = [&] { return ec == fileio::FileErrc::kInterrupted || fileio::InterruptRequested(); };

  fileio::InputFile source =
      sourcePath ? fileio::InputFile::OpenExclusive(*sourcePath, ec, sourceKind == SourceKind::kFileOrStream)
                 : fileio::InputFile::StandardInput();
  if (ec) return fail(kCreateFileErrorPrefix, sourceShown);

  // The key is checked before anything is read or any output exists.
  const auto keyByte = static_cast<std::uint8_t>(ParseKeyText(keyText) & 0xFF);

  const fileio::IoBuffer block(kDecodeBlockSize);
  fileio::OutputFile output =
      outputPath ? fileio::OutputFile::CreateReplacing(*outputPath, ec, outputName == OutputName::kDefault,
                                                       source.Permissions())
                 : fileio::OutputFile::StandardOutput();
  if (ec) return interrupted() ? DecodeStatus::kCancelled : fail(kCreateFileErrorPrefix, outputShown);

  // Writing straight into the file being read would read its own output
  // until the disk is full.
  const std::optional<fileio::FileId> read = source.Id();
  const std::optional<fileio::FileId> written = output.DirectId();
  if (written && written == read) {
    ec = fileio::FileErrc::kOutputIsInput;
    return fail(kCreateFileErrorPrefix, sourceShown);
  }
  // Decoding in place: whatever another program puts under the name
  // meanwhile (a version saved by rename) is newer than what was read, and
  // must not be replaced by it. The same name that no longer names the
  // source has changed already.
  if (read && (output.ReplacedId() == read || (sourcePath && outputPath && sourceShown == outputShown)))
    output.RequireTarget(*read);

  const std::uint64_t total = source.Size().value_or(0);
  std::uint64_t done = 0;
  const std::span<std::uint8_t> whole = block.Bytes();
  for (;;) {
    if (fileio::InterruptRequested()) return DecodeStatus::kCancelled;
    const std::size_t count = source.Read(whole, ec);
    if (ec) return interrupted() ? DecodeStatus::kCancelled : fail(kReadFileErrorPrefix, sourceShown);
    if (count == 0) break;
    const auto data = whole.first(count);
    XorBytes(data, keyByte);
    output.Write(data, ec);
    if (ec) return interrupted() ? DecodeStatus::kCancelled : fail(kWriteFileErrorPrefix, outputShown);
    done += count;
    // A source that grew while being read must not show more than 100 %.
    if (callbacks.progress && !callbacks.progress(done, total == 0 ? 0 : std::max(total, done)))
      return DecodeStatus::kCancelled;
  }
  // An end of input may be the writer giving up on an interrupt of its own.
  if (fileio::InterruptRequested()) return DecodeStatus::kCancelled;
  // Another program may have truncated or rewritten the source meanwhile;
  // the advisory hold cannot stop it.
  source.CheckUnchanged(ec);
  if (ec) return fail(kReadFileErrorPrefix, sourceShown);

  output.Flush(ec);
  if (ec) return fail(kWriteFileErrorPrefix, outputShown);
  if (fileio::InterruptRequested()) return DecodeStatus::kCancelled;
  // Checked again after the flush, which can take long.
  source.CheckUnchanged(ec);
  if (ec) return fail(kReadFileErrorPrefix, sourceShown);
  // The hold on the source lasts until the output is in place (where the
  // platform allows), so that a concurrent decode of the same file cannot
  // start from the content this one replaces.
  source.AllowReplacing();
  output.Publish(ec);
  if (ec == fileio::FileErrc::kSourceChanged && !output.Published()) return fail(kReadFileErrorPrefix, sourceShown);
  if (ec) return fail(output.Published() ? kUnconfirmedReplacePrefix : kCreateFileErrorPrefix, outputShown);
  return DecodeStatus::kDone;
}

}  // namespace decoding

#include "decoding/decode_file.h"

#include <algorithm>
#include <span>

#include "decoding/file_io.h"
#include "decoding/key_rules.h"
#include "decoding/messages.h"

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
  return DecodeFileTo(sourcePath, DecodedFileName(sourcePath), keyText, callbacks);
}

DecodeStatus DecodeFileTo(const std::optional<std::string>& sourcePath,
                          const std::optional<std::string>& outputPath, std::string_view keyText,
                          const DecodeCallbacks& callbacks) {
  std::error_code ec;
  // Messages name the file that failed in full: the same text can come from
  // the source or from the output.
  const std::string sourceShown = sourcePath ? fileio::AbsolutePath(*sourcePath) : std::string();
  const std::string outputShown = outputPath ? fileio::AbsolutePath(*outputPath) : std::string();
  auto fail = [&](std::string_view prefix, const std::string& path) {
    ReportSystemError(prefix, ec, path, callbacks.reportSystemError);
    return DecodeStatus::kFailed;
  };

  fileio::InputFile source =
      sourcePath ? fileio::InputFile::OpenExclusive(*sourcePath, ec) : fileio::InputFile::StandardInput();
  if (ec) return fail(kCreateFileErrorPrefix, sourceShown);

  // The key is checked before anything is read or any output exists.
  const auto keyByte = static_cast<std::uint8_t>(ParseKeyText(keyText) & 0xFF);

  const fileio::IoBuffer block(kDecodeBlockSize);
  fileio::OutputFile output =
      outputPath ? fileio::OutputFile::CreateReplacing(*outputPath, ec) : fileio::OutputFile::StandardOutput();
  if (ec) return fail(kCreateFileErrorPrefix, outputShown);

  const std::uint64_t total = source.Size().value_or(0);
  std::uint64_t done = 0;
  const std::span<std::uint8_t> whole = block.Bytes();
  for (;;) {
    const std::size_t count = source.Read(whole, ec);
    if (ec) return fail(kReadFileErrorPrefix, sourceShown);
    if (count == 0) break;
    const auto data = whole.first(count);
    XorBytes(data, keyByte);
    output.Write(data, ec);
    if (ec) return fail(kWriteFileErrorPrefix, outputShown);
    done += count;
    // A source that grew while being read must not show more than 100 %.
    if (callbacks.progress && !callbacks.progress(done, total == 0 ? 0 : std::max(total, done)))
      return DecodeStatus::kCancelled;
  }
  // Released before the output replaces anything, which may be the source itself.
  source.Close();

  output.Flush(ec);
  if (ec) return fail(kWriteFileErrorPrefix, outputShown);
  output.Publish(ec);
  if (ec) return fail(kCreateFileErrorPrefix, outputShown);
  return DecodeStatus::kDone;
}

}  // namespace decoding

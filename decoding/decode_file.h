// SPDX-License-Identifier: MIT
// The decode operation: read a source block by block, XOR it with the key
// byte, and put the result in place of the output only once it is complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace decoding {

enum class DecodeStatus {
  kDone,       // the output holds the decoded source
  kFailed,     // a file operation failed and was reported; the old output is intact
  kCancelled,  // the progress callback or an interrupt request stopped it; the old output is intact
};

// How the output name was chosen: one the user gave may name a FIFO or a
// device; the default name only a regular file or nothing.
enum class OutputName { kGiven, kDefault };

// What a named source may be: the windows take regular files only (a FIFO
// would block them with no way to cancel); the command line reads a FIFO, a
// process substitution or a device as the stream it is.
enum class SourceKind { kRegularFile, kFileOrStream };

// Shows a failed file operation to the user (an error box, a line on stderr):
// message is "prefix + system text", path the full path of the file that
// failed, empty for standard input or output.
using SystemErrorReporter = std::function<void(const std::string& message, const std::string& path)>;
// Told the bytes done and the total (0 when unknown) after each block;
// returning false cancels the operation.
using ProgressCallback = std::function<bool(std::uint64_t done, std::uint64_t total)>;

struct DecodeCallbacks {
  SystemErrorReporter reportSystemError;  // may be empty: errors then go unshown
  ProgressCallback progress;              // may be empty
};

// Bytes read, transformed and written per step; bounds the memory used.
// 128 KiB stays in the L2 cache from the read through the XOR pass to the
// write; from 512 KiB up a decode on ext4 took over twice a synced copy's
// time (bench/block_size.py, see docs/performance.md). A build for that
// benchmark sets another size with XORDECODE_DECODE_BLOCK_SIZE.
#ifdef XORDECODE_DECODE_BLOCK_SIZE
inline constexpr std::size_t kDecodeBlockSize = XORDECODE_DECODE_BLOCK_SIZE;
#else
inline constexpr std::size_t kDecodeBlockSize = std::size_t{128} << 10;
#endif
static_assert(kDecodeBlockSize > 0);

// Passes prefix + the system's text for ec, and the full path of the file
// that failed (empty for none), to report (if set).
void ReportSystemError(std::string_view prefix, const std::error_code& ec, const std::string& path,
                       const SystemErrorReporter& report);

// Decodes sourcePath with keyText into DecodedFileName(sourcePath, this
// platform's delimiters) in the current directory. Throws ConversionError for an invalid key, before any
// output is touched; file failures are reported and give kFailed.
DecodeStatus DecodeFile(const std::string& sourcePath, std::string_view keyText,
                        const DecodeCallbacks& callbacks = {});

// DecodeFile with an explicit output; an empty optional stands for standard
// input (source) or standard output (output).
DecodeStatus DecodeFileTo(const std::optional<std::string>& sourcePath,
                          const std::optional<std::string>& outputPath, std::string_view keyText,
                          const DecodeCallbacks& callbacks = {}, OutputName outputName = OutputName::kGiven,
                          SourceKind sourceKind = SourceKind::kRegularFile);

}  // namespace decoding

// The file layer: the few operations decoding needs from the operating system,
// behind one neutral interface. One source file per platform implements it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <system_error>

namespace decoding::fileio {

#if defined(_WIN32)
using NativeHandle = void*;
#else
using NativeHandle = int;
#endif

// Conditions that the operating system has no error code of its own for.
enum class FileErrc {
  kNotRegularFile = 1,
  kDecodingElsewhere,    // another decode holds the file
  kSourceChanged,        // the source was written, or its name moved to another file, during the read
  kOutputIsInput,        // standard output is the very file being read
  kDanglingSymlink,      // the output name is a link to nothing
  kUnsafeSymlink,        // a link the kernel's protected-symlinks rule would not follow
  kInterrupted,          // an interrupt was requested while waiting
};
const std::error_category& FileCategory() noexcept;
std::error_code make_error_code(FileErrc e) noexcept;

// The system's text for an error, without trailing blanks, line ends or ".";
// empty when the system has none.
std::string SystemErrorText(const std::error_code& ec);

// path made absolute against the current directory, as the system would
// resolve it for an open (links are not followed); path itself on failure.
std::string AbsolutePath(const std::string& path);

// True when path names an existing folder (links followed).
bool IsFolder(const std::string& path);

// Identity of an open file: equal for two handles on the same file.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  bool operator==(const FileId&) const = default;
};

// Interrupt requests (Ctrl-C, termination): once requested, file operations
// that wait (a pipe, a FIFO without partner) give up with FileErrc::kInterrupted.
// Makes RequestInterrupt wake operations already waiting; call once before
// installing a signal handler that requests interrupts.
void PrepareInterruptRequests();
// Async-signal-safe: marks the request and wakes waiting operations.
void RequestInterrupt() noexcept;
// True once RequestInterrupt has been called.
bool InterruptRequested() noexcept;

// Memory for one block of I/O, laid out for the fewest page faults: where the
// system offers huge pages, one fault maps all of it.
class IoBuffer {
 public:
  // Throws std::bad_alloc when the memory cannot be had.
  explicit IoBuffer(std::size_t size);
  ~IoBuffer();
  IoBuffer(const IoBuffer&) = delete;
  IoBuffer& operator=(const IoBuffer&) = delete;

  std::span<std::uint8_t> Bytes() const { return {data_, size_}; }

 private:
  std::uint8_t* data_;
  std::size_t size_;
};

// A source opened for reading; closed when the object goes.
class InputFile {
 public:
  InputFile() = default;
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  ~InputFile();

  // Opens an existing regular file for reading and holds it exclusively
  // against other decodes until closed; the hold is taken on the file that
  // the path names once it is held, not on one replaced meanwhile. With
  // streamsToo, a FIFO, pipe or device is opened too and read as a stream
  // (no size, no hold); otherwise it is refused.
  static InputFile OpenExclusive(const std::string& path, std::error_code& ec, bool streamsToo = false);
  // The process's standard input (not closed by this object).
  static InputFile StandardInput();

  // Size at open time; empty when the source cannot tell (a pipe).
  std::optional<std::uint64_t> Size() const { return size_; }
  // Reads up to buffer.size() bytes; returns the count, 0 at end of file.
  std::size_t Read(std::span<std::uint8_t> buffer, std::error_code& ec);
  // Identity of the open file; empty when the system cannot tell.
  std::optional<FileId> Id() const;
  // Fails with FileErrc::kSourceChanged when the size or modification time of
  // an opened file differs from its state at open, or, where the system can
  // watch files, when anything wrote to, renamed or deleted it since.
  void CheckUnchanged(std::error_code& ec) const;
  // Lets an output replace this very file: keeps the hold where the platform
  // allows replacing an open file, releases it where it does not.
  void AllowReplacing() noexcept;
  // Releases the handle and the exclusive hold; safe to call twice.
  void Close() noexcept;

 private:
  NativeHandle handle_{};
  bool owned_ = false;
  bool mayBlock_ = false;  // a pipe or terminal: wait for data interruptibly
  bool stream_ = false;    // opened by name but read as a stream: nothing to compare
  NativeHandle watch_{};   // notifications of changes to the open file
  bool watching_ = false;
  std::optional<std::uint64_t> size_;
  std::int64_t modifiedAt_ = 0;  // nanoseconds, for CheckUnchanged
};

// The destination of decoded bytes. A file target gets its content through a
// temporary file beside it, which replaces the target only when complete;
// a device, pipe or standard output is written directly.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  // Closes the handle and removes a temporary file that was never published.
  ~OutputFile();

  // Prepares new content for targetPath; nothing visible changes until Publish.
  // A replacement gets the mode (and, where permitted, owner) of the file it
  // replaces before any byte is written. With regularOnly, anything but a
  // regular file or nothing at targetPath is refused. A symbolic link is
  // followed only where the kernel's protected-symlinks rule would. A name
  // for a descriptor the process was started with (/dev/stdout, /dev/fd/N)
  // is written through that descriptor; one it was not given is refused.
  static OutputFile CreateReplacing(const std::string& targetPath, std::error_code& ec, bool regularOnly = false);
  // The process's standard output (not closed by this object).
  static OutputFile StandardOutput();

  // Writes all of data, retrying short writes.
  void Write(std::span<const std::uint8_t> data, std::error_code& ec);
  // Flushes the content to stable storage (and closes a direct handle).
  void Flush(std::error_code& ec);
  // Puts the flushed content in place under the target name. On failure,
  // Published() tells whether the target was replaced all the same.
  void Publish(std::error_code& ec);
  // True once the new content stands under the target name.
  bool Published() const { return published_; }
  // Identity of a file written directly (standard output, a device); empty
  // when the content goes through a replacement file.
  std::optional<FileId> DirectId() const;
  // Identity of the file the replacement is to replace, as found at
  // creation; empty for a new name or where the system cannot tell.
  std::optional<FileId> ReplacedId() const { return replacedId_; }
  // Makes Publish fail with FileErrc::kSourceChanged, changing nothing,
  // unless the target name still names the file id (where the system can tell).
  void RequireTarget(const FileId& id) { requiredTarget_ = id; }

 private:
  void Discard() noexcept;

  NativeHandle handle_{};
  bool owned_ = false;
  bool open_ = false;
  bool mayBlock_ = false;    // a pipe or terminal: wait for room interruptibly
  bool anonymous_ = false;   // an unnamed file, named only when published
  bool published_ = false;
  std::string targetPath_;
  std::string temporaryPath_;  // the replacement's name while it has one
  NativeHandle folder_{};      // the target's folder, opened once
  bool folderOpen_ = false;
  std::string targetName_;     // the target's name within folder_
  std::optional<FileId> replacedId_;
  std::optional<FileId> requiredTarget_;
};

// Test seam: the file operations that can fail, each asked of the injector.
enum class FileOperation { kOpenSource, kRead, kCreateOutput, kWrite, kFlush, kPublish };
using FaultInjector = std::function<std::error_code(FileOperation)>;
// Installs (or, with an empty function, removes) an injector whose non-zero
// answer makes the named operation fail with that error instead of running.
void SetFaultInjector(FaultInjector injector);

namespace detail {
// The injected error for op, or an empty code; used by the platform layers.
std::error_code InjectedFault(FileOperation op);
// A fresh name for a temporary output file, ".xordecode-<random>.tmp".
std::string TemporaryFileName();
}  // namespace detail

}  // namespace decoding::fileio

template <>
struct std::is_error_code_enum<decoding::fileio::FileErrc> : std::true_type {};

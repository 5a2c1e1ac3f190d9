// SPDX-License-Identifier: MIT
// The file layer: the few operations decoding needs from the operating system,
// behind one neutral interface. One source file per platform implements it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <utility>

namespace decoding::fileio {

#if defined(_WIN32)
using NativeHandle = void*;
inline constexpr NativeHandle kNoHandle = nullptr;
#else
using NativeHandle = int;
inline constexpr NativeHandle kNoHandle = -1;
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
  kTemporaryName,        // an output name of the form the program's temporary files take
  kTemporaryNamesInUse,  // every temporary name of the output holds a running decode's file or another file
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

// One open descriptor (a HANDLE on Windows), closed when the object goes.
// kNoHandle is its only "nothing open" mark: what a default, moved-from,
// released or closed object holds.
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(NativeHandle handle) noexcept : handle_(handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, kNoHandle)) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = std::exchange(other.handle_, kNoHandle);
    }
    return *this;
  }
  ~UniqueHandle() { Close(); }

  // The handle, kNoHandle when nothing is open.
  NativeHandle Get() const noexcept { return handle_; }
  explicit operator bool() const noexcept { return handle_ != kNoHandle; }
  // Closes the handle, if any; false when the system reports a failure
  // (errno or GetLastError says which). Empty afterwards either way.
  bool Close() noexcept;

 private:
  NativeHandle handle_ = kNoHandle;
};

// How a file's bytes travel, fixed when it is opened.
enum class HandleKind {
  kStandardStream,    // a descriptor the process was given; never closed here
  kDirect,            // a file, device or FIFO opened by name and used as it is
  kUnnamedTemporary,  // a replacement without a name until published (O_TMPFILE)
  kNamedTemporary,    // a replacement under a fresh hidden name beside the target
};

// A temporary file's name in its folder, removed when the object goes unless
// kept. On POSIX the folder is held open, so that every step of a
// replacement happens in the folder found at the start; on Windows the name
// is a full path and no folder is held.
class TemporaryName {
 public:
  TemporaryName() = default;
  explicit TemporaryName(UniqueHandle folder) noexcept : folder_(std::move(folder)) {}
  TemporaryName(TemporaryName&& other) noexcept
      : folder_(std::move(other.folder_)), name_(std::exchange(other.name_, {})) {}
  TemporaryName& operator=(TemporaryName&& other) noexcept {
    if (this != &other) {
      Remove();
      folder_ = std::move(other.folder_);
      name_ = std::exchange(other.name_, {});
    }
    return *this;
  }
  ~TemporaryName() { Remove(); }

  // The folder (kNoHandle where none is held).
  NativeHandle Folder() const noexcept { return folder_.Get(); }
  // The name, empty while the file has none.
  const std::string& Name() const noexcept { return name_; }
  // Takes name as the file's temporary name, to be removed with the object.
  void Set(std::string name) noexcept { name_ = std::move(name); }
  // The file under the name is to stay: forgets the name without removing it.
  void Keep() noexcept { name_.clear(); }
  // Removes the name from the folder, if there is one.
  void Remove() noexcept;

 private:
  UniqueHandle folder_;
  std::string name_;
};

namespace detail {
// Here rather than in file_io_detail.h with the layer's other internals only
// because InputFile holds one by value; nothing outside the platform layer
// and its tests uses it.
//
// A 64-bit digest of a byte sequence fed in pieces of any size (the rounds
// of xxHash64): equal for equal sequences, different for different ones but
// by a chance of about 2^-64. Not a defence against a chosen collision.
class ContentDigest {
 public:
  void Add(std::span<const std::uint8_t> bytes) noexcept;
  // The digest of everything added so far.
  std::uint64_t Value() const noexcept;
  std::uint64_t Length() const noexcept { return length_; }

 private:
  std::uint64_t lanes_[4] = {0x60EA27EEADC0B5D6u, 0xC2B2AE3D27D4EB4Fu, 0, 0x61C8864E7A143579u};
  std::uint8_t pending_[32] = {};
  std::size_t pendingSize_ = 0;
  std::uint64_t length_ = 0;
};
}  // namespace detail

// A source opened for reading; closed when the object goes.
//
// States: a standard stream (standard input) is read until the object goes
// and never closed here. An opened file (kind kDirect) is open, and for a
// decode held exclusively with what CheckUnchanged compares (a copy of a small
// file's bytes, a watch for writes to a large one where the system has one),
// until Close (or AllowReplacing, where the platform cannot replace an open
// file) closes it; closed, it checks nothing.
class InputFile {
 public:
  InputFile() = default;
  InputFile(InputFile&&) noexcept = default;
  InputFile& operator=(InputFile&&) noexcept = default;

  // Opens an existing regular file for reading and holds it exclusively
  // against other decodes until closed; the hold is taken on the file that
  // the path names once it is held, not on one replaced meanwhile. With
  // streamsToo, a FIFO, pipe or device is opened too and read as a stream
  // (no size, no hold); otherwise it is refused.
  static InputFile OpenExclusive(const std::string& path, std::error_code& ec, bool streamsToo = false);
  // Opens an existing regular file (with streamsToo, a stream as above) for
  // a look at its bytes that changes nothing, such as a key guess: no hold,
  // so it neither waits for a decode nor keeps one out, and no change check.
  static InputFile OpenForLook(const std::string& path, std::error_code& ec, bool streamsToo = false);
  // The process's standard input (not closed by this object).
  static InputFile StandardInput();

  // Size at open time; empty when the source cannot tell (a pipe).
  std::optional<std::uint64_t> Size() const { return size_; }
  // Reads up to buffer.size() bytes; returns the count, 0 at end of file.
  std::size_t Read(std::span<std::uint8_t> buffer, std::error_code& ec);
  // Identity of the open file; empty when the system cannot tell.
  std::optional<FileId> Id() const;
  // The permission bits a new copy of a regular file should get (as cp
  // gives them); empty for a stream or where the system has none.
  std::optional<std::uint32_t> Permissions() const;
  // Fails with FileErrc::kSourceChanged when the bytes of a file opened by
  // OpenExclusive may differ from those read: its size differs from its size
  // at open, or its content does (a small file is read again and compared),
  // or anything wrote to it (a large one is watched where the system can;
  // without a watch, its modification time moved). Changes to its metadata
  // alone (mode, links, extended attributes, times where the bytes are
  // compared or watched) and moves of its name are no change.
  void CheckUnchanged(std::error_code& ec) const;
  // Lets an output replace this very file: keeps the hold where the platform
  // allows replacing an open file, releases it where it does not.
  void AllowReplacing() noexcept;
  // Releases the handle and the exclusive hold; safe to call twice.
  void Close() noexcept;

 private:
  // OpenExclusive (forDecode) or OpenForLook.
  static InputFile Open(const std::string& path, std::error_code& ec, bool streamsToo, bool forDecode);
  // Sets up what CheckUnchanged compares, for a file of size (POSIX).
  void PrepareChangeCheck(std::uint64_t size);
  NativeHandle Handle() const { return kind_ == HandleKind::kStandardStream ? stream_ : file_.Get(); }

  HandleKind kind_ = HandleKind::kStandardStream;
  NativeHandle stream_ = kNoHandle;  // a standard stream's descriptor
  UniqueHandle file_;                // an opened file, until closed
  UniqueHandle watch_;               // notifications of writes to a large open file, where there are any
  bool compareContent_ = false;      // a small file: CheckUnchanged reads it again and compares digests
  detail::ContentDigest readDigest_;  // of the bytes read, for that comparison
  bool mayBlock_ = false;            // a pipe or terminal: wait for data interruptibly
  bool namedStream_ = false;         // opened by name but read as a stream: nothing to compare
  std::optional<std::uint64_t> size_;
  std::int64_t modifiedAt_ = 0;  // nanoseconds, for CheckUnchanged
};

// The destination of decoded bytes. A file target gets its content through a
// temporary file beside it, which replaces the target only when complete;
// a device, pipe or standard output is written directly.
//
// States and transitions, by kind (each starts "open" when created):
//
//   standard stream    open --Flush, Publish: nothing--> open; never closed here
//   direct             open --Flush--> closed
//   unnamed temporary  open, no name --Flush: synced--> --Publish: linked
//                      under a fresh temporary name, closed, renamed over
//                      the target--> published
//   named temporary    open, temporary name --Flush: synced (Windows: and
//                      closed)--> --Publish: closed, renamed over the
//                      target--> published
//
// From any state but published, the object going (or a failed Publish
// followed by it) closes the file and removes its temporary name: the target
// keeps its old content, unless Published() says it was replaced all the same.
class OutputFile {
 public:
  OutputFile() = default;
  // Members close and remove themselves; the object going closes the file
  // before its temporary name is removed.
  OutputFile(OutputFile&&) noexcept = default;
  OutputFile& operator=(OutputFile&&) noexcept = default;

  // Prepares new content for targetPath; nothing visible changes until Publish.
  // A replacement gets the mode (and, where permitted, owner) of the file it
  // replaces before any byte is written; a new file gets newFilePermissions
  // (the source's, so that it is never more readable) under the umask, or
  // what any new file gets when empty. With regularOnly, anything but a
  // regular file or nothing at targetPath is refused. A symbolic link is
  // followed only where the kernel's protected-symlinks rule would, a FIFO
  // in a shared folder only as its protected-FIFOs rule would open it; an
  // existing file that cannot be replaced (read-only, immutable) and a name
  // of the form the temporary files take are refused. A name
  // for a descriptor the process was started with (/dev/stdout, /dev/fd/N)
  // is written through that descriptor; one it was not given is refused.
  static OutputFile CreateReplacing(const std::string& targetPath, std::error_code& ec, bool regularOnly = false,
                                    std::optional<std::uint32_t> newFilePermissions = std::nullopt);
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
  // Identity of a file written directly (standard output, a FIFO); empty
  // when the content goes through a replacement file, and for a character
  // device, which does not give back what is written to it.
  std::optional<FileId> DirectId() const;
  // Identity of the file the replacement is to replace, as found at
  // creation; empty for a new name or where the system cannot tell.
  std::optional<FileId> ReplacedId() const { return replacedId_; }
  // Makes Publish fail with FileErrc::kSourceChanged, changing nothing,
  // unless the target name still names the file id (where the system can tell).
  void RequireTarget(const FileId& id) { requiredTarget_ = id; }

 private:
  bool Temporary() const {
    return kind_ == HandleKind::kUnnamedTemporary || kind_ == HandleKind::kNamedTemporary;
  }
  NativeHandle Handle() const { return kind_ == HandleKind::kStandardStream ? stream_ : file_.Get(); }

  HandleKind kind_ = HandleKind::kStandardStream;
  NativeHandle stream_ = kNoHandle;  // a standard stream's descriptor
  bool mayBlock_ = false;            // a pipe or terminal: wait for room interruptibly
  bool published_ = false;
  std::string targetPath_;  // where the content goes, links followed (POSIX)
  std::string targetName_;  // its last component, within the temporary's folder (POSIX)
  std::optional<FileId> replacedId_;
  std::optional<FileId> requiredTarget_;
  // Declared before file_, so destroyed after it: the file is closed before
  // its name goes (Windows cannot remove a file open without sharing).
  TemporaryName temporary_;
  UniqueHandle file_;  // every kind but a standard stream: the open file, until closed
};

// Sources up to this size have their bytes compared after the read (a digest
// taken while reading, the file read again); larger ones are watched for
// writes. Reading a source of this size again (twice: before and after the
// flush) costs about what releasing a watch does.
inline constexpr std::uint64_t kContentCheckLimit = std::uint64_t{4} << 20;

}  // namespace decoding::fileio

template <>
struct std::is_error_code_enum<decoding::fileio::FileErrc> : std::true_type {};

// SPDX-License-Identifier: MIT
// Win32 implementation of the file layer. Paths arrive as UTF-8 and go to the
// wide ("W") API so that every file name works whatever the ANSI code page.
#include "platform/file_io.h"
#include "platform/file_io_detail.h"
#include "rules/messages.h"
#include "rules/path_text.h"
#include "platform/win32_text.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <utility>

namespace decoding::fileio {

namespace {

using win32::Narrow;
using win32::Widen;

constexpr DWORD kMaxTransfer = DWORD{1} << 30;

std::error_code LastError() { return {static_cast<int>(::GetLastError()), std::system_category()}; }

// A path as the wide API takes it. Beyond MAX_PATH (less room for a file name
// in a folder) only the "\\?\" form works, which must be a full path.
std::wstring ApiPath(const std::string& path) {
  std::wstring wide = Widen(path);
  constexpr std::size_t kPlainLimit = MAX_PATH - 12;
  if (wide.empty() || wide.rfind(L"\\\\?\\", 0) == 0) return wide;
  DWORD n = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0 || n < kPlainLimit) return wide;
  std::wstring full(n, L'\0');
  n = ::GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
  if (n == 0 || n >= full.size()) return wide;
  full.resize(n);
  if (full.rfind(L"\\\\.\\", 0) == 0) return full;  // a device
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);  // \\server\share
  return L"\\\\?\\" + full;
}

std::string DirectoryOf(const std::string& path) { return decoding::DirectoryOf(path, kWindowsPathDelimiters); }


std::optional<std::uint64_t> RemainingSize(HANDLE handle) {
  if (::GetFileType(handle) != FILE_TYPE_DISK) return std::nullopt;
  LARGE_INTEGER size{}, position{}, zero{};
  if (!::GetFileSizeEx(handle, &size) || !::SetFilePointerEx(handle, zero, &position, FILE_CURRENT))
    return std::nullopt;
  if (position.QuadPart > size.QuadPart) return std::nullopt;
  return static_cast<std::uint64_t>(size.QuadPart - position.QuadPart);
}

// Set from a signal or console handler. The console's events arrive on a
// thread of their own, while the decoding thread may wait in ReadFile or
// WriteFile on a console or pipe for ever: the handler's thread cancels that
// wait (CancelSynchronousIo). A disk file never waits for ever.
std::atomic<int> gInterruptRequested{0};
HANDLE gInterruptEvent = nullptr;     // set with the request, for waits on a pipe
HANDLE gDecodingThread = nullptr;     // the thread that called PrepareInterruptRequests
std::atomic<bool> gMayWait{false};    // that thread is in, or about to enter, a call that may wait
constexpr ULONGLONG kCancelWaitMs = 2000;

// Marks a ReadFile or WriteFile on a console or pipe. The request is checked
// after the mark is set, and RequestInterrupt cancels while it is set: either
// the call is not made, or it is cancelled.
class WaitingCall {
 public:
  explicit WaitingCall(bool mayWait) : mayWait_(mayWait) {
    if (mayWait_) gMayWait = true;
  }
  ~WaitingCall() {
    if (mayWait_) gMayWait = false;
  }
  WaitingCall(const WaitingCall&) = delete;
  WaitingCall& operator=(const WaitingCall&) = delete;
  bool Interrupted() const { return mayWait_ && gInterruptRequested != 0; }

 private:
  bool mayWait_;
};

// The error of a failed ReadFile or WriteFile: a cancelled wait is the interrupt.
std::error_code WaitError() {
  const DWORD error = ::GetLastError();
  if (error == ERROR_OPERATION_ABORTED && gInterruptRequested != 0) return FileErrc::kInterrupted;
  return {static_cast<int>(error), std::system_category()};
}

bool MayWait(HANDLE handle) { return ::GetFileType(handle) != FILE_TYPE_DISK; }

// Waits until a pipe has data or its writer has gone (ReadFile then returns at
// once) or an interrupt is requested (false); anything but a pipe (a console)
// returns true at once. Not every system can cancel a ReadFile that waits on
// a pipe (Wine cannot), so the read waits here instead.
bool WaitForPipeData(HANDLE pipe) {
  for (DWORD pause = 1; gInterruptRequested == 0; pause = std::min<DWORD>(pause * 2, 50)) {
    DWORD available = 0;
    if (!::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) || available > 0) return true;
    if (gInterruptEvent) ::WaitForSingleObject(gInterruptEvent, pause);
    else ::Sleep(pause);
  }
  return false;
}

std::int64_t LastWriteTime(HANDLE handle) {
  FILETIME written{};
  if (!::GetFileTime(handle, nullptr, nullptr, &written)) return -1;
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime);
}

// Programs that look at every new or changed file (virus scanners, indexers,
// backup and sync tools) open it for a moment, often without sharing; an
// operation that meets one is tried again for a while, as Windows programs
// must. A decode that holds a source keeps it far longer than this.
constexpr ULONGLONG kBusyWaitMs = 3000;
constexpr ULONGLONG kSourceBusyWaitMs = 1000;

// Errors a short-lived holder causes; ReplaceFileW reports one as "unable to
// remove" or "unable to move" (access denied: a file whose deletion is pending).
bool HeldForAMoment(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED ||
         error == ERROR_UNABLE_TO_REMOVE_REPLACED || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT;
}
bool SharingViolation(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

// Runs attempt until it succeeds, fails with an error that busy(error) does not
// accept, or waitMs have passed. The last error is left in error.
template <class Attempt, class Busy>
bool RetryWhileBusy(Attempt attempt, Busy busy, DWORD& error, ULONGLONG waitMs = kBusyWaitMs) {
  const ULONGLONG deadline = ::GetTickCount64() + waitMs;
  DWORD pause = 1;
  for (;;) {
    if (attempt()) {
      error = 0;
      return true;
    }
    error = ::GetLastError();
    if (!busy(error) || ::GetTickCount64() >= deadline) return false;
    ::Sleep(pause);
    pause = std::min<DWORD>(pause * 2, 50);
  }
}

// False only when the system says the name is free; a file whose deletion is
// pending, or one that cannot be looked at, still takes its name.
bool NameTaken(const std::wstring& path) {
  if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  const DWORD error = ::GetLastError();
  return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

// A full path in the device namespace: "NUL", "CON", "COM1" and the like
// become \\.\NUL etc.; named pipes are \\.\pipe\NAME. \\.\C:\dir\file is a
// file path in that namespace, not a device.
bool IsDevicePath(const std::wstring& full) {
  if (full.rfind(L"\\\\.\\", 0) != 0) return false;
  const std::wstring_view rest = std::wstring_view(full).substr(4);
  return !(rest.size() >= 3 && rest[1] == L':' && (rest[2] == L'\\' || rest[2] == L'/'));
}

std::error_code ErrorCode(DWORD error) { return {static_cast<int>(error), std::system_category()}; }

// What the system answers for a folder where a file was meant; not in every
// SDK's headers, nor in every system's message table (Wine's has no text).
constexpr DWORD kDirectoryNotSupported = 336;  // ERROR_DIRECTORY_NOT_SUPPORTED
constexpr std::string_view kDirectoryNotSupportedText = "An operation is not supported on a directory";

// CreateFileW's answer as a handle to own: its failure mark becomes kNoHandle.
NativeHandle OpenedOrNone(HANDLE handle) { return handle == INVALID_HANDLE_VALUE ? kNoHandle : handle; }

std::optional<FileId> IdOf(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) return std::nullopt;
  return FileId{info.dwVolumeSerialNumber,
                (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}


// The identity of the file at path, without following a link at its end;
// empty when nothing stands there or it cannot be opened. Opened with every
// kind of sharing and no access to its content, so that it keeps nobody out.
std::optional<FileId> IdAt(const std::wstring& path) {
  const UniqueHandle file(OpenedOrNone(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                      OPEN_EXISTING,
                                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr)));
  if (!file) return std::nullopt;
  return IdOf(file.Get());
}

// ---- The steps of OutputFile::CreateReplacing ----

// Opens a device or pipe named on purpose ("NUL", "COM1", \\.\pipe\NAME),
// to be written as it is. By the name given: the system maps "CON" to the
// console's output only in that form, not as \\.\CON.
UniqueHandle OpenDevice(const std::string& path, bool regularOnly, std::error_code& ec) {
  if (regularOnly) {
    ec = FileErrc::kNotRegularFile;
    return {};
  }
  HANDLE handle = ::CreateFileW(Widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    ec = LastError();
    return {};
  }
  return UniqueHandle(handle);
}

// Refuses what must not be replaced: a folder, a device or pipe at the
// default name, a read-only file (before any work, with the system's own
// answer to writing into one).
void CheckReplaceable(const std::string& path, bool regularOnly, std::error_code& ec) {
  const std::wstring wide = ApiPath(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    // Said as what it is, as for a folder as the source, not "Access is denied".
    ec = ErrorCode(kDirectoryNotSupported);
    return;
  }
  if (regularOnly) {
    // Only a disk file may stand at the default name, not a device or pipe.
    const UniqueHandle file(OpenedOrNone(::CreateFileW(wide.c_str(), 0,
                                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
    if (file && ::GetFileType(file.Get()) != FILE_TYPE_DISK) {
      ec = FileErrc::kNotRegularFile;
      return;
    }
  }
  if (attributes & FILE_ATTRIBUTE_READONLY) ec = ErrorCode(ERROR_ACCESS_DENIED);
}

// A new file under a fresh temporary name in directory, marked for deletion
// when its handle closes, however the process ends, until Flush keeps it: a
// killed decode leaves nothing behind. (Unlike FILE_FLAG_DELETE_ON_CLOSE,
// the mark can be taken back.) Its full name goes to path.
UniqueHandle CreateTemporaryFile(const std::string& directory, std::string& path, std::error_code& ec) {
  UniqueHandle file;
  const std::string name = detail::TakeFreshTemporaryName(
      [&](const std::string& candidate, std::error_code& failure) {
        file = UniqueHandle(OpenedOrNone(::CreateFileW(ApiPath(directory + "\\" + candidate).c_str(),
                                                       GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                                       FILE_ATTRIBUTE_NORMAL, nullptr)));
        if (!file && ::GetLastError() != ERROR_FILE_EXISTS) failure = LastError();
        return static_cast<bool>(file);
      },
      ec);
  if (ec) return {};
  FILE_DISPOSITION_INFO drop{};
  drop.DeleteFile = TRUE;
  ::SetFileInformationByHandle(file.Get(), FileDispositionInfo, &drop, sizeof drop);
  path = directory + "\\" + name;
  return file;
}

}  // namespace

void PrepareInterruptRequests() {
  if (gDecodingThread) return;
  gInterruptEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // THREAD_TERMINATE is the right CancelSynchronousIo needs.
  ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &gDecodingThread,
                    THREAD_TERMINATE, FALSE, 0);
}

void RequestInterrupt() noexcept {
  gInterruptRequested = 1;
  if (gInterruptEvent) ::SetEvent(gInterruptEvent);
  if (!gDecodingThread || ::GetThreadId(gDecodingThread) == ::GetCurrentThreadId()) return;
  // Until the decoding thread is out of its waiting call; one that does not
  // give way is left to a second Ctrl-C.
  const ULONGLONG deadline = ::GetTickCount64() + kCancelWaitMs;
  while (gMayWait && ::GetTickCount64() < deadline) {
    ::CancelSynchronousIo(gDecodingThread);
    ::SwitchToThread();
  }
}

bool InterruptRequested() noexcept { return gInterruptRequested != 0; }

std::string SystemErrorText(const std::error_code& ec) {
  if (ec.category() != std::system_category()) return TrimSystemText(ec.message());
  wchar_t buffer[256];
  DWORD n = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             static_cast<DWORD>(ec.value()), 0, buffer, 256, nullptr);
  std::string text = TrimSystemText(Narrow(std::wstring_view(buffer, n)));
  if (!text.empty()) return text;
  // A code the system has no text for is still said, never left blank.
  if (static_cast<DWORD>(ec.value()) == kDirectoryNotSupported) return std::string(kDirectoryNotSupportedText);
  return "System error " + std::to_string(ec.value());
}

std::string AbsolutePath(const std::string& path) {
  if (path.empty()) return path;
  const std::wstring wide = Widen(path);
  DWORD n = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring full(n, L'\0');
  n = ::GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
  if (n == 0 || n >= full.size()) return path;
  return Narrow(std::wstring_view(full.data(), n));
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(Widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// ---- IoBuffer ----

IoBuffer::IoBuffer(std::size_t size) : data_(new std::uint8_t[size == 0 ? 1 : size]), size_(size) {}

IoBuffer::~IoBuffer() { delete[] data_; }

// ---- UniqueHandle, TemporaryName ----

bool UniqueHandle::Close() noexcept {
  if (handle_ == kNoHandle) return true;
  return ::CloseHandle(std::exchange(handle_, kNoHandle)) != FALSE;
}

void TemporaryName::Remove() noexcept {
  if (!name_.empty()) {
    // A scanner may be looking at the flushed file just now.
    const std::wstring temporary = ApiPath(name_);
    DWORD error = 0;
    RetryWhileBusy([&] { return ::DeleteFileW(temporary.c_str()) != FALSE; }, HeldForAMoment, error);
  }
  name_.clear();
}

// ---- InputFile ----

InputFile InputFile::OpenExclusive(const std::string& path, std::error_code& ec, bool streamsToo) {
  return Open(path, ec, streamsToo, true);
}

InputFile InputFile::OpenForLook(const std::string& path, std::error_code& ec, bool streamsToo) {
  return Open(path, ec, streamsToo, false);
}

InputFile InputFile::Open(const std::string& path, std::error_code& ec, bool streamsToo, bool forDecode) {
  ec.clear();
  if ((ec = detail::InjectedFault(FileOperation::kOpenSource))) return {};
  // No sharing: nobody may write, delete or open the file while it is decoded.
  // The sharing violation that another decode's hold gives is that decode's
  // lock, once a scanner's brief look has been waited out. A look shares
  // everything, so that it keeps nobody out; a decode's hold still keeps it
  // out, as it keeps out every other program.
  const DWORD share = forDecode ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const std::wstring wide = ApiPath(path);
  InputFile file;
  file.kind_ = HandleKind::kDirect;
  DWORD error = 0;
  const auto open = [&] {
    file.file_ = UniqueHandle(OpenedOrNone(::CreateFileW(wide.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr)));
    return static_cast<bool>(file.file_);
  };
  // A folder cannot be opened as a file: the system answers "Access is
  // denied", which sends the user looking at permissions; say what it is.
  const auto isFolder = [&] {
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  };
  if (!RetryWhileBusy(open, SharingViolation, error, kSourceBusyWaitMs)) {
    if (error == ERROR_ACCESS_DENIED && isFolder())
      ec = ErrorCode(kDirectoryNotSupported);
    else
      ec = SharingViolation(error) ? std::error_code(FileErrc::kDecodingElsewhere) : ErrorCode(error);
    return {};
  }
  const HANDLE handle = file.file_.Get();
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    if (!streamsToo) {
      ec = FileErrc::kNotRegularFile;
      return {};
    }
    file.namedStream_ = true;
    return file;
  }
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(handle, &size)) {
    ec = LastError();
    return {};
  }
  file.size_ = static_cast<std::uint64_t>(size.QuadPart);
  file.modifiedAt_ = LastWriteTime(handle);
  return file;
}

InputFile InputFile::StandardInput() {
  InputFile file;
  file.stream_ = ::GetStdHandle(STD_INPUT_HANDLE);
  file.size_ = RemainingSize(file.stream_);
  file.mayBlock_ = MayWait(file.stream_);
  return file;
}

std::size_t InputFile::Read(std::span<std::uint8_t> buffer, std::error_code& ec) {
  ec.clear();
  if ((ec = detail::InjectedFault(FileOperation::kRead))) return 0;
  DWORD count = 0;
  DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), kMaxTransfer));
  const WaitingCall call(mayBlock_);
  if (call.Interrupted() || (mayBlock_ && !WaitForPipeData(Handle()))) {
    ec = FileErrc::kInterrupted;
    return 0;
  }
  ::SetLastError(ERROR_SUCCESS);
  if (!::ReadFile(Handle(), buffer.data(), want, &count, nullptr)) {
    // The writer of a pipe closing its end is the pipe's end of file.
    if (::GetLastError() == ERROR_BROKEN_PIPE) return 0;
    ec = WaitError();
    return 0;
  }
  // A console read that Ctrl-C ends returns nothing, as at end of input.
  if (count == 0 && mayBlock_ && ::GetLastError() == ERROR_OPERATION_ABORTED) ec = FileErrc::kInterrupted;
  return count;
}

std::optional<FileId> InputFile::Id() const { return IdOf(Handle()); }

// A new file's access comes from its folder's inherited ACL.
std::optional<std::uint32_t> InputFile::Permissions() const { return std::nullopt; }

void InputFile::CheckUnchanged(std::error_code& ec) const {
  ec.clear();
  if (!file_ || namedStream_) return;  // a stream has no state of its own to compare
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file_.Get(), &size)) {
    ec = LastError();
    return;
  }
  if (!size_ || static_cast<std::uint64_t>(size.QuadPart) != *size_ || LastWriteTime(file_.Get()) != modifiedAt_)
    ec = FileErrc::kSourceChanged;
}

// A file open without sharing cannot be replaced, not even by its holder.
void InputFile::AllowReplacing() noexcept { Close(); }

// ---- OutputFile ----

OutputFile OutputFile::CreateReplacing(const std::string& targetPath, std::error_code& ec, bool regularOnly,
                                       std::optional<std::uint32_t> /*newFilePermissions: no mode bits here*/) {
  ec.clear();
  if ((ec = detail::InjectedFault(FileOperation::kCreateOutput))) return {};
  OutputFile out;
  // A device or pipe cannot be replaced, and has nothing to keep.
  if (IsDevicePath(Widen(AbsolutePath(targetPath)))) {
    out.file_ = OpenDevice(targetPath, regularOnly, ec);
    if (ec) return {};
    out.kind_ = HandleKind::kDirect;
    out.mayBlock_ = ::GetFileType(out.file_.Get()) != FILE_TYPE_DISK;
    return out;
  }
  CheckReplaceable(targetPath, regularOnly, ec);
  if (ec) return {};
  std::string temporaryPath;
  out.file_ = CreateTemporaryFile(DirectoryOf(targetPath), temporaryPath, ec);
  if (ec) return {};
  out.kind_ = HandleKind::kNamedTemporary;
  out.targetPath_ = targetPath;
  out.temporary_.Set(std::move(temporaryPath));
  return out;
}

OutputFile OutputFile::StandardOutput() {
  OutputFile out;
  out.stream_ = ::GetStdHandle(STD_OUTPUT_HANDLE);
  out.mayBlock_ = MayWait(out.stream_);
  return out;
}

void OutputFile::Write(std::span<const std::uint8_t> data, std::error_code& ec) {
  ec.clear();
  if ((ec = detail::InjectedFault(FileOperation::kWrite))) return;
  while (!data.empty()) {
    DWORD count = 0;
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(data.size(), kMaxTransfer));
    const WaitingCall call(mayBlock_);
    if (call.Interrupted()) {
      ec = FileErrc::kInterrupted;
      return;
    }
    if (!::WriteFile(Handle(), data.data(), want, &count, nullptr)) {
      ec = WaitError();
      return;
    }
    if (count == 0) {
      ec = std::make_error_code(std::errc::io_error);
      return;
    }
    data = data.subspan(count);
  }
}

void OutputFile::Flush(std::error_code& ec) {
  ec.clear();
  if ((ec = detail::InjectedFault(FileOperation::kFlush))) return;
  if (!file_) return;
  if (Temporary()) {
    FILE_DISPOSITION_INFO keep{};
    keep.DeleteFile = FALSE;
    if (!::FlushFileBuffers(file_.Get()) ||
        !::SetFileInformationByHandle(file_.Get(), FileDispositionInfo, &keep, sizeof keep)) {
      ec = LastError();
      return;
    }
  }
  if (!file_.Close()) ec = LastError();
}

void OutputFile::Publish(std::error_code& ec) {
  ec.clear();
  if ((ec = detail::InjectedFault(FileOperation::kPublish))) return;
  if (!Temporary() || temporary_.Name().empty()) return;
  // Full paths: ReplaceFileW may resolve relative ones against another folder (Wine does).
  const std::wstring temporary = ApiPath(AbsolutePath(temporary_.Name()));
  const std::wstring target = ApiPath(AbsolutePath(targetPath_));
  // The replaced file is moved to a backup name rather than deleted: a
  // ReplaceFileW without one that cannot move the replacement in has
  // already deleted the old file (ERROR_UNABLE_TO_MOVE_REPLACEMENT).
  const std::wstring backup = ApiPath(AbsolutePath(DirectoryOf(targetPath_) + "\\" + detail::TemporaryFileName()));

  // ReplaceFileW keeps the replaced file's attributes and security
  // descriptor. When it fails while the target still stands, nothing has
  // moved; when the target's name is free, there was no target, or it
  // stopped half-way with the old file under the backup name
  // (ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) and the replacement under its own.
  // In place: another program may have saved a newer version under the
  // name (by rename) or removed it since the source was read. Checked before
  // anything moves; the replaced file, which ReplaceFileW leaves under the
  // backup name, is checked again afterwards, which closes the gap between
  // this check and the replacement.
  if (requiredTarget_ && IdAt(target) != requiredTarget_) {
    ec = FileErrc::kSourceChanged;
    return;
  }
  const bool hadTarget = NameTaken(target);
  DWORD error = 0;
  const bool replaced = RetryWhileBusy(
      [&] {
        return ::ReplaceFileW(target.c_str(), temporary.c_str(), backup.c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS,
                              nullptr, nullptr) != FALSE;
      },
      [&](DWORD e) { return HeldForAMoment(e) && NameTaken(target); }, error);
  if (!replaced && NameTaken(target)) {
    ec = ErrorCode(error);
    return;
  }
  if (!replaced && requiredTarget_ && IdAt(backup) != requiredTarget_) {
    // Stopped half-way, or the name was freed meanwhile: the file read is
    // not the one under the backup name, so the name is not to be taken.
    if (NameTaken(backup)) {
      DWORD restoreError = 0;
      RetryWhileBusy([&] { return ::MoveFileExW(backup.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) != FALSE; },
                     HeldForAMoment, restoreError);
    }
    ec = FileErrc::kSourceChanged;
    return;
  }
  if (replaced && requiredTarget_ && IdAt(backup) != requiredTarget_) {
    // Another program put its file under the name between the check and
    // the replacement: its file goes back, over the new content.
    DWORD restoreError = 0;
    if (RetryWhileBusy(
            [&] {
              return ::MoveFileExW(backup.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) !=
                     FALSE;
            },
            HeldForAMoment, restoreError)) {
      temporary_.Keep();  // its name went with the replacement
      ec = FileErrc::kSourceChanged;
    } else {
      // The new content stands; the other program's file is kept under
      // the backup name, never deleted.
      temporary_.Keep();
      published_ = true;
      ec = ErrorCode(restoreError);
    }
    return;
  }
  if (!replaced) {
    DWORD moveError = 0;
    const bool moved = RetryWhileBusy(
        [&] {
          return ::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) !=
                 FALSE;
        },
        HeldForAMoment, moveError);
    if (!moved) {
      // The old file goes back; if even that fails it stays under the
      // backup name, never deleted: it may be the only copy.
      if (NameTaken(backup)) {
        DWORD restoreError = 0;
        RetryWhileBusy([&] { return ::MoveFileExW(backup.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) != FALSE; },
                       HeldForAMoment, restoreError);
      } else if (hadTarget) {
        // The old file is gone without a backup: the replacement, derived
        // from it, is all that is left of it, and stays.
        temporary_.Keep();
      }
      ec = ErrorCode(moveError);
      return;
    }
  }
  temporary_.Keep();
  published_ = true;
  // The new content is in place; the old one has served its purpose.
  if (NameTaken(backup)) {
    DWORD deleteError = 0;
    RetryWhileBusy([&] { return ::DeleteFileW(backup.c_str()) != FALSE; }, HeldForAMoment, deleteError);
  }
}

std::optional<FileId> OutputFile::DirectId() const {
  if (Temporary() || Handle() == kNoHandle) return std::nullopt;
  return IdOf(Handle());
}

}  // namespace decoding::fileio

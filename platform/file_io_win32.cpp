// Win32 implementation of the file layer. Paths arrive as UTF-8 and go to the
// wide ("W") API so that every file name works whatever the ANSI code page.
#include "platform/file_io.h"
#include "rules/messages.h"
#include "rules/path_text.h"
#include "platform/win32_text.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <csignal>
#include <utility>

namespace decoding::fileio {

namespace {

using win32::Narrow;
using win32::Widen;

constexpr DWORD kMaxTransfer = DWORD{1} << 30;

std::error_code LastError() { return {static_cast<int>(::GetLastError()), std::system_category()}; }

std::string DirectoryOf(const std::string& path) { return decoding::DirectoryOf(path, kWindowsPathDelimiters); }


std::optional<std::uint64_t> RemainingSize(HANDLE handle) {
  if (::GetFileType(handle) != FILE_TYPE_DISK) return std::nullopt;
  LARGE_INTEGER size{}, position{}, zero{};
  if (!::GetFileSizeEx(handle, &size) || !::SetFilePointerEx(handle, zero, &position, FILE_CURRENT))
    return std::nullopt;
  if (position.QuadPart > size.QuadPart) return std::nullopt;
  return static_cast<std::uint64_t>(size.QuadPart - position.QuadPart);
}

// Set from a signal handler; Windows has no call here that waits for ever
// on a disk file, and the console's Ctrl-C arrives on a thread of its own.
volatile std::sig_atomic_t gInterruptRequested = 0;

std::int64_t LastWriteTime(HANDLE handle) {
  FILETIME written{};
  if (!::GetFileTime(handle, nullptr, nullptr, &written)) return -1;
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime);
}

std::optional<FileId> IdOf(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) return std::nullopt;
  return FileId{info.dwVolumeSerialNumber,
                (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

}  // namespace

void PrepareInterruptRequests() {}

void RequestInterrupt() noexcept { gInterruptRequested = 1; }

bool InterruptRequested() noexcept { return gInterruptRequested != 0; }

std::string SystemErrorText(const std::error_code& ec) {
  if (ec.category() != std::system_category()) return TrimSystemText(ec.message());
  wchar_t buffer[256];
  DWORD n = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             static_cast<DWORD>(ec.value()), 0, buffer, 256, nullptr);
  return TrimSystemText(Narrow(std::wstring_view(buffer, n)));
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

// ---- IoBuffer ----

IoBuffer::IoBuffer(std::size_t size) : data_(new std::uint8_t[size == 0 ? 1 : size]), size_(size) {}

IoBuffer::~IoBuffer() { delete[] data_; }

// ---- InputFile ----

InputFile InputFile::OpenExclusive(const std::string& path, std::error_code& ec) {
  ec.clear();
  if ((ec = detail::InjectedFault(FileOperation::kOpenSource))) return {};
  // No sharing: nobody may write, delete or open the file while it is decoded.
  HANDLE handle = ::CreateFileW(Widen(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    ec = LastError();
    return {};
  }
  InputFile file;
  file.handle_ = handle;
  file.owned_ = true;
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    ec = FileErrc::kNotRegularFile;
    return {};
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
  file.handle_ = ::GetStdHandle(STD_INPUT_HANDLE);
  file.size_ = RemainingSize(file.handle_);
  return file;
}

std::size_t InputFile::Read(std::span<std::uint8_t> buffer, std::error_code& ec) {
  ec.clear();
  if ((ec = detail::InjectedFault(FileOperation::kRead))) return 0;
  DWORD count = 0;
  DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), kMaxTransfer));
  if (!::ReadFile(handle_, buffer.data(), want, &count, nullptr)) {
    // The writer of a pipe closing its end is the pipe's end of file.
    if (::GetLastError() == ERROR_BROKEN_PIPE) return 0;
    ec = LastError();
    return 0;
  }
  return count;
}

std::optional<FileId> InputFile::Id() const { return IdOf(handle_); }

void InputFile::CheckUnchanged(std::error_code& ec) const {
  ec.clear();
  if (!owned_) return;
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(handle_, &size)) {
    ec = LastError();
    return;
  }
  if (!size_ || static_cast<std::uint64_t>(size.QuadPart) != *size_ || LastWriteTime(handle_) != modifiedAt_)
    ec = FileErrc::kSourceChanged;
}

// A file open without sharing cannot be replaced, not even by its holder.
void InputFile::AllowReplacing() noexcept { Close(); }

void InputFile::Close() noexcept {
  if (owned_) ::CloseHandle(handle_);
  owned_ = false;
}

// ---- OutputFile ----

void OutputFile::Discard() noexcept {
  if (open_ && owned_) ::CloseHandle(handle_);
  open_ = false;
  if (!temporaryPath_.empty()) ::DeleteFileW(Widen(temporaryPath_).c_str());
  temporaryPath_.clear();
}

OutputFile OutputFile::CreateReplacing(const std::string& targetPath, std::error_code& ec, bool regularOnly) {
  ec.clear();
  if ((ec = detail::InjectedFault(FileOperation::kCreateOutput))) return {};
  OutputFile out;
  out.targetPath_ = targetPath;

  DWORD attributes = ::GetFileAttributesW(Widen(targetPath).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    // Let the system word the refusal to write over a folder.
    HANDLE handle = ::CreateFileW(Widen(targetPath).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    ec = handle == INVALID_HANDLE_VALUE ? LastError() : std::make_error_code(std::errc::is_a_directory);
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    return {};
  }
  if (regularOnly && attributes != INVALID_FILE_ATTRIBUTES) {
    // Only a disk file may stand at the default name, not a device or pipe.
    HANDLE handle = ::CreateFileW(Widen(targetPath).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool disk = handle == INVALID_HANDLE_VALUE || ::GetFileType(handle) == FILE_TYPE_DISK;
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    if (!disk) {
      ec = FileErrc::kNotRegularFile;
      return {};
    }
  }

  const std::string directory = DirectoryOf(targetPath);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = directory + "\\" + detail::TemporaryFileName();
    HANDLE handle = ::CreateFileW(Widen(candidate).c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      // Marked for deletion when its handle closes, however the process
      // ends, until Flush keeps it: a killed decode leaves nothing behind.
      // (Unlike FILE_FLAG_DELETE_ON_CLOSE, the mark can be taken back.)
      FILE_DISPOSITION_INFO drop{};
      drop.DeleteFile = TRUE;
      ::SetFileInformationByHandle(handle, FileDispositionInfo, &drop, sizeof drop);
      out.handle_ = handle;
      out.owned_ = out.open_ = true;
      out.temporaryPath_ = std::move(candidate);
      return out;
    }
    if (::GetLastError() != ERROR_FILE_EXISTS) {
      ec = LastError();
      return {};
    }
  }
  ec = std::make_error_code(std::errc::file_exists);
  return {};
}

OutputFile OutputFile::StandardOutput() {
  OutputFile out;
  out.handle_ = ::GetStdHandle(STD_OUTPUT_HANDLE);
  out.open_ = true;
  return out;
}

void OutputFile::Write(std::span<const std::uint8_t> data, std::error_code& ec) {
  ec.clear();
  if ((ec = detail::InjectedFault(FileOperation::kWrite))) return;
  while (!data.empty()) {
    DWORD count = 0;
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(data.size(), kMaxTransfer));
    if (!::WriteFile(handle_, data.data(), want, &count, nullptr)) {
      ec = LastError();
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
  if (!open_) return;
  if (!temporaryPath_.empty()) {
    FILE_DISPOSITION_INFO keep{};
    keep.DeleteFile = FALSE;
    if (!::FlushFileBuffers(handle_) ||
        !::SetFileInformationByHandle(handle_, FileDispositionInfo, &keep, sizeof keep)) {
      ec = LastError();
      return;
    }
  }
  if (owned_) {
    open_ = false;
    if (!::CloseHandle(handle_)) ec = LastError();
  }
}

void OutputFile::Publish(std::error_code& ec) {
  ec.clear();
  if ((ec = detail::InjectedFault(FileOperation::kPublish))) return;
  if (temporaryPath_.empty()) return;
  // Full paths: ReplaceFileW may resolve relative ones against another folder (Wine does).
  const std::wstring temporary = Widen(AbsolutePath(temporaryPath_));
  const std::wstring target = Widen(AbsolutePath(targetPath_));
  // ReplaceFileW keeps the replaced file's attributes and security
  // descriptor; a target that does not exist (any more) is simply moved to.
  if (!::ReplaceFileW(target.c_str(), temporary.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND ||
        !::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      ec = error == ERROR_FILE_NOT_FOUND ? LastError() : std::error_code(static_cast<int>(error), std::system_category());
      return;
    }
  }
  temporaryPath_.clear();
  published_ = true;
}

std::optional<FileId> OutputFile::DirectId() const {
  if (!temporaryPath_.empty() || !open_) return std::nullopt;
  return IdOf(handle_);
}

}  // namespace decoding::fileio

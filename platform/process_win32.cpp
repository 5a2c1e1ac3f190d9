// SPDX-License-Identifier: MIT
// The process-level facts on Windows.
#include "platform/process.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which they build on.
#include <io.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <streambuf>

#include "platform/file_io.h"
#include "platform/win32_text.h"

namespace decoding::platform {

namespace {

constexpr int kExitInterrupted = 130;  // 128 + SIGINT, as shells report it

// The exit status of a stopped decode: 128 + the number of the signal the
// event corresponds to.
std::atomic<int> gStatus{0};
// Set once a stopped decode has cleaned up; a closing console ends the process
// as soon as its handler returns, so the handler waits for it.
HANDLE gStopped = nullptr;
// The system gives a closing console's handlers five seconds.
constexpr DWORD kCloseWaitMs = 4500;

void RequestStop(int status) noexcept {
  int none = 0;
  gStatus.compare_exchange_strong(none, status);
  fileio::RequestInterrupt();
}

// Ctrl-C, Ctrl-Break and the console closing, each on a thread of its own. A
// Ctrl-C ignored by whoever started the program (a process group started
// without it) never reaches the handler.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  int status = 0;
  switch (event) {
    case CTRL_C_EVENT:
      status = 128 + SIGINT;
      break;
    case CTRL_BREAK_EVENT:
      status = 128 + SIGBREAK;
      break;
    case CTRL_CLOSE_EVENT:
      status = 128 + 1;  // as a closed terminal (SIGHUP) on POSIX
      break;
    default:
      return FALSE;
  }
  // A second event: the system's default ends the process at once.
  if (fileio::InterruptRequested()) return FALSE;
  RequestStop(status);
  if (event == CTRL_CLOSE_EVENT && gStopped) ::WaitForSingleObject(gStopped, kCloseWaitMs);
  return TRUE;
}

// Only raise() sends SIGTERM here, on the thread that raises it.
extern "C" void OnTermSignal(int signal) { RequestStop(128 + signal); }

}  // namespace

void InstallStopHandlers() {
  fileio::PrepareInterruptRequests();
  if (!gStopped) gStopped = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  std::signal(SIGTERM, OnTermSignal);
}

// A Windows process cannot die "of a signal": the status tells it.
// A missing standard handle stays null (an invalid handle to use), which no
// handle the program opens can become: nothing to hold.
std::error_code HoldClosedStandardStreams() { return {}; }

int EndAsStopped() {
  if (gStopped) ::SetEvent(gStopped);
  const int status = gStatus;
  return status != 0 ? status : kExitInterrupted;
}

bool StandardErrorIsTerminal() { return ::_isatty(::_fileno(stderr)) != 0; }

// Blanks on every Windows console: a console may take the virtual-terminal
// mode and still print the escape as it is (Wine's does), and Windows 7 and
// 8.1 have no such mode.
bool StandardErrorErasesLines() { return false; }

namespace {

// Which arguments of the wide command line had a quote in them, by the rules
// CommandLineToArgvW splits it by (the program's name first, its own way).
std::vector<bool> QuotedArguments(const wchar_t* line) {
  std::vector<bool> quoted;
  const wchar_t* p = line;
  if (*p == L'"') {
    for (++p; *p && *p != L'"'; ++p) {
    }
    if (*p) ++p;
  } else {
    while (*p && *p != L' ' && *p != L'\t') ++p;
  }
  for (;;) {
    while (*p == L' ' || *p == L'\t') ++p;
    if (!*p) break;
    bool inQuotes = false, hadQuote = false;
    while (*p && (inQuotes || (*p != L' ' && *p != L'\t'))) {
      if (*p == L'\\') {
        std::size_t slashes = 0;
        while (*p == L'\\') ++p, ++slashes;
        if (*p == L'"') {
          if (slashes % 2 == 1) ++p;  // an escaped quote is a character
        }
        continue;
      }
      if (*p == L'"') {
        hadQuote = true;
        if (inQuotes && p[1] == L'"') {
          p += 2;  // "" inside quotes is one quote character
          continue;
        }
        inQuotes = !inQuotes;
      }
      ++p;
    }
    quoted.push_back(hadQuote);
  }
  return quoted;
}

// The names pattern matches, with the pattern's folder before each; none when
// nothing matches. "." and ".." are never matches.
std::vector<std::wstring> Matches(const std::wstring& pattern) {
  std::vector<std::wstring> names;
  const std::size_t cut = pattern.find_last_of(L"\\/:");
  const std::wstring folder = cut == std::wstring::npos ? std::wstring() : pattern.substr(0, cut + 1);
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(folder + name);
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  // In name order, as a directory listing shows them.
  std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_LESS_THAN;
  });
  return names;
}

}  // namespace

// From the wide command line, whatever the ANSI code page; argc and argv
// carry the ANSI conversion.
std::vector<std::string> Utf8Arguments(int, char**) {
  const wchar_t* line = ::GetCommandLineW();
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(line, &count);
  std::vector<bool> quoted = QuotedArguments(line);
  // Should the two splits ever disagree, nothing is expanded.
  const std::size_t arguments = count > 0 ? static_cast<std::size_t>(count - 1) : 0;
  if (quoted.size() != arguments) quoted.assign(arguments, true);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) {
    const std::wstring arg = wide[i];
    if (arg == L"/?" || arg == L"/h" || arg == L"/H" || arg == L"-?") {
      args.push_back("--help");
      continue;
    }
    const bool pattern = arg.find_first_of(L"*?") != std::wstring::npos && !quoted[static_cast<std::size_t>(i - 1)];
    const std::vector<std::wstring> names = pattern ? Matches(arg) : std::vector<std::wstring>();
    if (names.empty()) {
      args.push_back(win32::Narrow(arg));
    } else {
      for (const std::wstring& name : names) args.push_back(win32::Narrow(name));
    }
  }
  ::LocalFree(wide);
  return args;
}

namespace {

// A stream buffer that writes UTF-8 text to a console as UTF-16, so that no
// code page stands between the text and the screen. A character split
// across two writes waits for its remaining bytes.
class ConsoleBuffer : public std::streambuf {
 public:
  explicit ConsoleBuffer(HANDLE console) : console_(console) {}

 protected:
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) pending_.push_back(static_cast<char>(c));
    if (c == '\n' || pending_.size() >= 4096) WritePending();
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    pending_.append(s, static_cast<std::size_t>(n));
    WritePending();
    return n;
  }
  int sync() override {
    WritePending();
    return 0;
  }

 private:
  void WritePending() {
    // Up to the last whole UTF-8 character.
    std::size_t end = pending_.size();
    std::size_t start = end;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(pending_[start - 1]) & 0xC0) == 0x80) --start;
    if (start > 0) {
      const auto lead = static_cast<unsigned char>(pending_[start - 1]);
      const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
      if (length > 1 && end - (start - 1) < length) end = start - 1;
    }
    const std::wstring wide = win32::Widen(std::string_view(pending_).substr(0, end));
    DWORD written = 0;
    if (!wide.empty()) ::WriteConsoleW(console_, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    pending_.erase(0, end);
  }

  HANDLE console_;
  std::string pending_;
};

void UseConsoleFor(std::ostream& stream, DWORD which) {
  const HANDLE handle = ::GetStdHandle(which);
  DWORD mode = 0;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode)) return;
  static ConsoleBuffer* buffers[2] = {};
  ConsoleBuffer*& buffer = buffers[which == STD_OUTPUT_HANDLE ? 0 : 1];
  if (buffer == nullptr) buffer = new ConsoleBuffer(handle);  // lives as long as the stream
  stream.flush();
  stream.rdbuf(buffer);
}

}  // namespace

void UseConsoleText() {
  UseConsoleFor(std::cout, STD_OUTPUT_HANDLE);
  UseConsoleFor(std::cerr, STD_ERROR_HANDLE);
}

}  // namespace decoding::platform

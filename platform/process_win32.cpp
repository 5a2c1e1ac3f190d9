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

#include <atomic>
#include <csignal>
#include <cstdio>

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
int EndAsStopped() {
  if (gStopped) ::SetEvent(gStopped);
  const int status = gStatus;
  return status != 0 ? status : kExitInterrupted;
}

bool StandardErrorIsTerminal() { return ::_isatty(::_fileno(stderr)) != 0; }

// From the wide command line, whatever the ANSI code page; argc and argv
// carry the ANSI conversion.
std::vector<std::string> Utf8Arguments(int, char**) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(win32::Narrow(wide[i]));
  ::LocalFree(wide);
  return args;
}

}  // namespace decoding::platform

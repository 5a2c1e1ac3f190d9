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

#include <csignal>
#include <cstdio>

#include "platform/file_io.h"
#include "platform/win32_text.h"

namespace decoding::platform {

namespace {

constexpr int kExitInterrupted = 130;  // 128 + SIGINT, as shells report it

volatile std::sig_atomic_t gSignal = 0;

// The C runtime's handlers stay installed after a signal; resetting by hand
// makes a second one end the process.
extern "C" void OnStopSignal(int signal) {
  gSignal = signal;
  fileio::RequestInterrupt();
  std::signal(signal, SIG_DFL);
}

}  // namespace

void InstallStopHandlers() {
  fileio::PrepareInterruptRequests();
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
}

// A Windows process cannot die "of a signal": the status tells it.
int EndAsStopped() { return gSignal != 0 ? 128 + gSignal : kExitInterrupted; }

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

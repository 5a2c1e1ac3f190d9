// SPDX-License-Identifier: MIT
// The process-level facts on POSIX.
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <csignal>
#include <cstdio>

#include "platform/file_io.h"

namespace decoding::platform {

namespace {

constexpr int kExitInterrupted = 130;  // 128 + SIGINT, as shells report it

volatile std::sig_atomic_t gSignal = 0;

extern "C" void OnStopSignal(int signal) {
  gSignal = signal;
  fileio::RequestInterrupt();
}

}  // namespace

// As the C library's own checks for set-user-ID programs and coreutils do:
// the lowest free number is the one open() takes, so they are taken in order.
std::error_code HoldClosedStandardStreams() {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int held = ::open("/dev/null", (fd == STDIN_FILENO ? O_WRONLY : O_RDONLY) | O_NOCTTY | O_CLOEXEC);
    if (held < 0) return {errno, std::generic_category()};
    if (held != fd) {
      ::close(held);
      return std::make_error_code(std::errc::bad_file_descriptor);
    }
  }
  return {};
}

// INT, TERM, HUP and PIPE all mean "stop": none may restart a blocked call.
// SA_RESETHAND makes a second one end the process.
void InstallStopHandlers() {
  fileio::PrepareInterruptRequests();
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    struct sigaction before {};
    if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
}

int EndAsStopped() {
  if (gSignal == 0) return kExitInterrupted;
  const int status = 128 + gSignal;
  std::fflush(nullptr);
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(gSignal, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, gSignal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(gSignal);
  return status;
}

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

bool StandardErrorErasesLines() { return true; }

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  // The bytes as given: file names on POSIX are bytes, shown as UTF-8.
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

// A terminal here takes the UTF-8 bytes as they are.
void UseConsoleText() {}

}  // namespace decoding::platform

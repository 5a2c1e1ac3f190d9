// SPDX-License-Identifier: MIT
// Runs part of a test in a forked child, so that what it changes about its
// process (a mount namespace, a seccomp filter, another user) stays there.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <functional>
#include <string>

namespace testsupport {

// Runs body in a child process and returns what it reports, with
// " (child ended abnormally)" added when it did not exit normally.
inline std::string InChild(const std::function<std::string()>& body) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    const std::string text = body();
    [[maybe_unused]] ssize_t n = ::write(report[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(report[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(report[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) text += " (child ended abnormally)";
  return text;
}

}  // namespace testsupport

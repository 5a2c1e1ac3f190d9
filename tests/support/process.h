// SPDX-License-Identifier: MIT
// Runs a program as a test's child process and collects what it printed.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

namespace testsupport {

struct ProcessResult {
  int exitCode = -1;  // as a shell shows it: 128 + the signal that ended it
  int signal = 0;     // the signal that ended it, 0 when it exited
  std::string out;
  std::string err;
  bool timedOut = false;
};

// How a child starts besides its standard streams.
struct SpawnOptions {
  bool ownProcessGroup = false;  // leads a process group of its own, as a shell job does
  bool ownSession = false;       // a new session: no controlling terminal
  int stderrFd = -1;             // standard error, instead of a file in dir
};

// Starts argv in dir with stdin taken from stdinFd, stdout into stdoutFd (or
// a file in dir when -1) and stderr into a file in dir (or options.stderrFd); returns the child's
// pid or -1. The stop signals start at their default action whatever this
// process ignores (the tests ignore SIGPIPE), as from an interactive shell.
inline pid_t SpawnIn(const std::filesystem::path& dir, const std::vector<std::string>& argv, int stdinFd, int stdoutFd = -1,
                     SpawnOptions options = {}) {
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT}) sigaddset(&defaults, signal);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  short flags = POSIX_SPAWN_SETSIGDEF;
  if (options.ownProcessGroup) {
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  if (options.ownSession) flags |= POSIX_SPAWN_SETSID;
  posix_spawnattr_setflags(&attributes, flags);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
  if (stdoutFd >= 0)
    posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, (dir / ".stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (options.stderrFd >= 0)
    posix_spawn_file_actions_adddup2(&actions, options.stderrFd, 2);
  else
    posix_spawn_file_actions_addopen(&actions, 2, (dir / ".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return pid;
}

// Waits (at most `seconds`, then kills it) for a child started by SpawnIn
// and collects what it printed.
inline ProcessResult Collect(const std::filesystem::path& dir, pid_t pid, int seconds = 60) {
  ProcessResult run;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  pid_t ended = 0;
  while (pid > 0 && (ended = ::waitpid(pid, &status, WNOHANG)) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      run.timedOut = true;
      ::kill(pid, SIGKILL);
      ended = ::waitpid(pid, &status, 0);
      break;
    }
    ::usleep(5000);
  }
  if (ended == pid && !run.timedOut)
  {
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  run.out = testsupport::ReadBytes(dir / ".stdout");
  run.err = testsupport::ReadBytes(dir / ".stderr");
  std::filesystem::remove(dir / ".stdout");
  std::filesystem::remove(dir / ".stderr");
  return run;
}

// Runs argv in dir with stdin from stdinFile, to completion.
inline ProcessResult RunIn(const std::filesystem::path& dir, const std::vector<std::string>& argv, const std::filesystem::path& stdinFile = "/dev/null") {
  int in = ::open(stdinFile.c_str(), O_RDONLY | O_CLOEXEC);
  pid_t pid = SpawnIn(dir, argv, in);
  ::close(in);
  return Collect(dir, pid);
}

}  // namespace testsupport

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
  int exitCode = -1;
  std::string out;
  std::string err;
  bool timedOut = false;
};

// Starts argv in dir with stdin taken from stdinFd, stdout into stdoutFd (or
// a file in dir when -1) and stderr into a file in dir; returns the child's
// pid or -1.
inline pid_t SpawnIn(const std::filesystem::path& dir, const std::vector<std::string>& argv, int stdinFd, int stdoutFd = -1) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
  if (stdoutFd >= 0)
    posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, (dir / ".stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, (dir / ".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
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
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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

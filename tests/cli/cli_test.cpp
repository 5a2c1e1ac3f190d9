// Runs the real xordecode-cli executable and checks what a user sees.
#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testsupport::ReadBytes;
using testsupport::WriteBytes;
using testsupport::Xored;

struct ProcessResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Starts argv in dir with stdin taken from stdinFd, stdout and stderr into
// files in dir; returns the child's pid or -1.
pid_t SpawnIn(const fs::path& dir, const std::vector<std::string>& argv, int stdinFd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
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

// Waits for a child started by SpawnIn and collects what it printed.
ProcessResult Collect(const fs::path& dir, pid_t pid) {
  ProcessResult run;
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid)
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = ReadBytes(dir / ".stdout");
  run.err = ReadBytes(dir / ".stderr");
  fs::remove(dir / ".stdout");
  fs::remove(dir / ".stderr");
  return run;
}

// Runs argv in dir with stdin from stdinFile, to completion.
ProcessResult RunIn(const fs::path& dir, const std::vector<std::string>& argv, const fs::path& stdinFile = "/dev/null") {
  int in = ::open(stdinFile.c_str(), O_RDONLY | O_CLOEXEC);
  pid_t pid = SpawnIn(dir, argv, in);
  ::close(in);
  return Collect(dir, pid);
}

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir_ / "elsewhere");
    WriteBytes(dir_ / "elsewhere" / "photo.JPG", original_);
  }
  ProcessResult Cli(std::vector<std::string> args, const fs::path& stdinFile = "/dev/null") {
    args.insert(args.begin(), XORDECODE_CLI);
    return RunIn(dir_.path(), args, stdinFile);
  }
  std::string source() const { return (dir_ / "elsewhere" / "photo.JPG").string(); }

  testsupport::TempDir dir_;
  const std::string original_ = testsupport::RandomBytes(100000);
};

TEST_F(CliTest, DecodesIntoDecodePlusExtensionInTheCurrentDirectory) {
  ProcessResult run = Cli({"5a", source()});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadBytes(dir_ / "decode.JPG"), Xored(original_, 0x5A));
}

TEST_F(CliTest, OutputOptionAndStandardStreams) {
  ProcessResult toFile = Cli({"-o", "out.bin", "FF", source()});
  EXPECT_EQ(toFile.exitCode, 0);
  EXPECT_EQ(ReadBytes(dir_ / "out.bin"), Xored(original_, 0xFF));

  ProcessResult piped = Cli({"-o", "-", "11", "-"}, source());
  EXPECT_EQ(piped.exitCode, 0);
  EXPECT_EQ(piped.out, Xored(original_, 0x11));
  EXPECT_EQ(piped.err, "");
  EXPECT_FALSE(fs::exists(dir_ / "decode"));
}

struct ErrorCase {
  std::vector<std::string> args;
  int exitCode;
  std::string stderrStart;
};

TEST_F(CliTest, ErrorsGoToStandardErrorWithTheirExitCodes) {
  WriteBytes(dir_ / "decode.JPG", "old");
  const std::vector<ErrorCase> cases = {
      {{"zz", source()}, 1, "'$zz' is not a valid integer value.\n"},
      {{"", source()}, 1, "'$' is not a valid integer value.\n"},
      {{"5A", (dir_ / "missing.JPG").string()},
       1,
       "CreateFile error: No such file or directory: " + (dir_ / "missing.JPG").string() + "\n"},
      {{"5A", dir_.path().string()}, 1, "CreateFile error: Is a directory: " + dir_.path().string() + "\n"},
      // A relative name is shown in full, resolved against the current directory.
      {{"5A", "./sub/../nothere.bin"},
       1,
       "CreateFile error: No such file or directory: " + (dir_ / "sub/../nothere.bin").string() + "\n"},
      {{"5A"}, 2, "SOURCE is required"},
      {{"--no-such-option", "5A", source()}, 2, "The following argument was not expected"},
  };
  for (const ErrorCase& c : cases) {
    ProcessResult run = Cli(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.stderrStart;
    EXPECT_EQ(run.err.substr(0, c.stderrStart.size()), c.stderrStart);
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(ReadBytes(dir_ / "decode.JPG"), "old");
  EXPECT_TRUE(testsupport::TemporaryFilesIn(dir_.path()).empty());
}

TEST_F(CliTest, HelpAndVersionSucceed) {
  ProcessResult help = Cli({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("Usage: xordecode-cli"), std::string::npos);
  ProcessResult version = Cli({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out.rfind("xordecode-cli ", 0), 0u);
}

// Ctrl-C while the source is still arriving through a pipe: the decode stops
// at the next block and removes its temporary file.
TEST_F(CliTest, InterruptStopsTheDecodeAndLeavesTheOldOutput) {
  WriteBytes(dir_ / "decode", "old");
  ::signal(SIGPIPE, SIG_IGN);
  int pipeFds[2];
  ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
  pid_t pid = SpawnIn(dir_.path(), {XORDECODE_CLI, "5A", "-"}, pipeFds[0]);
  ::close(pipeFds[0]);
  ASSERT_GT(pid, 0);

  const std::string chunk = testsupport::RandomBytes(1 << 20);
  auto send = [&] { return ::write(pipeFds[1], chunk.data(), chunk.size()); };
  send();
  for (int i = 0; i < 1000 && testsupport::TemporaryFilesIn(dir_.path()).empty(); ++i) ::usleep(10000);
  ASSERT_FALSE(testsupport::TemporaryFilesIn(dir_.path()).empty()) << "the decode never started";
  ::kill(pid, SIGINT);
  send();  // wakes the blocked read; the next block sees the interrupt
  ::close(pipeFds[1]);

  ProcessResult run = Collect(dir_.path(), pid);
  EXPECT_EQ(run.exitCode, 130) << run.err;
  EXPECT_EQ(ReadBytes(dir_ / "decode"), "old");
  EXPECT_TRUE(testsupport::TemporaryFilesIn(dir_.path()).empty());
}

// A real read error from the kernel's side, injected by strace into the
// second read of the source only.
TEST_F(CliTest, ReadErrorFromTheSystemIsReportedAndNothingIsWritten) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  WriteBytes(source(), testsupport::RandomBytes(3 << 20));
  WriteBytes(dir_ / "decode.JPG", "old");
  // LeakSanitizer cannot run under ptrace; the sanitizer build would abort.
  ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  ProcessResult run = RunIn(dir_.path(), {"strace", "-o", "/dev/null", "-P", source(), "-e", "trace=read", "-e",
                                "inject=read:error=EIO:when=2", XORDECODE_CLI, "5A", source()});
  if (run.err.rfind("strace: ", 0) == 0) GTEST_SKIP() << "strace cannot trace here: " << run.err;
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "ReadFile error: Input/output error: " + source() + "\n");
  EXPECT_EQ(ReadBytes(dir_ / "decode.JPG"), "old");
  EXPECT_TRUE(testsupport::TemporaryFilesIn(dir_.path()).empty());
}

}  // namespace

// xordecode-cli --guess as a user runs it: the ranking rows, the exit codes
// and the messages.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/guess_fixtures.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testsupport::ReadBytes;
using testsupport::WriteBytes;
using testsupport::Xored;

struct CliRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

class CliGuessTest : public ::testing::Test {
 protected:
  // Starts the CLI in the scratch folder with stdin from stdinFd; output goes to files.
  pid_t Start(const std::vector<std::string>& args, int stdinFd) {
    std::vector<std::string> argv = {XORDECODE_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (dir_ / ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (dir_ / ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, dir_.path().c_str());
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }
  CliRun Finish(pid_t pid) {
    CliRun run;
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid) run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadBytes(dir_ / ".out");
    run.err = ReadBytes(dir_ / ".err");
    return run;
  }
  CliRun Cli(const std::vector<std::string>& args, const fs::path& stdinFile = "/dev/null") {
    const int in = ::open(stdinFile.c_str(), O_RDONLY | O_CLOEXEC);
    const pid_t pid = Start(args, in);
    ::close(in);
    return Finish(pid);
  }
  std::string Encoded(const std::string& name, const std::string& bytes) {
    WriteBytes(dir_ / name, bytes);
    return (dir_ / name).string();
  }

  testsupport::TempDir dir_;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// "RANK  KEY  CONFIDENCE  WHAT": two upper-case hex digits, the confidence
// padded to six characters, then a description.
bool IsRow(const std::string& row, std::size_t rank) {
  const std::string head = std::to_string(rank) + "  ";
  if (row.rfind(head, 0) != 0 || row.size() < head.size() + 13) return false;
  const std::string rest = row.substr(head.size());
  const auto isHex = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F'); };
  const std::string confidence = rest.substr(4, 6);
  return isHex(rest[0]) && isHex(rest[1]) && rest.substr(2, 2) == "  " &&
         (confidence == "high  " || confidence == "medium" || confidence == "low   ") && rest.substr(10, 2) == "  " &&
         rest[12] != ' ';
}

TEST_F(CliGuessTest, ListsTheTopThreeAndTheBestKeyDecodesTheFile) {
  const std::string png = testsupport::GuessFixtures()[0].bytes;
  const std::string source = Encoded("image.bin", Xored(png, 0x5A));
  const CliRun run = Cli({"--guess", source});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  const auto rows = Lines(run.out);
  ASSERT_EQ(rows.size(), 3u) << run.out;
  EXPECT_EQ(rows[0], "1  5A  high    PNG image");
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_TRUE(IsRow(rows[i], i + 1)) << rows[i];
  // The KEY column goes straight back in as the key.
  const CliRun decoded = Cli({"-o", "-", rows[0].substr(3, 2), source});
  EXPECT_EQ(decoded.exitCode, 0);
  EXPECT_EQ(decoded.out, png);
}

TEST_F(CliGuessTest, TopSetsTheNumberOfRowsAndStandardInputWorksLikeAFile) {
  const std::string source = Encoded("notes", Xored(testsupport::fixturebytes::EnglishText(), 0x20));
  for (const int top : {1, 5, 256}) {
    const CliRun fromFile = Cli({"--guess", source, "--top", std::to_string(top)});
    EXPECT_EQ(fromFile.exitCode, 0);
    const auto rows = Lines(fromFile.out);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(top));
    EXPECT_EQ(rows[0], "1  20  high    ASCII text");
    const CliRun fromStdin = Cli({"--guess", "-", "--top", std::to_string(top)}, source);
    EXPECT_EQ(fromStdin.exitCode, 0);
    EXPECT_EQ(fromStdin.out, fromFile.out);
  }
}

TEST_F(CliGuessTest, NoConfidentGuessStillListsTheRankingAndSaysSo) {
  const std::string source = Encoded("random.bin", testsupport::RandomBytes(10000, 3));
  const CliRun run = Cli({"--guess", source});
  EXPECT_EQ(run.exitCode, 0);
  const auto rows = Lines(run.out);
  ASSERT_EQ(rows.size(), 3u);
  for (const auto& r : rows) EXPECT_NE(r.find("  low     "), std::string::npos) << r;
  EXPECT_EQ(run.err,
            "No confident guess: the data may be compressed or encrypted, or not XOR-ed with one byte.\n");
}

TEST_F(CliGuessTest, UnreadableSourcesAndWrongCommandLines) {
  fs::create_directory(dir_ / "folder");
  const std::string source = Encoded("x.bin", "abc");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string stderrStart;
  };
  const std::vector<Case> cases = {
      {{"--guess", (dir_ / "missing.bin").string()}, 1,
       "CreateFile error: No such file or directory: " + (dir_ / "missing.bin").string() + "\n"},
      {{"--guess", (dir_ / "folder").string()}, 1, "CreateFile error: "},
      {{"--guess", source, "5A"}, 2, ""},
      {{"--guess", source, "-o", "out"}, 2, ""},
      {{"--top", "2", "5A", source}, 2, ""},
      {{"--guess", source, "--top", "0"}, 2, ""},
      {{"--guess", source, "--top", "257"}, 2, ""},
      {{"--guess"}, 2, ""},
  };
  for (const Case& c : cases) {
    const CliRun run = Cli(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args[0] << " " << run.err;
    EXPECT_EQ(run.err.substr(0, c.stderrStart.size()), c.stderrStart);
    EXPECT_FALSE(run.err.empty());
    EXPECT_EQ(run.out, "");
  }
}

TEST_F(CliGuessTest, ReadsOnlyThePrefixSoAnEndlessSourceIsNoProblem) {
  // A pipe that stays open after more than the prefix: reading to the end would never return.
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  const std::string head = Xored(testsupport::fixturebytes::ElfExecutable(), 0xC3) + std::string(4096, 'x');
  const pid_t pid = Start({"--guess", "-"}, fds[0]);
  ::close(fds[0]);
  ASSERT_EQ(::write(fds[1], head.data(), head.size()), static_cast<ssize_t>(head.size()));
  int status = 0;
  pid_t done = 0;
  for (int i = 0; i < 1000 && done == 0; ++i) {
    done = ::waitpid(pid, &status, WNOHANG);
    if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::close(fds[1]);
  if (done == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    FAIL() << "still reading after 10 s";
  }
  const CliRun run = Finish(-1);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Lines(run.out).at(0), "1  C3  high    ELF 64-bit executable or library");
}

}  // namespace

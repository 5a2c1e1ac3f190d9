// SPDX-License-Identifier: MIT
// xordecode-cli --guess as a user runs it: the ranking rows, the exit codes
// and the messages.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "support/guess_fixtures.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadBytes;
using testsupport::WriteBytes;
using testsupport::Xored;

using CliRun = testsupport::ProcessResult;

class CliGuessTest : public ::testing::Test {
 protected:
  // Starts the CLI in the scratch folder with stdin from stdinFd.
  pid_t Start(const std::vector<std::string>& args, int stdinFd) {
    std::vector<std::string> argv = {XORDECODE_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::SpawnIn(dir_.path(), argv, stdinFd);
  }
  CliRun Cli(const std::vector<std::string>& args, const fs::path& stdinFile = "/dev/null") {
    const int in = ::open(stdinFile.c_str(), O_RDONLY | O_CLOEXEC);
    const pid_t pid = Start(args, in);
    ::close(in);
    return testsupport::Collect(dir_.path(), pid);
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
  // The count is decimal, leading zeros or not.
  const std::vector<std::pair<std::string, std::size_t>> counts = {{"1", 1}, {"5", 5}, {"256", 256}, {"010", 10}, {"0256", 256}};
  for (const auto& [top, expectedRows] : counts) {
    const CliRun fromFile = Cli({"--guess", source, "--top", top});
    EXPECT_EQ(fromFile.exitCode, 0) << top << " " << fromFile.err;
    const auto rows = Lines(fromFile.out);
    ASSERT_EQ(rows.size(), expectedRows) << top;
    EXPECT_EQ(rows[0], "1  20  high    ASCII text");
    const CliRun fromStdin = Cli({"--guess", "-", "--top", top}, source);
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
            "xordecode-cli: No confident guess: the data may be compressed or encrypted, or not XOR-ed with one byte.\n");
}

// An empty source gives nothing to rank: no rows, a note, and success; among
// several its name still heads its (empty) part.
TEST_F(CliGuessTest, EmptySourceListsNoKeysAndSaysSo) {
  const std::string empty = Encoded("empty.bin", "");
  for (const auto& [args, stdinFile] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"--guess", empty}, "/dev/null"}, {{"--guess", "-", "--top", "256"}, empty}}) {
    const CliRun run = Cli(args, stdinFile);
    EXPECT_EQ(run.exitCode, 0) << args[1];
    EXPECT_EQ(run.out, "") << args[1];
    EXPECT_EQ(run.err, "xordecode-cli: The file is empty: there is no key to guess.\n") << args[1];
  }
  const std::string text = Encoded("notes", Xored(testsupport::fixturebytes::EnglishText(), 0x20));
  const CliRun several = Cli({"--guess", empty, "notes", "--top", "1"});
  EXPECT_EQ(several.exitCode, 0);
  EXPECT_EQ(several.out, empty + ":\n\nnotes:\n1  20  high    ASCII text\n");
  EXPECT_EQ(several.err, "xordecode-cli: " + empty + ": The file is empty: there is no key to guess.\n");
}

TEST_F(CliGuessTest, UnreadableSourcesAndWrongCommandLines) {
  // A folder whose name holds a control sequence: its message is escaped too.
  const fs::path folder = dir_ / "fold\x1b[1mer";
  fs::create_directory(folder);
  const std::string source = Encoded("x.bin", "abc");
  // Terminal control sequences in a name reach the terminal escaped.
  const std::string hostile = (dir_ / "gone\x1b]0;owned\x07\x1b[2J.bin").string();
  const std::string hostileShown = (dir_ / "gone\\x1b]0;owned\\x07\\x1b[2J.bin").string();
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string stderrStart;
  };
  const std::vector<Case> cases = {
      {{"--guess", (dir_ / "missing.bin").string()}, 1,
       "xordecode-cli: CreateFile error: No such file or directory: " + (dir_ / "missing.bin").string() + "\n"},
      {{"--guess", folder.string()}, 1, "xordecode-cli: CreateFile error: Is a directory: " + (dir_ / "fold\\x1b[1mer").string() + "\n"},
      {{"--guess", hostile}, 1, "xordecode-cli: CreateFile error: No such file or directory: " + hostileShown + "\n"},
      // After --guess every name is a file to rank; a KEY before it is refused.
      {{"5A", "--guess", source}, 2, "xordecode-cli: KEY excludes --guess\nTry 'xordecode-cli --help' for more information.\n"},
      {{"--guess", source, "-o", "out"}, 2, "xordecode-cli: --output excludes --guess\nTry 'xordecode-cli --help' for more information.\n"},
      {{"--top", "2", "5A", source}, 2, "xordecode-cli: --top requires --guess\nTry 'xordecode-cli --help' for more information.\n"},
      {{"--guess", source, "--top", "0"}, 2, "xordecode-cli: --top: Value 0 not in range 1 to 256\nTry 'xordecode-cli --help' for more information.\n"},
      {{"--guess", source, "--top", "257"}, 2, "xordecode-cli: --top: Value 257 not in range 1 to 256\nTry 'xordecode-cli --help' for more information.\n"},
      // Decimal only: no other base, sign or blank.
      {{"--guess", source, "--top", "0x10"}, 2, "xordecode-cli: --top: Value 0x10 is not a decimal number\nTry 'xordecode-cli --help' for more information.\n"},
      {{"--guess", source, "--top", "+5"}, 2, "xordecode-cli: --top: Value +5 is not a decimal number\nTry 'xordecode-cli --help' for more information.\n"},
      {{"--guess", source, "--top", " 5"}, 2, "xordecode-cli: --top: Value  5 is not a decimal number\nTry 'xordecode-cli --help' for more information.\n"},
      {{"--guess", source, "--top", "000"}, 2, "xordecode-cli: --top: Value 0 not in range 1 to 256\nTry 'xordecode-cli --help' for more information.\n"},
      // Usage errors quote the argument: escaped too.
      {{"--guess", source, "--top", "\x1b[2J"}, 2, "xordecode-cli: --top: Value \\x1b[2J is not a decimal number\nTry 'xordecode-cli --help' for more information.\n"},
      {{"--guess"}, 2, "xordecode-cli: --guess: 1 required SOURCE missing\nTry 'xordecode-cli --help' for more information.\n"},
  };
  for (const Case& c : cases) {
    const CliRun run = Cli(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args.back() << " " << run.err;
    EXPECT_EQ(run.err.substr(0, c.stderrStart.size()), c.stderrStart);
    EXPECT_EQ(run.out, "");
  }
}

// Several files: each one's rows under its name, in the order given; one
// that cannot be read is reported and the others are still ranked.
TEST_F(CliGuessTest, SeveralFilesAreRankedEachUnderItsName) {
  const std::string png = Encoded("image.bin", Xored(testsupport::GuessFixtures()[0].bytes, 0x5A));
  const std::string text = Encoded("notes", Xored(testsupport::fixturebytes::EnglishText(), 0x20));
  const std::string noise = Encoded("random.bin", testsupport::RandomBytes(10000, 3));
  const CliRun run = Cli({"--guess", png, "notes", (dir_ / "missing.bin").string(), "-", noise, "--top", "1"}, text);
  EXPECT_EQ(run.exitCode, 1);
  const auto lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 11u) << run.out;
  EXPECT_EQ(lines[0], png + ":");
  EXPECT_EQ(lines[1], "1  5A  high    PNG image");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "notes:");
  EXPECT_EQ(lines[4], "1  20  high    ASCII text");
  EXPECT_EQ(lines[6], "-:");
  EXPECT_EQ(lines[7], "1  20  high    ASCII text");
  EXPECT_EQ(lines[9], noise + ":");
  EXPECT_TRUE(IsRow(lines[10], 1)) << lines[10];
  EXPECT_EQ(run.err, "xordecode-cli: CreateFile error: No such file or directory: " + (dir_ / "missing.bin").string() +
                         "\nxordecode-cli: " + noise +
                         ": No confident guess: the data may be compressed or encrypted, or not XOR-ed with one byte.\n");
}

TEST_F(CliGuessTest, ReadsOnlyThePrefixSoAnEndlessSourceIsNoProblem) {
  // A pipe that stays open after more than the prefix: reading to the end would never return.
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  const std::string head = Xored(testsupport::fixturebytes::ElfExecutable(), 0xC3) + std::string(4096, 'x');
  const pid_t pid = Start({"--guess", "-"}, fds[0]);
  ::close(fds[0]);
  ASSERT_EQ(::write(fds[1], head.data(), head.size()), static_cast<ssize_t>(head.size()));
  const CliRun run = testsupport::Collect(dir_.path(), pid, 10);
  ::close(fds[1]);
  ASSERT_FALSE(run.timedOut) << "still reading after 10 s";
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Lines(run.out).at(0), "1  C3  high    ELF 64-bit executable or library");
}

}  // namespace

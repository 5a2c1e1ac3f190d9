// SPDX-License-Identifier: MIT
// The files a decode makes beside its output, as a user sees them: which
// temporary files a decode removes and which it must leave, the permissions
// of a new output, and a replacement that runs out of descriptors.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ProcessResult;
using testsupport::ReadBytes;
using testsupport::RunIn;
using testsupport::TemporaryFilesIn;
using testsupport::WriteBytes;
using testsupport::Xored;

bool StraceWorks() { return std::system("strace -o /dev/null true >/dev/null 2>&1") == 0; }

class OutputFilesTest : public ::testing::Test {
 public:
  fs::path source() const { return dir_ / "source.bin"; }
  ProcessResult Cli(std::vector<std::string> args, const fs::path& stdinFile = "/dev/null") {
    args.insert(args.begin(), XORDECODE_CLI);
    return RunIn(dir_.path(), args, stdinFile);
  }
  // A decode into output killed just before it puts its new content in
  // place: what it leaves, the only temporary file in the folder.
  std::string KilledDecodesLeftover(const std::string& output) {
    RunIn(dir_.path(), {"strace", "-o", "/dev/null", "-qq", "-e", "trace=renameat", "-e",
                        "inject=renameat:signal=KILL", XORDECODE_CLI, "-o", output, "5A", source().string()});
    const std::vector<std::string> left = TemporaryFilesIn(dir_.path());
    return left.size() == 1 ? left.front() : std::string();
  }

 protected:
  void SetUp() override {
#ifdef XORDECODE_SANITIZED
    // Half of these run the named branch through a preloaded library, which
    // the sanitizers refuse; the normal build runs them all.
    GTEST_SKIP() << "needs LD_PRELOAD, which the sanitizer runtime refuses";
#endif
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // LeakSanitizer cannot run under strace
    WriteBytes(source(), original_);
  }

  testsupport::TempDir dir_;
  const std::string original_ = testsupport::RandomBytes(200000);
};

// Files of the temporary files' form that no decode made, or that a decode
// still needs, are left; a killed decode's leftover goes with the next
// decode into the same output (and with no other: no decode lists the
// folder). Each row arranges the folder, runs one decode and names the file
// that must survive with its content, or that must be gone.
struct LeftoverCase {
  std::string name;
  // Arranges the folder; returns the name of the file to check.
  std::function<std::string(OutputFilesTest& test, const fs::path& dir)> arrange;
  std::vector<std::string> args;  // the decode, run in the folder
  fs::path stdinFile;
  std::string expectedError;  // standard error, with "{dir}" for the folder
  bool survives;              // the file is there afterwards as it was
};

TEST_F(OutputFilesTest, DecodeRemovesOnlyItsOwnOutputsLeftover) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here";
  const std::string mine = "a user's";
  auto usersFile = [&](const std::string& name) {
    return [=](OutputFilesTest&, const fs::path& dir) {
      WriteBytes(dir / name, mine);
      return name;
    };
  };
  const std::vector<LeftoverCase> cases = {
      {"a user's file of the form", usersFile(".xordecode-deadbeef.tmp"), {"-o", "out.bin", "5A", "source.bin"}, {}, "", true},
      {"a user's file under the very name the output's decode takes",
       [&](OutputFilesTest& test, const fs::path& dir) {
         const std::string name = test.KilledDecodesLeftover("out.bin");
         if (name.empty()) return name;
         fs::remove(dir / name);
         WriteBytes(dir / name, mine);  // a file of the user's own, without the decode's mark
         return name;
       },
       {"-o", "out.bin", "5A", "source.bin"}, {}, "", true},
      {"a file of the form read through standard input",
       [&](OutputFilesTest&, const fs::path& dir) {
         WriteBytes(dir / ".xordecode-12345678.tmp", mine);
         return std::string(".xordecode-12345678.tmp");
       },
       {"-o", "out.bin", "5A", "-"}, ".xordecode-12345678.tmp", "", true},
      {"an output named in the form, refused", usersFile(".xordecode-0badf00d.tmp"),
       {"-o", ".xordecode-0badf00d.tmp", "5A", "source.bin"}, {},
       "xordecode-cli: CreateFile error: The name is kept for the program's temporary files: "
       "{dir}/.xordecode-0badf00d.tmp\n",
       true},
      {"a killed decode's leftover, at the next decode into another output",
       [&](OutputFilesTest& test, const fs::path&) { return test.KilledDecodesLeftover("out.bin"); },
       {"-o", "other.bin", "5A", "source.bin"}, {}, "", true},
      {"a killed decode's leftover, at the next decode into the same output",
       [&](OutputFilesTest& test, const fs::path&) { return test.KilledDecodesLeftover("out.bin"); },
       {"-o", "out.bin", "5A", "source.bin"}, {}, "", false},
      {"a killed decode's leftover on the named branch, at the next decode into the same output",
       [&](OutputFilesTest& test, const fs::path& dir) {
         RunIn(dir, {"strace", "-o", "/dev/null", "-qq", "-E", std::string("LD_PRELOAD=") + NO_UNNAMED_FILES, "-e",
                     "trace=fsync", "-e", "inject=fsync:signal=KILL", XORDECODE_CLI, "-o", "out.bin", "5A",
                     test.source().string()});
         const std::vector<std::string> left = TemporaryFilesIn(dir);
         return left.size() == 1 ? left.front() : std::string();
       },
       {"-o", "out.bin", "5A", "source.bin"}, {}, "", false},
  };
  for (const LeftoverCase& c : cases) {
    for (const std::string& name : TemporaryFilesIn(dir_.path())) fs::remove(dir_ / name);
    fs::remove(dir_ / "out.bin");
    const std::string checked = c.arrange(*this, dir_.path());
    ASSERT_FALSE(checked.empty()) << c.name << ": no file to check";
    const std::string before = ReadBytes(dir_ / checked);
    ProcessResult run = Cli(c.args, c.stdinFile.empty() ? fs::path("/dev/null") : dir_ / c.stdinFile);
    std::string expectedError = c.expectedError;
    if (const std::size_t at = expectedError.find("{dir}"); at != std::string::npos)
      expectedError.replace(at, 5, dir_.path().string());
    EXPECT_EQ(run.err, expectedError) << c.name;
    EXPECT_EQ(run.exitCode, expectedError.empty() ? 0 : 1) << c.name;
    if (expectedError.empty()) {
      const std::string output = dir_ / c.args[1];
      EXPECT_TRUE(ReadBytes(output) == Xored(c.stdinFile.empty() ? original_ : mine, 0x5A)) << c.name;
    }
    EXPECT_EQ(fs::exists(dir_ / checked), c.survives) << c.name;
    if (c.survives) {
      EXPECT_TRUE(ReadBytes(dir_ / checked) == before) << c.name;
    }
  }
}

// A removal of a leftover that is itself killed, or whose unlink fails,
// leaves only names that the next removal looks at: however often it
// happens, an output has at most its temporary name and that name's aside
// name in its folder, and a clean decode removes both.
TEST_F(OutputFilesTest, LeftoversStayBoundedWhenTheirRemovalIsKilledOrFails) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here";
  struct Case {
    std::string name;
    std::vector<std::string> interference;  // strace options for the decode that removes the leftover
  };
  const std::vector<Case> cases = {
      {"killed at the removal's move aside", {"-e", "trace=renameat", "-e", "inject=renameat:signal=KILL"}},
      {"killed at the removal's unlink", {"-e", "trace=unlinkat", "-e", "inject=unlinkat:signal=KILL"}},
      {"killed at the removal's second unlink", {"-e", "trace=unlinkat", "-e", "inject=unlinkat:signal=KILL:when=2"}},
      {"the removal's unlink fails", {"-e", "trace=unlinkat", "-e", "inject=unlinkat:error=EIO"}},
  };
  for (const bool named : {false, true}) {
    for (const Case& c : cases) {
      const std::string row = c.name + (named ? " (named branch)" : "");
      for (const std::string& name : TemporaryFilesIn(dir_.path())) fs::remove(dir_ / name);
      std::vector<std::string> strace = {"strace", "-o", "/dev/null", "-qq"};
      if (named) strace.insert(strace.end(), {"-E", std::string("LD_PRELOAD=") + NO_UNNAMED_FILES});
      const std::vector<std::string> decode = {XORDECODE_CLI, "-o", "out.bin", "5A", source().string()};
      for (int round = 0; round < 4; ++round) {
        // A decode killed at its final rename leaves its temporary file.
        std::vector<std::string> killed = strace;
        killed.insert(killed.end(), {"-e", "trace=renameat", "-e", "inject=renameat:signal=KILL:when=" +
                                                                   std::to_string(round == 0 ? 1 : 2)});
        killed.insert(killed.end(), decode.begin(), decode.end());
        RunIn(dir_.path(), killed);
        std::vector<std::string> interfered = strace;
        interfered.insert(interfered.end(), c.interference.begin(), c.interference.end());
        interfered.insert(interfered.end(), decode.begin(), decode.end());
        RunIn(dir_.path(), interfered);
        EXPECT_LE(TemporaryFilesIn(dir_.path()).size(), 2u) << row << ", round " << round;
      }
      for (int clean = 0; clean < 2; ++clean) {
        ProcessResult run = Cli({"-o", "out.bin", "5A", source().string()});
        EXPECT_EQ(run.exitCode, 0) << row << ": " << run.err;
      }
      EXPECT_TRUE(ReadBytes(dir_ / "out.bin") == Xored(original_, 0x5A)) << row;
      const std::vector<std::string> left = TemporaryFilesIn(dir_.path());
      EXPECT_TRUE(left.empty()) << row << ": " << left.size() << " left, first " << (left.empty() ? "" : left.front());
    }
  }
}

// A new output gets its source's permission bits under the umask, as cp and
// gzip -d make a new file: a private source never yields a readable output.
// A replaced output keeps its own (see cli_test.cpp).
struct NewOutputModeCase {
  unsigned sourceMode;
  unsigned umask;
  bool throughStandardInput;
  unsigned expectedMode;
};

TEST_F(OutputFilesTest, NewOutputIsNeverMoreReadableThanItsSource) {
  const std::vector<NewOutputModeCase> cases = {
      {0600, 022, false, 0600}, {0640, 027, false, 0640}, {0644, 077, false, 0600}, {0755, 022, false, 0755},
      {0666, 002, false, 0664}, {0600, 022, true, 0600},  {0444, 022, false, 0444},
  };
  for (const NewOutputModeCase& c : cases) {
    for (const bool named : {false, true}) {
      fs::remove(dir_ / "out.bin");
      ASSERT_EQ(::chmod(source().c_str(), c.sourceMode), 0);
      char umaskText[8];
      std::snprintf(umaskText, sizeof umaskText, "%03o", c.umask);
      std::string command = std::string("umask ") + umaskText + "; exec " + (named ? "env LD_PRELOAD=" NO_UNNAMED_FILES " " : "") +
                            XORDECODE_CLI + " -o out.bin 5A " + (c.throughStandardInput ? "- < source.bin" : "source.bin");
      ProcessResult run = RunIn(dir_.path(), {"sh", "-c", command});
      ASSERT_EQ(run.exitCode, 0) << command << ": " << run.err;
      struct stat st {};
      ASSERT_EQ(::stat((dir_ / "out.bin").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, c.expectedMode) << std::oct << command;
      EXPECT_TRUE(TemporaryFilesIn(dir_.path()).empty()) << command;
    }
  }
  // A pipe has no permissions to pass on: what any new file gets.
  ProcessResult run = RunIn(dir_.path(), {"sh", "-c", "umask 022; cat source.bin | exec " XORDECODE_CLI " -o piped.bin 5A -"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "piped.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// Out of descriptors (EMFILE, as at ulimit -n 9) just before the new content
// is put in place: the decode fails, the old output stays, nothing is left.
TEST_F(OutputFilesTest, NoDescriptorLeftBeforeTheReplacementFailsCleanly) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here";
  for (const bool named : {false, true}) {
    WriteBytes(dir_ / "out.bin", "old");
    std::vector<std::string> cli = {XORDECODE_CLI, "-o", "out.bin", "5A", "source.bin"};
    if (named) cli.insert(cli.begin(), {"env", std::string("LD_PRELOAD=") + NO_UNNAMED_FILES});
    // Which fcntl call copies the temporary file's descriptor.
    std::vector<std::string> traced = {"strace", "-o", "fcntl.txt", "-e", "trace=fcntl"};
    traced.insert(traced.end(), cli.begin(), cli.end());
    ASSERT_EQ(RunIn(dir_.path(), traced).exitCode, 0);
    const std::string trace = ReadBytes(dir_ / "fcntl.txt");
    int copy = 0;
    for (std::size_t at = 0, calls = 0; at < trace.size();) {
      const std::size_t end = std::min(trace.find('\n', at), trace.size());
      if (trace.compare(at, 6, "fcntl(") == 0) {
        ++calls;
        if (trace.substr(at, end - at).find("F_DUPFD_CLOEXEC") != std::string::npos) copy = static_cast<int>(calls);
      }
      at = end + 1;
    }
    ASSERT_GT(copy, 0) << trace;
    WriteBytes(dir_ / "out.bin", "old");
    std::vector<std::string> failing = {"strace", "-o", "/dev/null", "-e", "trace=fcntl", "-e",
                                        "inject=fcntl:error=EMFILE:when=" + std::to_string(copy)};
    failing.insert(failing.end(), cli.begin(), cli.end());
    ProcessResult run = RunIn(dir_.path(), failing);
    EXPECT_EQ(run.exitCode, 1) << named;
    EXPECT_EQ(run.err, "xordecode-cli: CreateFile error: Too many open files: " + (dir_ / "out.bin").string() + "\n");
    EXPECT_EQ(ReadBytes(dir_ / "out.bin"), "old") << named;
    EXPECT_TRUE(TemporaryFilesIn(dir_.path()).empty()) << named;
  }
}

}  // namespace

// SPDX-License-Identifier: MIT
// Runs the real xordecode-cli executable and checks what a user sees.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/guess_fixtures.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadBytes;
using testsupport::WriteBytes;
using testsupport::Xored;

using testsupport::Collect;
using testsupport::ProcessResult;
using testsupport::RunIn;
using testsupport::SpawnIn;

// The system call a process is blocked in (its number), -1 when it runs.
long BlockedSyscall(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  std::string first;
  in >> first;
  if (first.empty() || first == "running") return -1;
  return std::stol(first);
}

// The program pid runs (/proc/PID/comm), empty when it is gone.
std::string ProgramOf(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// True when pid sleeps where only another program can wake it (a pipe's or
// FIFO's partner, a poll on them), not in a passing wait such as a disk read.
bool WaitsForAPartner(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/wchan");
  std::string where;
  in >> where;
  for (const char* partnerWait : {"poll_schedule_timeout", "do_select", "pipe_read", "pipe_write", "wait_for_partner"})
    if (where.rfind(partnerWait, 0) == 0) return true;
  return false;
}

// Polls until pid is blocked in one of calls, waiting for a partner, running
// program when one is named (a wrapper execs it under the same pid); false
// after 10 s.
bool WaitUntilBlockedIn(pid_t pid, const std::set<long>& calls, const std::string& program = {}) {
  for (int i = 0; i < 2000; ++i) {
    if ((program.empty() || ProgramOf(pid) == program) && calls.count(BlockedSyscall(pid)) != 0 && WaitsForAPartner(pid))
      return true;
    ::usleep(5000);
  }
  return false;
}

// The child of pid that runs program, or -1 after 10 s.
pid_t ChildNamed(pid_t pid, const std::string& program) {
  for (int i = 0; i < 2000; ++i) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    for (pid_t child = -1; in >> child;)
      if (ProgramOf(child) == program) return child;
    ::usleep(5000);
  }
  return -1;
}

// The state letter of pid (/proc/PID/stat), '?' when it is gone.
char StateOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  const std::size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

// Polls until a traced pid has stayed stopped by its tracer for 300 ms: it
// is then held in a delay that strace injected; false after 10 s.
bool WaitUntilHeldByStrace(pid_t pid) {
  int stoppedFor = 0;
  for (int i = 0; i < 1000; ++i) {
    stoppedFor = StateOf(pid) == 't' ? stoppedFor + 1 : 0;
    if (stoppedFor >= 30) return true;
    ::usleep(10000);
  }
  return false;
}

// The child of pid (strace) that runs xordecode-cli, or -1 after 10 s;
// strace may fork helpers of its own first.
pid_t TracedCli(pid_t pid) { return ChildNamed(pid, "xordecode-cli"); }

bool StraceWorks() { return std::system("strace -o /dev/null true >/dev/null 2>&1") == 0; }

// Every call a decode can wait in: a signal must get through each of them.
const std::set<long> kWaitingCalls = {SYS_read, SYS_write, SYS_openat, SYS_poll, SYS_ppoll, SYS_pselect6};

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

  // Starts, from the folder "a", an in-place decode of decode.bin whose first
  // `call` strace holds for delayUs; returns strace's pid once the decode
  // waits there, -1 when it does not get there.
  pid_t StartHeldInPlaceDecode(const std::string& call, int delayUs) {
    return StartHeldDecode(call, delayUs, {}, {"-o", "../decode.bin", "5A", "../decode.bin"});
  }
  // Starts, from the folder "a", xordecode-cli with args under strace, which
  // holds its first `call` (on the file tracedPath only, when given) for
  // delayUs; with failedCall, every call of that fails with failure (an
  // errno name; not with a tracedPath, which would filter it out);
  // straceOptions go to strace as well. Returns strace's pid
  // once the decode waits there, -1 when it does not get there.
  pid_t StartHeldDecode(const std::string& call, int delayUs, const std::string& tracedPath,
                        const std::vector<std::string>& args, const std::string& failedCall = {},
                        const std::string& failure = {}, const std::vector<std::string>& straceOptions = {}) {
    fs::create_directories(dir_ / "a");
    std::vector<std::string> argv = {"strace", "-o", "/dev/null", "-e",
                                     "trace=" + call + (failedCall.empty() ? "" : "," + failedCall), "-e",
                                     "inject=" + call + ":delay_enter=" + std::to_string(delayUs) + ":when=1"};
    if (!tracedPath.empty()) argv.insert(argv.end(), {"-P", tracedPath});
    if (!failedCall.empty()) argv.insert(argv.end(), {"-e", "inject=" + failedCall + ":error=" + failure});
    argv.insert(argv.end(), straceOptions.begin(), straceOptions.end());
    argv.push_back(XORDECODE_CLI);
    argv.insert(argv.end(), args.begin(), args.end());
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t tracer = SpawnIn(dir_ / "a", argv, in);
    ::close(in);
    heldCli_ = TracedCli(tracer);
    if (heldCli_ <= 0 || !WaitUntilHeldByStrace(heldCli_)) {
      if (tracer > 0) Collect(dir_ / "a", tracer);
      return -1;
    }
    return tracer;
  }

  // Runs meanwhile (another program's doing) while a decode is held by
  // strace: start(delayUs) starts it held for delayUs and returns strace's
  // pid (-1 when it never got there). A loaded machine may outlast a hold,
  // so an attempt whose hold ended before meanwhile did is made again with a
  // longer hold, arrange() setting the files up afresh first; when even the
  // longest hold was too short the test fails. Returns the held decode's result.
  ProcessResult WhileHeld(const std::function<void()>& arrange, const std::function<pid_t(int delayUs)>& start,
                          const std::function<void()>& meanwhile) {
    for (const int delayUs : {1500000, 4000000, 12000000}) {
      arrange();
      const pid_t tracer = start(delayUs);
      if (tracer <= 0) {
        ADD_FAILURE() << "the decode was never held";
        return {};
      }
      meanwhile();
      const bool stillHeld = StateOf(heldCli_) == 't';
      ProcessResult held = Collect(dir_ / "a", tracer);
      if (stillHeld) return held;
    }
    ADD_FAILURE() << "every hold ended before the other program was done: the race was not tested";
    return {};
  }

  testsupport::TempDir dir_;
  const std::string original_ = testsupport::RandomBytes(100000);
  pid_t heldCli_ = -1;  // the decode StartHeldDecode started
};

TEST_F(CliTest, DecodesIntoDecodePlusExtensionInTheCurrentDirectory) {
  ProcessResult run = Cli({"5a", source()});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(ReadBytes(dir_ / "decode.JPG") == Xored(original_, 0x5A));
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

  // The null device as both is no output read back as input.
  ProcessResult nulls = RunIn(dir_.path(), {"sh", "-c", "exec \"$0\" -o - 11 - >/dev/null", XORDECODE_CLI});
  EXPECT_EQ(nulls.exitCode, 0);
  EXPECT_EQ(nulls.err, "");
}

// A name for a descriptor the program was started with is that descriptor,
// as "-o -" is standard output: a file opened for appending grows. Only the
// process's own descriptors count, however the name is spelled or reached.
TEST_F(CliTest, OutputNamesOfOpenDescriptorsWriteThroughThem) {
  const std::string decoded = Xored(original_, 0x5A);
  fs::create_directories(dir_ / "dev" / "fd");
  fs::create_symlink("/dev/stdout", dir_ / "to-stdout");
  // A descriptor of another process (this test's, on log.txt) names the file
  // behind it. Opened afresh for each row: a row may replace log.txt.
  const auto holdLog = [this] { return ::open((dir_ / "log.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644); };
  const int probe = holdLog();
  ASSERT_GE(probe, 0);
  ::close(probe);
  const std::string othersDescriptor = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(probe);
  struct Case {
    std::string output;
    std::string redirection;  // how the shell hands log.txt to the program
    int exitCode;
    std::string logAfter;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"/dev/stdout", ">>log.txt", 0, "head\n" + decoded, ""},
      {"/dev/stderr", "2>>log.txt", 0, "head\n" + decoded, ""},
      {"/dev/fd/3", "3>>log.txt", 0, "head\n" + decoded, ""},
      {"/proc/self/fd/3", "3>>log.txt", 0, "head\n" + decoded, ""},
      {"to-stdout", ">>log.txt", 0, "head\n" + decoded, ""},
      // Not open for the program: what a shell would say of it.
      {"/dev/fd/7", "3>>log.txt", 1, "head\n", "xordecode-cli: CreateFile error: Bad file descriptor: /dev/fd/7\n"},
      // Open for reading only (from /dev/null): refused before anything is read.
      {"/dev/stdin", "", 1, "head\n", "xordecode-cli: CreateFile error: Bad file descriptor: /dev/stdin\n"},
      // The program's own descriptors (the source, a pipe of its own) are not the caller's.
      {"/dev/fd/4", "", 1, "head\n", "xordecode-cli: CreateFile error: Bad file descriptor: /dev/fd/4\n"},
      // A folder that merely looks like a descriptor folder.
      {"dev/fd/3", "3>>log.txt", 0, "head\n", ""},
      {othersDescriptor, "3>>log.txt", 0, decoded, ""},
  };
  for (const Case& c : cases) {
    WriteBytes(dir_ / "log.txt", "head\n");
    WriteBytes(dir_ / "dev" / "fd" / "3", "plain file");
    const int held = holdLog();
    ASSERT_EQ(held, probe);
    ProcessResult run = RunIn(dir_.path(), {"sh", "-c", "exec \"$0\" -o \"$1\" 5A \"$2\" " + c.redirection, XORDECODE_CLI,
                                            c.output, source()});
    EXPECT_EQ(run.exitCode, c.exitCode) << c.output << " " << run.err;
    EXPECT_EQ(run.err, c.err) << c.output;
    EXPECT_TRUE(ReadBytes(dir_ / "log.txt") == c.logAfter) << c.output;
    EXPECT_TRUE(ReadBytes(dir_ / "dev" / "fd" / "3") == (c.output == "dev/fd/3" ? decoded : "plain file")) << c.output;
    EXPECT_TRUE(testsupport::TemporaryFilesIn(dir_.path()).empty()) << c.output;
    ::close(held);
  }
}

struct ErrorCase {
  std::vector<std::string> args;
  int exitCode;
  std::string stderrStart;
};

TEST_F(CliTest, ErrorsGoToStandardErrorWithTheirExitCodes) {
  WriteBytes(dir_ / "decode.JPG", "old");
  const std::string keyHint = "xordecode-cli: The key is a hexadecimal number, for example 5A.\n";
  const std::vector<ErrorCase> cases = {
      // The message as it is, then a line on what a key is.
      {{"zz", source()}, 1, "xordecode-cli: '$zz' is not a valid integer value.\n" + keyHint},
      {{"", source()}, 1, "xordecode-cli: '$' is not a valid integer value.\n" + keyHint},
      {{"5A", (dir_ / "missing.JPG").string()},
       1,
       "xordecode-cli: CreateFile error: No such file or directory: " + (dir_ / "missing.JPG").string() + "\n"},
      {{"5A", dir_.path().string()}, 1, "xordecode-cli: CreateFile error: Is a directory: " + dir_.path().string() + "\n"},
      // A relative name is shown in full, resolved against the current directory.
      {{"5A", "./sub/../nothere.bin"},
       1,
       "xordecode-cli: CreateFile error: No such file or directory: " + (dir_ / "sub/../nothere.bin").string() + "\n"},
      // Usage errors say what is wrong, then where to look.
      // Key and file swapped: said so rather than looking for a file "5A".
      {{source(), "5A"}, 2, "xordecode-cli: the key comes first: xordecode-cli KEY SOURCE\nTry 'xordecode-cli --help' for more information.\n"},
      {{"-o", "out.bin", "zz", "00ff"}, 2, "xordecode-cli: the key comes first: xordecode-cli KEY SOURCE\n"},
      // Both are keys: the second is the file, as always (neither: the first two rows).
      {{"5A", "AB"}, 1, "xordecode-cli: CreateFile error: No such file or directory: " + (dir_ / "AB").string() + "\n"},
      {{}, 2, "xordecode-cli: KEY and SOURCE are required\nTry 'xordecode-cli --help' for more information.\n"},
      {{"5A"}, 2, "xordecode-cli: SOURCE is required\nTry 'xordecode-cli --help' for more information.\n"},
      {{"--no-such-option", "5A", source()}, 2,
       "xordecode-cli: The following argument was not expected: --no-such-option\nTry 'xordecode-cli --help' for more information.\n"},
      {{"5A", "-o"}, 2, "xordecode-cli: --output: 1 required OUTPUT missing\nTry 'xordecode-cli --help' for more information.\n"},
      // Several sources would all be decoded into decode.JPG: refused, saying how instead.
      {{"5A", source(), source()}, 2,
       "xordecode-cli: 2 SOURCE files given: one run decodes one file, as the outputs would overwrite one another\n"
       "xordecode-cli: for several files use a loop, e.g. for f in *.bin; do xordecode-cli -o \"$f.out\" KEY \"$f\"; "
       "done\nTry 'xordecode-cli --help' for more information.\n"},
      {{"-o", "decode.JPG", "5A", source(), source(), "-"}, 2, "xordecode-cli: 3 SOURCE files given: "},
      // An attached empty value is empty, as "-o ''" is: the next argument is not taken for it.
      {{"--output=", "5A", source()}, 2,
       "xordecode-cli: --output: the output name is empty\nTry 'xordecode-cli --help' for more information.\n"},
      {{"--output=", "5A", "3F", source()}, 2, "xordecode-cli: --output: the output name is empty\n"},
      {{"-o", "", "5A", source()}, 2, "xordecode-cli: --output: the output name is empty\n"},
      {{"--guess", source(), "--top=", "5"}, 2, "xordecode-cli: --top: Value  is not a decimal number\n"},
  };
  for (const ErrorCase& c : cases) {
    ProcessResult run = Cli(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.stderrStart;
    EXPECT_EQ(run.err.substr(0, c.stderrStart.size()), c.stderrStart);
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(ReadBytes(dir_ / "decode.JPG"), "old");
  EXPECT_FALSE(fs::exists(dir_ / "5A"));
  EXPECT_TRUE(testsupport::TemporaryFilesIn(dir_.path()).empty());
}

TEST_F(CliTest, HelpAndVersionSucceed) {
  for (const std::string flag : {"--help", "-h"}) {
    ProcessResult help = Cli({flag});
    EXPECT_EQ(help.exitCode, 0);
    // Both forms first, KEY and SOURCE shown as required.
    EXPECT_EQ(help.out.rfind("Usage: xordecode-cli [-o OUTPUT] KEY SOURCE\n"
                             "       xordecode-cli --guess SOURCE... [--top N]\n",
                             0),
              0u)
        << help.out;
    for (const std::string option : {"\n  -o, --output OUTPUT ", "\n  --guess SOURCE... ", "\n  --top N "})
      EXPECT_NE(help.out.find(option), std::string::npos) << option;
    // The option parser's type tags mean nothing to a user.
    for (const std::string tag : {"TEXT", "UINT", "INT", "DECIMAL", "REQUIRED", "[1 - 256]", "Excludes", "Needs"})
      EXPECT_EQ(help.out.find(tag), std::string::npos) << tag;
    EXPECT_EQ(help.err, "");
  }
  ProcessResult version = Cli({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  // The version of project(), the copyright line and the licence's name.
  EXPECT_EQ(version.out, "xordecode-cli " XORDECODE_PROJECT_VERSION
                         "\nCopyright (c) 2026 The xordecode authors\nLicence: MIT License\n");
}

// A named source that is not a regular file is read as the stream it is,
// as "-" is; the default output name still comes from the name given.
TEST_F(CliTest, NonRegularSourcesAreReadAsStreams) {
  ASSERT_EQ(::mkfifo((dir_ / "pipe.JPG").c_str(), 0600), 0);
  struct Case {
    std::string what;
    std::string command;  // bash; $0 the program, $1 the source file
    std::string output;   // in the scratch folder
    std::string expected;
  };
  const std::string decoded = Xored(original_, 0x5A);
  const std::vector<Case> cases = {
      // The writer's open waits for the decode's.
      {"FIFO", "cat \"$1\" > pipe.JPG & exec \"$0\" 5A pipe.JPG", "decode.JPG", decoded},
      {"process substitution", "exec \"$0\" 5A <(cat \"$1\")", "decode", decoded},
      {"process substitution, -o", "exec \"$0\" -o sub.out 5A <(cat \"$1\")", "sub.out", decoded},
      {"character device", "exec \"$0\" -o dev.out 5A /dev/null", "dev.out", ""},
      {"--guess on a FIFO", "cat \"$1\" > pipe.JPG & exec \"$0\" --guess pipe.JPG --top 1 > guess.out",
       "guess.out", "1  5A  high    JPEG image\n"},
  };
  WriteBytes(dir_ / "image.jpg", Xored("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00" + original_, 0x5A));
  for (const Case& c : cases) {
    const std::string input = c.what.rfind("--guess", 0) == 0 ? (dir_ / "image.jpg").string() : source();
    ProcessResult run = RunIn(dir_.path(), {"bash", "-c", c.command, XORDECODE_CLI, input});
    EXPECT_EQ(run.exitCode, 0) << c.what << ": " << run.err;
    EXPECT_EQ(run.err, "") << c.what;
    EXPECT_TRUE(ReadBytes(dir_ / c.output) == c.expected) << c.what;
    EXPECT_TRUE(testsupport::TemporaryFilesIn(dir_.path()).empty()) << c.what;
  }
  // A folder is still no source.
  ProcessResult folder = Cli({"5A", (dir_ / "elsewhere").string()});
  EXPECT_EQ(folder.exitCode, 1);
  EXPECT_NE(folder.err.find("xordecode-cli: CreateFile error: Is a directory: "), std::string::npos) << folder.err;
}

// Runs argv on a file system without unnamed files, as far as the program
// can tell: the named temporary-file branch.
std::vector<std::string> WithoutUnnamedFiles(std::vector<std::string> argv) {
  argv.insert(argv.begin(), {"env", std::string("LD_PRELOAD=") + NO_UNNAMED_FILES,
                             "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"});
  return argv;
}

// A real read error from the kernel's side, injected by strace into the
// second read of the source only.
TEST_F(CliTest, ReadErrorFromTheSystemIsReportedAndNothingIsWritten) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  WriteBytes(source(), testsupport::RandomBytes(3 << 20));
  WriteBytes(dir_ / "decode.JPG", "old");
  // LeakSanitizer cannot run under ptrace; the sanitizer build would abort.
  ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  // Both kinds of replacement; only a named one could be left behind.
  for (const bool named : {false, true}) {
    std::vector<std::string> cli = {XORDECODE_CLI, "5A", source()};
    if (named) cli = WithoutUnnamedFiles(cli);
    std::vector<std::string> args = {"strace", "-f", "-o", "/dev/null", "-P", source(), "-e", "trace=read", "-e",
                                     "inject=read:error=EIO:when=2"};
    args.insert(args.end(), cli.begin(), cli.end());
    ProcessResult run = RunIn(dir_.path(), args);
    if (run.err.rfind("strace: ", 0) == 0) GTEST_SKIP() << "strace cannot trace here: " << run.err;
    EXPECT_EQ(run.exitCode, 1) << named;
    EXPECT_EQ(run.err, "xordecode-cli: ReadFile error: Input/output error: " + source() + "\n") << named;
    EXPECT_EQ(ReadBytes(dir_ / "decode.JPG"), "old") << named;
    EXPECT_TRUE(testsupport::TemporaryFilesIn(dir_.path()).empty()) << named;
  }
}


// Signals at every place a decode can wait: reading a pipe that stays open,
// opening a FIFO without reader, writing a pipe nobody reads. Each must end
// the decode at once with 128 + the signal, the old output unchanged and no
// temporary file.
enum class Waiting { kReadingAPipe, kOpeningAFifo, kWritingAFullPipe };
struct SignalCase {
  Waiting where;
  int signal;
  bool namedTemporary = false;  // on a file system without unnamed files: the cleanup must remove it
};
void PrintTo(const SignalCase& c, std::ostream* os) {
  *os << static_cast<int>(c.where) << "/" << c.signal << (c.namedTemporary ? "/named" : "");
}

class CliSignalTest : public CliTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(CliSignalTest, SignalEndsTheDecodeWhereverItWaitsAndKeepsTheOldOutput) {
  const SignalCase& c = GetParam();
  ::signal(SIGPIPE, SIG_IGN);
  WriteBytes(dir_ / "out.bin", "old");
  int input[2], output[2] = {-1, -1};
  ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
  std::vector<std::string> args = {XORDECODE_CLI, "-o", "out.bin", "5A", "-"};
  if (c.where == Waiting::kOpeningAFifo) {
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    args[2] = "fifo";
  } else if (c.where == Waiting::kWritingAFullPipe) {
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    args[2] = "-";
  }
  if (c.namedTemporary) args = WithoutUnnamedFiles(args);
  pid_t pid = SpawnIn(dir_.path(), args, input[0], output[1]);
  ::close(input[0]);
  if (output[1] >= 0) ::close(output[1]);
  ASSERT_GT(pid, 0);
  // More than an output pipe holds (64 KiB), so that a writer waits; the
  // input stays open.
  const std::string chunk = testsupport::RandomBytes(128 << 10);
  if (c.where != Waiting::kOpeningAFifo) {
    ASSERT_EQ(::write(input[1], chunk.data(), chunk.size()), 128 << 10);
  }
  EXPECT_TRUE(WaitUntilBlockedIn(pid, kWaitingCalls)) << "never waited";
  ::kill(pid, c.signal);

  ProcessResult run = Collect(dir_.path(), pid, 5);
  ::close(input[1]);
  if (output[0] >= 0) ::close(output[0]);
  EXPECT_FALSE(run.timedOut) << "the signal did not end the decode";
  EXPECT_EQ(run.exitCode, 128 + c.signal) << run.err;
  // Died of it after cleaning up, so that a shell knows it was stopped.
  EXPECT_EQ(run.signal, c.signal);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadBytes(dir_ / "out.bin"), "old");
  EXPECT_TRUE(testsupport::TemporaryFilesIn(dir_.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(EveryWait, CliSignalTest,
                         ::testing::Values(SignalCase{Waiting::kReadingAPipe, SIGINT},
                                           SignalCase{Waiting::kReadingAPipe, SIGTERM},
                                           SignalCase{Waiting::kReadingAPipe, SIGHUP},
                                           SignalCase{Waiting::kReadingAPipe, SIGINT, true},
                                           SignalCase{Waiting::kReadingAPipe, SIGTERM, true},
                                           SignalCase{Waiting::kReadingAPipe, SIGHUP, true},
                                           SignalCase{Waiting::kOpeningAFifo, SIGINT},
                                           SignalCase{Waiting::kOpeningAFifo, SIGTERM},
                                           SignalCase{Waiting::kWritingAFullPipe, SIGINT},
                                           SignalCase{Waiting::kWritingAFullPipe, SIGTERM}));

// A reader that goes away: SIGPIPE is a termination request like TERM.
TEST_F(CliTest, ReaderGoingAwayEndsTheDecodeLikeATerminationRequest) {
  int input[2], output[2];
  ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
  pid_t pid = SpawnIn(dir_.path(), {XORDECODE_CLI, "-o", "-", "5A", "-"}, input[0], output[1]);
  ::close(input[0]);
  ::close(output[1]);
  // More than the output pipe holds: the decode then waits to write.
  const std::string chunk = testsupport::RandomBytes(128 << 10);
  ::signal(SIGPIPE, SIG_IGN);
  ASSERT_EQ(::write(input[1], chunk.data(), chunk.size()), 128 << 10);
  EXPECT_TRUE(WaitUntilBlockedIn(pid, kWaitingCalls));
  ::close(output[0]);
  ProcessResult run = Collect(dir_.path(), pid, 5);
  ::close(input[1]);
  EXPECT_EQ(run.exitCode, 128 + SIGPIPE) << run.err;
  EXPECT_EQ(run.signal, SIGPIPE);
  EXPECT_EQ(run.err, "");
}

// A stop signal ignored by whoever started the decode (nohup, a background
// job) stays ignored: the decode goes on to the end of its input.
TEST_F(CliTest, SignalIgnoredAtStartStaysIgnored) {
  struct Case {
    int signal;
    std::vector<std::string> wrapper;
  };
  const std::vector<Case> cases = {
      {SIGHUP, {"nohup"}},
      {SIGHUP, {"env", "--ignore-signal=HUP"}},
      {SIGINT, {"env", "--ignore-signal=INT"}},
      {SIGTERM, {"env", "--ignore-signal=TERM"}},
      {SIGPIPE, {"env", "--ignore-signal=PIPE"}},
  };
  ::signal(SIGPIPE, SIG_IGN);  // a decode that ended anyway fails the row, not the test program
  for (const Case& c : cases) {
    int input[2];
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    std::vector<std::string> args = c.wrapper;
    args.insert(args.end(), {XORDECODE_CLI, "-o", "out.bin", "5A", "-"});
    const pid_t pid = SpawnIn(dir_.path(), args, input[0]);
    ::close(input[0]);
    const std::string first = original_.substr(0, 1000);
    ASSERT_EQ(::write(input[1], first.data(), first.size()), 1000);
    // The wrapper has become the decode, which waits for more input.
    EXPECT_TRUE(WaitUntilBlockedIn(pid, {SYS_poll, SYS_ppoll}, "xordecode-cli")) << c.signal;
    ::kill(pid, c.signal);
    // Pending before the decode can run on: a handled signal would end it.
    const std::string rest = original_.substr(1000);
    ASSERT_EQ(::write(input[1], rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
    ::close(input[1]);
    ProcessResult run = Collect(dir_.path(), pid, 10);
    EXPECT_EQ(run.exitCode, 0) << c.signal << " " << run.err;
    EXPECT_EQ(run.err, "") << c.signal;
    EXPECT_TRUE(ReadBytes(dir_ / "out.bin") == Xored(original_, 0x5A)) << c.signal;
  }
}

// A shell loop over the program stops on Ctrl-C, as it does for any program
// that Ctrl-C kills: the terminal sends SIGINT to the whole foreground group,
// and bash ends the loop only when its command died of that signal.
TEST_F(CliTest, CtrlCStopsAShellLoopOverDecodes) {
  int input[2];
  ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
  const pid_t shell = SpawnIn(dir_.path(),
                              {"bash", "-c", "for round in 1 2 3; do echo $round >> rounds; \"$0\" -o out.bin 5A -; done",
                               XORDECODE_CLI},
                              input[0], -1, {.ownProcessGroup = true});
  ::close(input[0]);
  ASSERT_GT(shell, 0);
  const pid_t cli = ChildNamed(shell, "xordecode-cli");
  ASSERT_GT(cli, 0);
  EXPECT_TRUE(WaitUntilBlockedIn(cli, {SYS_poll, SYS_ppoll}, "xordecode-cli"));
  ::kill(-shell, SIGINT);
  // Should the loop go on, the next rounds end at once at the end of input.
  ::close(input[1]);
  ProcessResult run = Collect(dir_.path(), shell, 10);
  EXPECT_EQ(run.signal, SIGINT) << run.err;
  EXPECT_EQ(ReadBytes(dir_ / "rounds"), "1\n") << "the loop went on after Ctrl-C";
  EXPECT_FALSE(fs::exists(dir_ / "out.bin"));
}

// SIGKILL cannot be handled: the replacement must not exist under any name
// until it is complete, or the next decode into the same output removes it. Both
// the unnamed file and the named fallback are checked.
TEST_F(CliTest, KilledDecodeLeavesNoTemporaryFileAndTheOldOutput) {
  ::signal(SIGPIPE, SIG_IGN);
  for (bool namedFallback : {false, true}) {
    WriteBytes(dir_ / "out.bin", "old");
    int input[2];
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    std::vector<std::string> args = {XORDECODE_CLI, "-o", "out.bin", "5A", "-"};
    if (namedFallback) args = WithoutUnnamedFiles(args);
    pid_t pid = SpawnIn(dir_.path(), args, input[0]);
    ::close(input[0]);
    const std::string chunk = testsupport::RandomBytes(1 << 20);
    ASSERT_EQ(::write(input[1], chunk.data(), chunk.size()), 1 << 20);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(WaitUntilBlockedIn(pid, kWaitingCalls, "xordecode-cli"));
    if (namedFallback) {
      EXPECT_EQ(testsupport::TemporaryFilesIn(dir_.path()).size(), 1u) << "the fallback was not taken";
    }
    ::kill(pid, SIGKILL);
    ProcessResult run = Collect(dir_.path(), pid, 5);
    ::close(input[1]);
    EXPECT_EQ(run.exitCode, 128 + SIGKILL);
    if (!namedFallback) {
      EXPECT_TRUE(testsupport::TemporaryFilesIn(dir_.path()).empty());
    }
    EXPECT_EQ(ReadBytes(dir_ / "out.bin"), "old");
    // The next decode into the same output clears what the killed one left.
    ProcessResult next = Cli({"-o", "out.bin", "5A", source()});
    EXPECT_EQ(next.exitCode, 0) << next.err;
    EXPECT_TRUE(testsupport::TemporaryFilesIn(dir_.path()).empty()) << "named: " << namedFallback;
  }
}

// The cleanup of a decode removes only temporary files nobody holds: one
// of a decode still running is left alone by a second decode into the same
// folder, and both succeed. The running one is held where its temporary
// file has a name: flushing it (named fallback), or about to put it in place.
TEST_F(CliTest, DecodeLeavesTheTemporaryFileOfARunningDecodeAlone) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here";
  ::setenv("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0", 1);
  WriteBytes(dir_ / "other.JPG", original_);  // the source itself is held by the first
  for (const bool namedFallback : {true, false}) {
    const std::vector<std::string> preload = {"-E", std::string("LD_PRELOAD=") + NO_UNNAMED_FILES};
    std::size_t namedBefore = 0, namedAfter = 0;
    ProcessResult second;
    ProcessResult first = WhileHeld(
        [] {},
        [&](int delayUs) {
          return StartHeldDecode(namedFallback ? "fsync" : "renameat", delayUs, {},
                                 {"-o", "../first.bin", "5A", source()}, {}, {},
                                 namedFallback ? preload : std::vector<std::string>{});
        },
        [&] {
          namedBefore = testsupport::TemporaryFilesIn(dir_.path()).size();
          second = Cli({"-o", "second.bin", "33", (dir_ / "other.JPG").string()});
          namedAfter = testsupport::TemporaryFilesIn(dir_.path()).size();
        });
    ASSERT_EQ(namedBefore, 1u) << "no named temporary file";
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(namedAfter, 1u) << "the running decode's file was removed";
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_TRUE(ReadBytes(dir_ / "first.bin") == Xored(original_, 0x5A)) << namedFallback;
    EXPECT_TRUE(ReadBytes(dir_ / "second.bin") == Xored(original_, 0x33)) << namedFallback;
    EXPECT_TRUE(testsupport::TemporaryFilesIn(dir_.path()).empty()) << namedFallback;
  }
}

// Without O_TMPFILE the named fallback still replaces the output and cleans up.
TEST_F(CliTest, FileSystemWithoutUnnamedFilesFallsBackToANamedTemporaryFile) {
  WriteBytes(dir_ / "decode.JPG", "old");
  ProcessResult run = RunIn(dir_.path(), WithoutUnnamedFiles({XORDECODE_CLI, "5A", source()}));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(ReadBytes(dir_ / "decode.JPG") == Xored(original_, 0x5A));
  EXPECT_TRUE(testsupport::TemporaryFilesIn(dir_.path()).empty());
}

// Two in-place decodes of one file: each either completes on the content the
// other left, or fails saying another program decodes the file.
TEST_F(CliTest, ParallelInPlaceDecodesNeverLoseAnUpdate) {
  const std::string original = testsupport::RandomBytes(3 << 20);
  const std::string decoded = Xored(original, 0x5A);
  const std::string busy = "xordecode-cli: CreateFile error: Another program is decoding this file: ";
  for (int round = 0; round < 20; ++round) {
    WriteBytes(dir_ / "decode.bin", original);
    int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    fs::create_directories(dir_ / "a");
    fs::create_directories(dir_ / "b");
    // Separate folders for their stdout/stderr files; both decode ../decode.bin.
    pid_t first = SpawnIn(dir_ / "a", {XORDECODE_CLI, "-o", "../decode.bin", "5A", "../decode.bin"}, in);
    pid_t second = SpawnIn(dir_ / "b", {XORDECODE_CLI, "-o", "../decode.bin", "5A", "../decode.bin"}, in);
    ::close(in);
    ProcessResult a = Collect(dir_ / "a", first), b = Collect(dir_ / "b", second);
    const std::string now = ReadBytes(dir_ / "decode.bin");
    if (a.exitCode == 0 && b.exitCode == 0) {
      EXPECT_TRUE(now == original) << "round " << round << ": both succeeded, one update lost";
    } else {
      EXPECT_EQ(a.exitCode + b.exitCode, 1) << "round " << round << a.err << b.err;
      EXPECT_EQ((a.err + b.err).rfind(busy, 0), 0u) << a.err << b.err;
      EXPECT_TRUE(now == decoded) << "round " << round;
    }
  }
}

// The same race made certain: the first decode is held in its fsync (the
// old code had released the file by then), the second starts meanwhile.
TEST_F(CliTest, FileStaysHeldUntilTheDecodedOutputIsInPlace) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here";
  ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  const std::string original = testsupport::RandomBytes(1 << 20);
  ProcessResult second;
  ProcessResult first = WhileHeld([&] { WriteBytes(dir_ / "decode.bin", original); },
                                  [&](int delayUs) { return StartHeldInPlaceDecode("fsync", delayUs); },
                                  [&] { second = Cli({"5A", "decode.bin"}); });
  EXPECT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(second.exitCode, 1);
  EXPECT_EQ(second.err, "xordecode-cli: CreateFile error: Another program is decoding this file: " + (dir_ / "decode.bin").string() + "\n");
  EXPECT_TRUE(ReadBytes(dir_ / "decode.bin") == Xored(original, 0x5A));
}

// A key guess changes nothing: beside a decode that holds the file (held in
// its fsync, the file read and locked) it reads the file all the same.
TEST_F(CliTest, GuessOfAFileThatADecodeHoldsSucceeds) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here";
  ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  const std::string png = testsupport::GuessFixtures()[0].bytes;
  ProcessResult guess;
  ProcessResult decode = WhileHeld([&] { WriteBytes(dir_ / "decode.bin", Xored(png, 0x5A)); },
                                   [&](int delayUs) { return StartHeldInPlaceDecode("fsync", delayUs); },
                                   [&] { guess = Cli({"--guess", "decode.bin"}); });
  EXPECT_EQ(decode.exitCode, 0) << decode.err;
  EXPECT_EQ(guess.exitCode, 0) << guess.err;
  EXPECT_EQ(guess.err, "");
  EXPECT_EQ(guess.out.rfind("1  5A  high", 0), 0u) << guess.out;
}

// A decode that opened the file just before another one replaced it must
// not decode the replaced content: it sees the name now stands for another
// file and opens that one (the lockfile pattern).
TEST_F(CliTest, DecodeThatLockedAReplacedFileDecodesTheCurrentOne) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here";
  ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  const std::string original = testsupport::RandomBytes(1 << 20);
  ProcessResult meanwhile;
  ProcessResult run = WhileHeld([&] { WriteBytes(dir_ / "decode.bin", original); },
                                [&](int delayUs) { return StartHeldInPlaceDecode("flock", delayUs); },
                                [&] { meanwhile = Cli({"5A", "decode.bin"}); });
  EXPECT_EQ(meanwhile.exitCode, 0) << meanwhile.err;
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(ReadBytes(dir_ / "decode.bin") == original) << "an update was lost";
}

// A replaced output keeps its mode, owner and group; set-id bits go where
// the owner cannot be kept (a real second user via setpriv). Each output is
// writable for the one who replaces it (root through group 0).
struct ModeCase {
  unsigned mode;
  uid_t owner;
  gid_t group;
  bool runAsNobody;
  unsigned expectedMode;
  uid_t expectedOwner;
  gid_t expectedGroup;
};

TEST_F(CliTest, ReplacedOutputKeepsModeAndOwner) {
  const bool canSwitch = std::system("setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null") == 0;
  const std::vector<ModeCase> cases = {
      {0660, 65534, 0, false, 0660, 65534, 0},  // another user's file
      {0600, 0, 0, false, 0600, 0, 0},
      {04755, 0, 0, false, 04755, 0, 0},
      {02770, 65534, 0, false, 02770, 65534, 0},
      {04777, 0, 0, true, 0777, 65534, 65534},  // ownership cannot be kept: no set-id
      {0666, 0, 0, true, 0666, 65534, 65534},
  };
  fs::permissions(dir_.path(), fs::perms::all);  // the second user may create files here
  fs::permissions(dir_ / "elsewhere", fs::perms::all);
  fs::permissions(source(), fs::perms::all);
  for (const ModeCase& c : cases) {
    if (c.runAsNobody && !canSwitch) continue;
    WriteBytes(dir_ / "decode.JPG", "old");
    ASSERT_EQ(::chown((dir_ / "decode.JPG").c_str(), c.owner, c.group), 0);
    ASSERT_EQ(::chmod((dir_ / "decode.JPG").c_str(), c.mode), 0);  // after chown, which clears set-id
    std::vector<std::string> args = {XORDECODE_CLI, "5A", source()};
    if (c.runAsNobody) args.insert(args.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    ProcessResult run = RunIn(dir_.path(), args);
    ASSERT_EQ(run.exitCode, 0) << std::oct << c.mode << " " << run.err;
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / "decode.JPG").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.expectedMode) << std::oct << c.mode;
    EXPECT_EQ(st.st_uid, c.expectedOwner) << std::oct << c.mode;
    EXPECT_EQ(st.st_gid, c.expectedGroup) << std::oct << c.mode;
    EXPECT_TRUE(ReadBytes(dir_ / "decode.JPG") == Xored(original_, 0x5A));
  }
}

// Symbolic links at the output name that must not be followed or replaced:
// the decode refuses and leaves the link and what it points to as they were.
TEST_F(CliTest, SymlinksThatMustNotBeFollowedAreRefused) {
  const fs::path shared = dir_ / "shared";  // like /tmp: sticky, world-writable
  fs::create_directory(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  WriteBytes(dir_ / "victim", "precious");
  struct Case {
    std::string name;
    std::string linkTarget;
    uid_t linkOwner;
    std::string expected;
  };
  const std::string tooLong = "/" + std::string(300, 'x');
  const std::vector<Case> cases = {
      {"dangling", "nowhere", 0, "xordecode-cli: CreateFile error: Symbolic link to a file that does not exist"},
      {"loop", "decode.JPG", 0, "xordecode-cli: CreateFile error: Too many levels of symbolic links"},
      {"too long", tooLong, 0, "xordecode-cli: CreateFile error: File name too long"},
      {"planted by another user", (dir_ / "victim").string(), 65534,
       "xordecode-cli: CreateFile error: Symbolic link in a shared folder, owned by another user"},
  };
  for (const Case& c : cases) {
    const fs::path link = shared / "decode.JPG";
    fs::remove(link);
    fs::create_symlink(c.linkTarget, link);
    ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
    ProcessResult run = RunIn(shared, {XORDECODE_CLI, "5A", source()});
    EXPECT_EQ(run.exitCode, 1) << c.name;
    EXPECT_EQ(run.err, c.expected + ": " + link.string() + "\n") << c.name;
    EXPECT_TRUE(fs::is_symlink(link)) << c.name;
    EXPECT_EQ(fs::read_symlink(link), c.linkTarget) << c.name;
    EXPECT_EQ(ReadBytes(dir_ / "victim"), "precious") << c.name;
    EXPECT_TRUE(testsupport::TemporaryFilesIn(shared).empty()) << c.name;
  }
  // A link of one's own is followed: the file it names is replaced, the link kept.
  fs::remove(shared / "decode.JPG");
  fs::create_symlink(dir_ / "victim", shared / "decode.JPG");
  ProcessResult own = RunIn(shared, {XORDECODE_CLI, "5A", source()});
  EXPECT_EQ(own.exitCode, 0) << own.err;
  EXPECT_TRUE(fs::is_symlink(shared / "decode.JPG"));
  EXPECT_TRUE(ReadBytes(dir_ / "victim") == Xored(original_, 0x5A));
}

// Refusals that must come before anything is read: the source is a pipe
// kept open, so reaching the read would hang instead of failing.
TEST_F(CliTest, BadOutputNamesAreRefusedBeforeTheSourceIsRead) {
  ASSERT_EQ(::mkfifo((dir_ / "decode").c_str(), 0600), 0);
  // A socket's open fails as a FIFO's does without reader: only the FIFO may be waited for.
  const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = (dir_ / "sock").string();
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  socketPath.copy(address.sun_path, socketPath.size());
  ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listening, 1), 0);
  const std::string longName(300, 'n');
  // A FIFO that another user planted in a sticky, world-writable folder: the
  // kernel's protected-FIFOs rule would not open it for writing.
  const fs::path shared = dir_ / "shared";
  fs::create_directory(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(::mkfifo((shared / "planted").c_str(), 0666), 0);
  ASSERT_EQ(::chown((shared / "planted").c_str(), 2001, 2001), 0);
  // Outputs the file system will not let anyone replace, root included.
  WriteBytes(dir_ / "immutable.bin", "old");
  WriteBytes(dir_ / "append-only.bin", "old");
  // A folder that takes new names and lets none go: a new output's
  // temporary file could neither be put in place nor removed.
  const fs::path appendOnlyFolder = dir_ / "append-only";
  fs::create_directory(appendOnlyFolder);
  const std::string flagged = (dir_ / "immutable.bin").string() + " " + (dir_ / "append-only.bin").string() + " " +
                              appendOnlyFolder.string();
  const bool flagsSet = std::system(("chattr +i " + (dir_ / "immutable.bin").string() + " 2>/dev/null && chattr +a " +
                                     (dir_ / "append-only.bin").string() + " " + appendOnlyFolder.string() +
                                     " 2>/dev/null").c_str()) == 0;
  struct Unflag {  // on every way out, or the folder could not be removed
    std::string files;
    ~Unflag() { [[maybe_unused]] int status = std::system(("chattr -i -a " + files + " 2>/dev/null").c_str()); }
  } unflag{flagged};
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string expected;
  };
  std::vector<Case> cases = {
      {{"5A", "-"}, 1, "xordecode-cli: CreateFile error: Not a regular file: " + (dir_ / "decode").string() + "\n"},
      {{"-o", longName, "5A", "-"}, 1, "xordecode-cli: CreateFile error: File name too long: " + (dir_ / longName).string() + "\n"},
      {{"-o", "", "5A", "-"}, 2, "xordecode-cli: --output: the output name is empty\nTry 'xordecode-cli --help' for more information.\n"},
      {{"-o", "sock", "5A", "-"}, 1, "xordecode-cli: CreateFile error: No such device or address: " + socketPath + "\n"},
      // A device whose open fails so (the terminal of a process that has none).
      {{"-o", "/dev/tty", "5A", "-"}, 1, "xordecode-cli: CreateFile error: No such device or address: /dev/tty\n"},
      {{"-o", "shared/planted", "5A", "-"}, 1, "xordecode-cli: CreateFile error: Permission denied: " + (shared / "planted").string() + "\n"},
  };
  if (flagsSet) {
    for (const char* name : {"immutable.bin", "append-only.bin", "append-only/new.bin"})
      cases.push_back({{"-o", name, "5A", "-"}, 1, "xordecode-cli: CreateFile error: Operation not permitted: " + (dir_ / name).string() + "\n"});
  }
  for (const Case& c : cases) {
    int input[2];
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), XORDECODE_CLI);
    pid_t pid = SpawnIn(dir_.path(), args, input[0], -1, {.ownSession = true});
    ::close(input[0]);
    ProcessResult run = Collect(dir_.path(), pid, 5);
    ::close(input[1]);
    EXPECT_FALSE(run.timedOut) << c.expected;
    EXPECT_EQ(run.exitCode, c.exitCode) << c.expected;
    EXPECT_EQ(run.err, c.expected);
    EXPECT_TRUE(testsupport::TemporaryFilesIn(dir_.path()).empty());
    EXPECT_TRUE(fs::is_empty(appendOnlyFolder)) << c.expected;
  }
  ::close(listening);
  if (flagsSet) {
    EXPECT_EQ(ReadBytes(dir_ / "immutable.bin"), "old");
    EXPECT_EQ(ReadBytes(dir_ / "append-only.bin"), "old");
  } else {
    std::cout << "[ NOTE     ] chattr +i/+a refused here: immutable and append-only outputs not tried\n";
  }
}

// A decode that lasts over a second shows a progress line on standard error
// when that is a terminal (a pseudo-terminal here, read as a terminal
// window would show it) and removes it at the end; elsewhere standard error
// gets nothing. The source is a pipe fed piece by piece: on the terminal
// until the line shows, elsewhere for longer than the second.
TEST_F(CliTest, ProgressLineShowsOnATerminalOnly) {
  ::signal(SIGPIPE, SIG_IGN);
  const std::string piece = testsupport::RandomBytes(64 << 10);
  for (const bool terminal : {true, false}) {
    int master = -1, slave = -1;
    if (terminal) {
      master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      ASSERT_GE(master, 0);
      ASSERT_EQ(::grantpt(master), 0);
      ASSERT_EQ(::unlockpt(master), 0);
      slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
      ASSERT_GE(slave, 0);
    }
    int input[2];
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    const pid_t pid = SpawnIn(dir_.path(), {XORDECODE_CLI, "-o", "out.bin", "5A", "-"}, input[0], -1, {.stderrFd = slave});
    ::close(input[0]);
    if (slave >= 0) ::close(slave);
    ASSERT_GT(pid, 0);
    // What the terminal received so far, waiting up to timeoutMs for more.
    std::string shown;
    const auto readTerminal = [&](int timeoutMs) {
      pollfd ready{master, POLLIN, 0};
      char buffer[4096];
      while (::poll(&ready, 1, timeoutMs) > 0) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) break;  // EIO once the program's end of it is closed
        shown.append(buffer, static_cast<std::size_t>(n));
        timeoutMs = 0;
      }
    };
    std::string fed;
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&] { return std::chrono::steady_clock::now() - start; };
    while (elapsed() < std::chrono::seconds(20)) {
      ASSERT_EQ(::write(input[1], piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
      fed += piece;
      if (terminal) {
        readTerminal(50);
        if (shown.find(" MiB") != std::string::npos) break;
      } else {
        if (elapsed() > std::chrono::milliseconds(1500)) break;
        ::usleep(50000);  // the pace of the source, not a wait for an event
      }
    }
    ::close(input[1]);
    ProcessResult run = Collect(dir_.path(), pid, 10);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(ReadBytes(dir_ / "out.bin") == Xored(fed, 0x5A)) << terminal;
    if (terminal) {
      readTerminal(1000);
      ::close(master);
      EXPECT_NE(shown.find("\r\033[K"), std::string::npos) << "no progress line";
      EXPECT_NE(shown.find(" MiB"), std::string::npos) << "no progress line";
      const std::string clear = "\r\033[K";
      EXPECT_TRUE(shown.size() >= clear.size() && shown.compare(shown.size() - clear.size(), clear.size(), clear) == 0)
          << "the line was left on the terminal";
    } else {
      EXPECT_GT(elapsed(), std::chrono::seconds(1));
      EXPECT_EQ(run.err, "");
    }
  }
}

// Controls that steer a terminal: C0, C1 (a lone byte, CSI on an 8-bit
// terminal, or as UTF-8) and the bidirectional overrides and isolates, which
// make a name read as another. Other text, Chinese among it, stays as it is.
TEST_F(CliTest, ControlCharactersInMessagesAreShownEscaped) {
  const std::string missing = (dir_ / "missing").string();
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"\x1b[2J\x07", source()}, "xordecode-cli: '$\\x1b[2J\\x07' is not a valid integer value.\n"
       "xordecode-cli: The key is a hexadecimal number, for example 5A.\n"},
      {{"\x9b" "31m", source()}, "xordecode-cli: '$\\x9b31m' is not a valid integer value.\n"
       "xordecode-cli: The key is a hexadecimal number, for example 5A.\n"},
      {{"\xc2\x9b" "31m", source()}, "xordecode-cli: '$\\xc2\\x9b31m' is not a valid integer value.\n"
       "xordecode-cli: The key is a hexadecimal number, for example 5A.\n"},
      {{"5A", missing + "\xe2\x80\xae" "gpj.exe"},
       "xordecode-cli: CreateFile error: No such file or directory: " + missing + "\\xe2\\x80\\xaegpj.exe\n"},
      {{"5A", missing + "\xe2\x81\xa6" "a\xe2\x81\xa9"},
       "xordecode-cli: CreateFile error: No such file or directory: " + missing + "\\xe2\\x81\\xa6a\\xe2\\x81\\xa9\n"},
      {{"5A", missing + "\xe6\x96\x87\xe4\xbb\xb6.bin"},
       "xordecode-cli: CreateFile error: No such file or directory: " + missing + "\xe6\x96\x87\xe4\xbb\xb6.bin\n"},
  };
  for (const Case& c : cases) {
    ProcessResult run = Cli(c.args);
    EXPECT_EQ(run.exitCode, 1) << c.err;
    EXPECT_EQ(run.err, c.err);
  }
  // The names heading --guess's rows on standard output too.
  const fs::path named = dir_ / "elsewhere" / "a\xe2\x80\xae" "b\xc2\x9b.JPG";
  fs::copy_file(source(), named);
  ProcessResult guess = Cli({"--guess", source(), named.string()});
  EXPECT_NE(guess.out.find("\n" + (dir_ / "elsewhere").string() + "/a\\xe2\\x80\\xaeb\\xc2\\x9b.JPG:\n"), std::string::npos)
      << guess.out;
}

// A standard stream the program was started without is closed to it, as to
// cat: reading or writing it fails with "Bad file descriptor", and nothing
// the program opens takes its number (nor does its own wake-up pipe, which
// once made such a decode wait for ever). Standard error closed only loses
// the messages. Each run is bounded: a hang fails the row.
TEST_F(CliTest, ClosedStandardStreamsFailAsClosedAndNeverHang) {
  const std::string decoded = Xored(original_, 0x5A);
  struct Case {
    std::string redirection;
    std::vector<std::string> args;
    int exitCode;
    std::string err;  // empty also where standard error is closed
    bool outputWritten;
  };
  const std::vector<Case> cases = {
      {"<&-", {"5A", "-"}, 1, "xordecode-cli: ReadFile error: Bad file descriptor\n", false},
      {"<&-", {"--guess", "-"}, 1, "xordecode-cli: ReadFile error: Bad file descriptor\n", false},
      {">&-", {"-o", "-", "5A", source()}, 1, "xordecode-cli: WriteFile error: Bad file descriptor\n", false},
      {"<&- >&-", {"-o", "-", "5A", "-"}, 1, "xordecode-cli: ReadFile error: Bad file descriptor\n", false},
      {"<&- 2>&-", {"-o", "out.bin", "5A", "-"}, 1, "", false},
      {">&- 2>&-", {"-o", "-", "5A", source()}, 1, "", false},
      // Held open for the program, not the caller's to write through.
      {"<&-", {"-o", "/dev/stdin", "5A", source()}, 1, "xordecode-cli: CreateFile error: Bad file descriptor: /dev/stdin\n",
       false},
      // A name for the closed input reads as the input itself: what holds
      // its place is never decoded into an empty output.
      {"<&-", {"-o", "out.bin", "5A", "/dev/stdin"}, 1, "xordecode-cli: CreateFile error: Bad file descriptor: /dev/stdin\n",
       false},
      {"<&-", {"-o", "out.bin", "5A", "/dev/fd/0"}, 1, "xordecode-cli: CreateFile error: Bad file descriptor: /dev/fd/0\n",
       false},
      {"<&-", {"-o", "out.bin", "5A", "/proc/self/fd/0"}, 1,
       "xordecode-cli: CreateFile error: Bad file descriptor: /proc/self/fd/0\n", false},
      {"<&-", {"--guess", "/dev/stdin"}, 1, "xordecode-cli: CreateFile error: Bad file descriptor: /dev/stdin\n", false},
      // Streams not used: the decode goes on as ever.
      {"<&- >&- 2>&-", {"-o", "out.bin", "5A", source()}, 0, "", true},
      {"2>&-", {"-o", "out.bin", "5A", source()}, 0, "", true},
      {"2>&-", {"-o", "out.bin", "5A", (dir_ / "missing").string()}, 1, "", false},
  };
  for (const Case& c : cases) {
    const std::string row = c.redirection + " " + c.args.front() + " " + c.args.back();
    fs::remove(dir_ / "out.bin");
    std::vector<std::string> argv = {"sh", "-c", "exec \"$0\" \"$@\" " + c.redirection, XORDECODE_CLI};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t pid = SpawnIn(dir_.path(), argv, in);
    ::close(in);
    ProcessResult run = Collect(dir_.path(), pid, 20);
    EXPECT_FALSE(run.timedOut) << row;
    EXPECT_EQ(run.exitCode, c.exitCode) << row << ": " << run.err;
    EXPECT_EQ(run.err, c.err) << row;
    EXPECT_EQ(run.out, "") << row;
    EXPECT_EQ(fs::exists(dir_ / "out.bin"), c.outputWritten) << row;
    if (c.outputWritten) {
      EXPECT_TRUE(ReadBytes(dir_ / "out.bin") == decoded) << row;
    }
    EXPECT_FALSE(fs::exists(dir_ / "decode")) << row;
    EXPECT_TRUE(testsupport::TemporaryFilesIn(dir_.path()).empty()) << row;
  }
}

// What holds a closed stream's place, reached through another mount of
// /proc (which no name check knows), is closed too: nothing decoded from it
// or into it, the old output kept.
TEST_F(CliTest, ClosedStreamReachedThroughAnotherMountOfProcIsClosed) {
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    GTEST_SKIP() << "cannot create a mount namespace here";
  const fs::path proc = dir_ / "proc";
  fs::create_directory(proc);
  ASSERT_EQ(::mount("/proc", proc.c_str(), nullptr, MS_BIND, nullptr), 0);
  const std::string input = (proc / "self/fd/0").string(), output = (proc / "self/fd/1").string();
  struct Case {
    std::string redirection;
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"<&-", {"-o", "out.bin", "5A", input}, "xordecode-cli: CreateFile error: Bad file descriptor: " + input + "\n"},
      {"<&-", {"--guess", input}, "xordecode-cli: CreateFile error: Bad file descriptor: " + input + "\n"},
      {">&-", {"-o", output, "5A", source()}, "xordecode-cli: CreateFile error: Bad file descriptor: " + output + "\n"},
  };
  for (const Case& c : cases) {
    WriteBytes(dir_ / "out.bin", "old");
    std::vector<std::string> argv = {"sh", "-c", "exec \"$0\" \"$@\" " + c.redirection, XORDECODE_CLI};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ProcessResult run = RunIn(dir_.path(), argv);
    EXPECT_EQ(run.exitCode, 1) << c.args.back() << ": " << run.err;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(ReadBytes(dir_ / "out.bin"), "old") << c.args.back();
  }
  ::umount2(proc.c_str(), MNT_DETACH);
}

// What --help, --version and --guess print is their result: when it cannot
// be written, they fail as echo does, saying why.
TEST_F(CliTest, UnwritableStandardOutputFailsHelpVersionAndGuess) {
  for (const std::string redirection : {">/dev/full", ">&-"}) {
    const std::string reason = redirection == ">&-" ? "Bad file descriptor" : "No space left on device";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"--version"}, {"--guess", source()}, {"--guess", source(), source()}}) {
      const std::string row = redirection + " " + args.front();
      std::vector<std::string> argv = {"sh", "-c", "exec \"$0\" \"$@\" " + redirection, XORDECODE_CLI};
      argv.insert(argv.end(), args.begin(), args.end());
      ProcessResult run = RunIn(dir_.path(), argv);
      EXPECT_EQ(run.exitCode, 1) << row;
      // The guess's note on standard error may come first; the failure is said once, last.
      const std::string said = "xordecode-cli: WriteFile error: " + reason + "\n";
      EXPECT_GE(run.err.size(), said.size()) << row;
      EXPECT_EQ(run.err.substr(run.err.size() - std::min(run.err.size(), said.size())), said) << row << ": " << run.err;
      EXPECT_EQ(run.err.find("WriteFile error"), run.err.rfind("WriteFile error")) << row;
    }
  }
}

// Standard output appended to the very file being read would read its own
// output until the disk is full. Checked in a tiny tmpfs, so that a fault
// fills only that.
TEST_F(CliTest, StandardOutputThatIsTheSourceIsRefused) {
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    GTEST_SKIP() << "cannot create a mount namespace here";
  const fs::path small = dir_ / "small";
  fs::create_directory(small);
  ASSERT_EQ(::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=4m"), 0);
  const fs::path file = small / "f.bin";
  for (bool fromStandardInput : {false, true}) {
    WriteBytes(file, original_);
    int in = ::open(fromStandardInput ? file.c_str() : "/dev/null", O_RDONLY | O_CLOEXEC);
    int out = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    pid_t pid = SpawnIn(dir_.path(), {XORDECODE_CLI, "-o", "-", "5A", fromStandardInput ? "-" : file.string()}, in, out);
    ::close(in);
    ::close(out);
    ProcessResult run = Collect(dir_.path(), pid, 10);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "xordecode-cli: CreateFile error: Standard output is the file being read" +
                           (fromStandardInput ? std::string() : ": " + file.string()) + "\n");
    EXPECT_TRUE(ReadBytes(file) == original_);
  }
  ::umount2(small.c_str(), MNT_DETACH);
}

// The folder cannot be flushed after the rename (second fsync): the output
// is already the new one, and the message says so.
TEST_F(CliTest, FailedFolderFlushSaysTheOutputWasReplacedButNotConfirmed) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here";
  ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  WriteBytes(dir_ / "decode.JPG", "old");
  ProcessResult run = RunIn(dir_.path(), {"strace", "-o", "/dev/null", "-e", "trace=fsync", "-e",
                                          "inject=fsync:error=EIO:when=2", XORDECODE_CLI, "5A", source()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "xordecode-cli: WriteFile error: Replaced but could not be confirmed on disk: Input/output error: " +
                         (dir_ / "decode.JPG").string() + "\n");
  EXPECT_TRUE(ReadBytes(dir_ / "decode.JPG") == Xored(original_, 0x5A));
}

// What another program does to decode.bin while an in-place decode of it is
// held at heldCall: once its output is prepared (copying the ACL), before it
// reads, or once it has read all and flushes: the decode must fail and leave
// what the other program left. Without a watch on the source (inotify
// refused, as when its limits are reached) the name is still checked before
// the output is put in place; a same-size rewrite of the bytes read, with its
// time put back, only a watch or a comparison of the bytes can see.
struct ConcurrentChange {
  std::string name;
  std::function<void(const fs::path& dir)> change;
  bool seenWithoutWatch;
  std::string heldCall = "fsetxattr";
};

TEST_F(CliTest, InPlaceDecodeNeverReplacesWhatAnotherProgramLeftMeanwhile) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here";
  ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  const std::string original = testsupport::RandomBytes(256 << 10);
  const std::string saved = testsupport::RandomBytes(256 << 10, 2);
  const std::vector<ConcurrentChange> cases = {
      {"saved by rename",
       [&](const fs::path& dir) {
         WriteBytes(dir / "t", saved);
         fs::rename(dir / "t", dir / "decode.bin");
       },
       true},
      {"published by another decode",
       [&](const fs::path& dir) {
         WriteBytes(dir / "other.bin", Xored(saved, 0x33));
         ProcessResult other = RunIn(dir, {XORDECODE_CLI, "-o", "decode.bin", "33", "other.bin"});
         ASSERT_EQ(other.exitCode, 0) << other.err;
       },
       true},
      {"rewritten at the same size, its time put back",
       [&](const fs::path& dir) {
         struct stat before {};
         ASSERT_EQ(::stat((dir / "decode.bin").c_str(), &before), 0);
         const int fd = ::open((dir / "decode.bin").c_str(), O_WRONLY | O_CLOEXEC);
         ASSERT_EQ(::pwrite(fd, saved.data(), saved.size(), 0), static_cast<ssize_t>(saved.size()));
         const timespec times[2] = {before.st_atim, before.st_mtim};
         ASSERT_EQ(::futimens(fd, times), 0);  // as a clock of 1 s would show it
         ::close(fd);
       },
       false, "fsync"},
  };
  for (const ConcurrentChange& c : cases) {
    for (bool watched : {true, false}) {
      if (!watched && !c.seenWithoutWatch) continue;
      ProcessResult run = WhileHeld(
          [&] { WriteBytes(dir_ / "decode.bin", original); },
          [&](int delayUs) {
            return StartHeldDecode(c.heldCall, delayUs, {}, {"-o", "../decode.bin", "5A", "../decode.bin"},
                                   watched ? "" : "inotify_init1", watched ? "" : "EMFILE");
          },
          [&] { c.change(dir_.path()); });
      EXPECT_EQ(run.exitCode, 1) << c.name << (watched ? "" : ", unwatched");
      EXPECT_EQ(run.err, "xordecode-cli: ReadFile error: The file changed while it was read: " + (dir_ / "a/../decode.bin").string() + "\n")
          << c.name << (watched ? "" : ", unwatched");
      EXPECT_TRUE(ReadBytes(dir_ / "decode.bin") == saved) << c.name << (watched ? "" : ", unwatched");
      EXPECT_TRUE(testsupport::TemporaryFilesIn(dir_.path()).empty()) << c.name;
    }
  }
}

// A source name that keeps naming other files while the decode tries to
// hold it: after its bounded retries the decode says the file changed, not
// that another program decodes it (it never met a lock).
TEST_F(CliTest, SourceReplacedOverAndOverIsNotTakenForAnotherDecode) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here";
  ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  std::atomic<bool> stop{false};
  WriteBytes(source(), original_);
  std::thread replacer([&] {
    for (int i = 0; !stop; ++i) {
      const fs::path fresh = dir_ / "elsewhere" / ("fresh" + std::to_string(i % 2));
      WriteBytes(fresh, original_);
      fs::rename(fresh, source());
      ::usleep(2000);
    }
  });
  fs::create_directories(dir_ / "a");
  // Each attempt to hold the file is slowed, so the name moves in between.
  ProcessResult run = RunIn(dir_ / "a", {"strace", "-o", "/dev/null", "-e", "trace=flock", "-e",
                                         "inject=flock:delay_enter=200000", XORDECODE_CLI, "5A", source()});
  stop = true;
  replacer.join();
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "xordecode-cli: CreateFile error: The file changed while it was read: " + source() + "\n");
  EXPECT_FALSE(fs::exists(dir_ / "a" / "decode.JPG"));
}

// The output folder swapped for a link to another folder during the decode:
// the output still lands in the folder that was resolved, and the file of
// the same name in the swapped-in folder is untouched.
TEST_F(CliTest, OutputFolderSwappedForALinkMeanwhileRedirectsNothing) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here";
  ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  ProcessResult run = WhileHeld(
      [&] {
        fs::remove(dir_ / "out");
        fs::remove_all(dir_ / "out.resolved");
        fs::remove_all(dir_ / "victim");
        fs::create_directories(dir_ / "out");
        fs::create_directories(dir_ / "victim");
        WriteBytes(dir_ / "out" / "decode.JPG", "old");
        WriteBytes(dir_ / "victim" / "decode.JPG", "precious");
        ASSERT_EQ(::chmod((dir_ / "victim" / "decode.JPG").c_str(), 0600), 0);
      },
      [&](int delayUs) { return StartHeldDecode("read", delayUs, source(), {"-o", "../out/decode.JPG", "5A", source()}); },
      [&] {
        fs::rename(dir_ / "out", dir_ / "out.resolved");
        fs::create_directory_symlink("victim", dir_ / "out");
      });
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(ReadBytes(dir_ / "victim" / "decode.JPG") == "precious");
  EXPECT_EQ(fs::status(dir_ / "victim" / "decode.JPG").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(ReadBytes(dir_ / "out.resolved" / "decode.JPG") == Xored(original_, 0x5A));
  EXPECT_TRUE(testsupport::TemporaryFilesIn(dir_ / "victim").empty());
  EXPECT_TRUE(testsupport::TemporaryFilesIn(dir_ / "out.resolved").empty());
}

// Existing outputs that must not be replaced: one the caller may not write by
// its mode (root included, like a read-only file on Windows), and, in a
// sticky world-writable folder, one owned by neither the caller nor the
// folder's owner (the kernel's protected-regular rule). Beside them, the
// outputs of the same kind that are replaced.
struct ReplaceCase {
  std::string name;
  unsigned folderMode;
  uid_t folderOwner;
  uid_t fileOwner;
  unsigned fileMode;
  bool runAsUser;  // as uid 2001 rather than root
  bool replaced;
};

TEST_F(CliTest, OutputsTheCallerMayNotWriteAreNotReplaced) {
  const bool canSwitch = std::system("setpriv --reuid=2001 --regid=2001 --clear-groups true 2>/dev/null") == 0;
  const std::vector<ReplaceCase> cases = {
      {"planted in a shared folder", 01777, 0, 2001, 0666, false, false},
      {"the shared folder's owner's", 01777, 2001, 2001, 0666, false, true},
      {"own, in a shared folder", 01777, 0, 0, 0600, false, true},
      {"own, read-only", 0755, 0, 0, 0444, false, false},
      {"another user's, private (root may write it)", 0755, 0, 65534, 0600, false, true},
      {"another user's, read-only for all", 0755, 0, 65534, 0444, false, false},
      {"another user's, writable by all", 0755, 0, 65534, 0666, false, true},
      {"root's, not writable by the user", 0777, 0, 0, 0644, true, false},
      {"the user's own, read-only", 0777, 0, 2001, 0444, true, false},
      {"the user's own", 0777, 0, 2001, 0644, true, true},
  };
  fs::permissions(dir_ / "elsewhere", fs::perms::all);
  fs::permissions(source(), fs::perms::all);
  fs::permissions(dir_.path(), fs::perms::all);
  for (const ReplaceCase& c : cases) {
    if (c.runAsUser && !canSwitch) continue;
    const fs::path folder = dir_ / "folder";
    fs::remove_all(folder);
    fs::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), c.folderOwner, c.folderOwner), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
    const fs::path output = folder / "decode.JPG";
    WriteBytes(output, "old");
    ASSERT_EQ(::chown(output.c_str(), c.fileOwner, c.fileOwner), 0);
    ASSERT_EQ(::chmod(output.c_str(), c.fileMode), 0);
    std::vector<std::string> args = {XORDECODE_CLI, "5A", source()};
    if (c.runAsUser) args.insert(args.begin(), {"setpriv", "--reuid=2001", "--regid=2001", "--clear-groups"});
    ProcessResult run = RunIn(folder, args);
    struct stat st {};
    ASSERT_EQ(::stat(output.c_str(), &st), 0) << c.name;
    if (c.replaced) {
      EXPECT_EQ(run.exitCode, 0) << c.name << ": " << run.err;
      EXPECT_TRUE(ReadBytes(output) == Xored(original_, 0x5A)) << c.name;
    } else {
      EXPECT_EQ(run.exitCode, 1) << c.name;
      EXPECT_EQ(run.err, "xordecode-cli: CreateFile error: Permission denied: " + output.string() + "\n") << c.name;
      EXPECT_EQ(ReadBytes(output), "old") << c.name;
    }
    EXPECT_EQ(st.st_uid, c.fileOwner) << c.name;
    EXPECT_EQ(st.st_mode & 07777, c.fileMode) << c.name;
    EXPECT_TRUE(testsupport::TemporaryFilesIn(folder).empty()) << c.name;
  }
}

// A replaced output's POSIX ACL: copied as it was, never wider than before;
// where it cannot be copied (setting it fails), only the owner's
// permissions remain. getfacl shows the result, uid 2001 tries to read it.
struct AclCase {
  std::string name;
  std::string folderDefaultAcl;  // setfacl -d -m argument, or empty
  std::string fileAcl;           // setfacl -m argument, or empty
  unsigned mode;
  bool setAclFails;
  std::string expectedAcl;  // getfacl -c -n -p of the output afterwards
  bool userMayRead;
};

std::string AclOf(const fs::path& file) {
  ProcessResult run = RunIn(file.parent_path(), {"getfacl", "-c", "-n", "-p", file.string()});
  return run.out.substr(0, run.out.find("\n\n") + 1);  // without the closing blank line
}

TEST_F(CliTest, ReplacedOutputKeepsItsAclAndNeverGetsWider) {
  if (std::system("setfacl --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "setfacl is not installed";
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here";
  ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  const std::vector<AclCase> cases = {
      {"a user entry", "", "u:2001:rw", 0600, false,
       "user::rw-\nuser:2001:rw-\ngroup::---\nmask::rw-\nother::---\n", true},
      {"a group entry and a narrow mask", "", "g:2001:rwx,m::r", 0640, false,
       "user::rw-\ngroup::r--\ngroup:2001:rwx\t#effective:r--\nmask::r--\nother::---\n", true},
      {"none, in a folder whose default would add one", "u:2001:rw", "", 0640, false,
       "user::rw-\ngroup::r--\nother::---\n", false},
      {"one that cannot be copied", "", "u:2001:rw", 0664, true, "user::rw-\ngroup::---\nother::---\n", false},
  };
  fs::permissions(dir_.path(), fs::perms::all);
  for (const AclCase& c : cases) {
    const fs::path folder = dir_ / "acl";
    fs::remove_all(folder);
    fs::create_directory(folder);
    const fs::path output = folder / "decode.JPG";
    WriteBytes(output, "old");
    ASSERT_EQ(::chmod(output.c_str(), c.mode), 0);
    if (!c.fileAcl.empty()) {
      ASSERT_EQ(std::system(("setfacl -m " + c.fileAcl + " " + output.string()).c_str()), 0);
    }
    if (!c.folderDefaultAcl.empty()) {  // set after the old output was made, which it would have widened
      ASSERT_EQ(std::system(("setfacl -d -m " + c.folderDefaultAcl + " " + folder.string()).c_str()), 0);
    }
    std::vector<std::string> args = {XORDECODE_CLI, "5A", source()};
    if (c.setAclFails)
      args.insert(args.begin(), {"strace", "-o", "/dev/null", "-e", "trace=fsetxattr", "-e", "inject=fsetxattr:error=EIO"});
    ProcessResult run = RunIn(folder, args);
    EXPECT_EQ(run.exitCode, 0) << c.name << ": " << run.err;
    EXPECT_TRUE(ReadBytes(output) == Xored(original_, 0x5A)) << c.name;
    EXPECT_EQ(AclOf(output), c.expectedAcl) << c.name;
    const int read = std::system(("setpriv --reuid=2001 --regid=2001 --clear-groups cat " + output.string() +
                                  " >/dev/null 2>&1").c_str());
    EXPECT_EQ(read == 0, c.userMayRead) << c.name;
  }
}

}  // namespace

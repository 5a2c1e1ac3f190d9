// SPDX-License-Identifier: MIT
// The Linux file layer at edges the decode's tests do not reach: an output
// name that the kernel resolves to no path (another process's pipe, socket or
// deleted file, behind /proc/PID/fd), naming an unnamed replacement on a
// system without /proc, a publication whose temporary name another decode
// took meanwhile, and the digest a small source is compared by. The
// temporary files and the replace policy have tests of their own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/file_io_test_seams.h"
#include "platform/temporary_file_linux.h"
#include "support/in_child.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using decoding::fileio::FileErrc;
using decoding::fileio::OutputFile;
using testsupport::InChild;
using testsupport::ReadBytes;
using testsupport::TemporaryFilesIn;
using testsupport::WriteBytes;

std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// ---- Names the kernel resolves without a path ----

// What another process holds open, seen by this one through /proc/PID/fd/N:
// links to "pipe:[…]", "socket:[…]" or "/path (deleted)", none of them a
// name that can be opened or replaced.
enum class Held { kPipe, kSocket, kDeletedFile };

struct NamelessCase {
  std::string name;
  Held held;
  bool throughLink;  // named through a link of our own to /proc/PID/fd/N
  bool regularOnly;  // the default output name, which takes only a regular file
  std::error_code expected;  // empty: written directly into what is held
};

void PrintTo(const NamelessCase& c, std::ostream* os) { *os << c.name; }

class NamelessOutputTest : public ::testing::TestWithParam<NamelessCase> {
 protected:
  void SetUp() override {
    ASSERT_EQ(::pipe2(pipe_, O_CLOEXEC), 0);
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets_), 0);
    const fs::path deleted = temp_ / "deleted.bin";
    WriteBytes(deleted, "old");
    deleted_ = ::open(deleted.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(deleted_, 0);
    fs::remove(deleted);
    // The holder: a child with copies of all three, which only waits.
    holder_ = ::fork();
    ASSERT_GE(holder_, 0);
    if (holder_ == 0) {
      for (;;) ::pause();
    }
  }
  void TearDown() override {
    if (holder_ > 0) {
      ::kill(holder_, SIGKILL);
      ::waitpid(holder_, nullptr, 0);
    }
    for (int fd : {pipe_[0], pipe_[1], sockets_[0], sockets_[1], deleted_})
      if (fd >= 0) ::close(fd);
  }

  // The holder's descriptor for what the row holds, as /proc names it.
  std::string HolderName(Held held) const {
    const int fd = held == Held::kPipe ? pipe_[1] : held == Held::kSocket ? sockets_[0] : deleted_;
    return "/proc/" + std::to_string(holder_) + "/fd/" + std::to_string(fd);
  }

  testsupport::TempDir temp_;
  int pipe_[2] = {-1, -1};
  int sockets_[2] = {-1, -1};
  int deleted_ = -1;
  pid_t holder_ = -1;
};

TEST_P(NamelessOutputTest, IsWrittenDirectlyOrRefused) {
  const NamelessCase& c = GetParam();
  std::string name = HolderName(c.held);
  if (c.throughLink) {
    fs::create_symlink(name, temp_ / "link");
    name = (temp_ / "link").string();
  }
  std::error_code ec;
  OutputFile out = OutputFile::CreateReplacing(name, ec, c.regularOnly);
  ASSERT_EQ(ec, c.expected) << ec.message();
  if (c.expected) {
    EXPECT_TRUE(TemporaryFilesIn(temp_.path()).empty());
    return;
  }
  // Written into the pipe itself, as the holder's reader would see it.
  EXPECT_TRUE(out.DirectId().has_value()) << "not written directly";
  const std::string content = "decoded bytes";
  out.Write(Bytes(content), ec);
  ASSERT_FALSE(ec) << ec.message();
  out.Flush(ec);
  ASSERT_FALSE(ec) << ec.message();
  out.Publish(ec);
  ASSERT_FALSE(ec) << ec.message();
  std::string received(content.size(), '\0');
  ASSERT_EQ(::read(pipe_[0], received.data(), received.size()), static_cast<ssize_t>(received.size()));
  EXPECT_EQ(received, content);
  EXPECT_TRUE(TemporaryFilesIn(temp_.path()).empty());
  if (c.throughLink) {
    EXPECT_TRUE(fs::is_symlink(temp_ / "link")) << "the link was replaced";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, NamelessOutputTest,
    ::testing::Values(NamelessCase{"AnotherProcesssPipe", Held::kPipe, false, false, {}},
                      NamelessCase{"LinkToAnotherProcesssPipe", Held::kPipe, true, false, {}},
                      // The default name takes only a regular file or nothing.
                      NamelessCase{"AnotherProcesssPipeAsTheDefaultName", Held::kPipe, false, true,
                                   make_error_code(FileErrc::kNotRegularFile)},
                      // A socket cannot be opened by name: the system's answer.
                      NamelessCase{"AnotherProcesssSocket", Held::kSocket, false, false,
                                   std::make_error_code(std::errc::no_such_device_or_address)},
                      // A file whose name is gone cannot be replaced under it.
                      NamelessCase{"AnotherProcesssDeletedFile", Held::kDeletedFile, false, false,
                                   make_error_code(FileErrc::kDanglingSymlink)},
                      NamelessCase{"LinkToAnotherProcesssDeletedFile", Held::kDeletedFile, true, false,
                                   make_error_code(FileErrc::kDanglingSymlink)}),
    [](const ::testing::TestParamInfo<NamelessCase>& info) { return info.param.name; });

// ---- Without /proc ----

// Covers /proc with an empty file system, as in a chroot or container that
// has none; false when this process may not make a mount namespace.
bool HideProc() {
  return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         ::mount("tmpfs", "/proc", "tmpfs", 0, "size=16k") == 0;
}

// Makes every linkat with AT_EMPTY_PATH fail with ENOENT, as the kernel
// answers a process without CAP_DAC_READ_SEARCH before Linux 6.10.
bool RefuseLinkingDescriptors() {
#if defined(__x86_64__)
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 0, 4),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_linkat, 0, 2),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[4])),  // flags, low half
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, AT_EMPTY_PATH, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOENT & SECCOMP_RET_DATA)),
  };
  const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
#else
  return false;
#endif
}

struct WithoutProcCase {
  std::string name;
  bool descriptorsLinkable;  // linkat(AT_EMPTY_PATH) allowed
  std::string expected;      // the child's report
};

void PrintTo(const WithoutProcCase& c, std::ostream* os) { *os << c.name; }

class WithoutProcTest : public ::testing::TestWithParam<WithoutProcCase> {
 protected:
  testsupport::TempDir temp_;
};

// An unnamed replacement gets its name through /proc/self/fd; without /proc,
// through the descriptor itself. Where that is refused too, the replacement
// fails, the old output stays and nothing is left behind.
TEST_P(WithoutProcTest, UnnamedReplacementIsPublishedOrFailsCleanly) {
  const WithoutProcCase& c = GetParam();
  const fs::path target = temp_ / "decode.bin";
  WriteBytes(target, "old");
  const std::string report = InChild([&]() -> std::string {
    if (!HideProc()) return "skip: cannot make a mount namespace here";
    if (fs::exists("/proc/self/fd")) return "/proc is still there";
    if (!c.descriptorsLinkable && !RefuseLinkingDescriptors()) return "skip: no seccomp filter here";
    std::string text;
    {
      std::error_code ec;
      OutputFile out = OutputFile::CreateReplacing(target.string(), ec);
      text += "create: " + ec.message();
      // Nameless while written: the branch under test, not the named one.
      text += "; named while written: " + std::to_string(TemporaryFilesIn(temp_.path()).size());
      out.Write(Bytes("new"), ec);
      out.Flush(ec);
      text += "; flush: " + ec.message();
      out.Publish(ec);
      text += "; publish: " + ec.message() + (out.Published() ? " (published)" : "");
    }
    text += "; output: " + ReadBytes(target);
    text += "; left: " + std::to_string(TemporaryFilesIn(temp_.path()).size());
    return text;
  });
  if (report.rfind("skip: ", 0) == 0) GTEST_SKIP() << report;
  EXPECT_EQ(report, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WithoutProcTest,
    ::testing::Values(WithoutProcCase{"DescriptorLinked", true,
                                      "create: Success; named while written: 0; flush: Success; "
                                      "publish: Success (published); output: new; left: 0"},
                      WithoutProcCase{"DescriptorLinkRefused", false,
                                      "create: Success; named while written: 0; flush: Success; "
                                      "publish: No such file or directory; output: old; left: 0"}),
    [](const ::testing::TestParamInfo<WithoutProcCase>& info) { return info.param.name; });

// ---- Publishing ----

// Where locks do nothing, another decode may move a running decode's file
// aside and a third take the temporary name: the running decode then neither
// publishes what the name holds now nor removes it; the old output stays.
TEST(NamedTemporaryTest, PublishRefusesANameThatNoLongerHoldsItsFile) {
  namespace temporary_files = decoding::fileio::temporary_files;
  testsupport::TempDir temp;
  const fs::path target = temp / "out.bin";
  WriteBytes(target, "old output");
  decoding::fileio::ForceNamedTemporaryFiles(true);
  {
    std::error_code ec;
    OutputFile out = OutputFile::CreateReplacing(target.string(), ec);
    ASSERT_FALSE(ec) << ec.message();
    out.Write(Bytes("this decode's content"), ec);
    ASSERT_FALSE(ec);
    out.Flush(ec);
    ASSERT_FALSE(ec);
    const fs::path named = temp / temporary_files::TemporaryNameFor("out.bin");
    ASSERT_TRUE(fs::exists(named));
    fs::rename(named, temp / "moved aside");
    WriteBytes(named, "another decode's content");
    out.Publish(ec);
    EXPECT_TRUE(ec);
    EXPECT_FALSE(out.Published());
  }
  decoding::fileio::ForceNamedTemporaryFiles(false);
  EXPECT_EQ(ReadBytes(target), "old output");
  EXPECT_EQ(ReadBytes(temp / temporary_files::TemporaryNameFor("out.bin")), "another decode's content");
}

// The digest a small source is compared by: the same bytes give the same
// value however they arrive in pieces (reads end anywhere); any one byte
// changed, one more or one fewer gives another.
TEST(ContentDigestTest, DependsOnTheBytesAloneNotOnHowTheyArrive) {
  const std::string text = testsupport::RandomBytes(1000, 3);
  const auto bytes = [](const std::string& s) {
    return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  };
  decoding::fileio::detail::ContentDigest whole;
  whole.Add(bytes(text));
  for (const std::size_t piece : {1u, 7u, 31u, 32u, 33u, 64u, 999u}) {
    decoding::fileio::detail::ContentDigest pieces;
    for (std::size_t at = 0; at < text.size(); at += piece) pieces.Add(bytes(text.substr(at, piece)));
    EXPECT_EQ(pieces.Value(), whole.Value()) << "pieces of " << piece;
    EXPECT_EQ(pieces.Length(), text.size());
  }
  std::vector<std::string> others = {text + '\0', text.substr(0, 999), text.substr(0, 992)};
  for (const std::size_t at : {0u, 31u, 32u, 500u, 991u, 992u, 999u}) {
    std::string changed = text;
    changed[at] = static_cast<char>(changed[at] ^ 0x01);
    others.push_back(changed);
  }
  for (std::size_t i = 0; i < others.size(); ++i) {
    decoding::fileio::detail::ContentDigest other;
    other.Add(bytes(others[i]));
    EXPECT_NE(other.Value(), whole.Value()) << "variant " << i;
  }
}

}  // namespace

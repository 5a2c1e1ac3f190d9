// SPDX-License-Identifier: MIT
#include "decoding/decode_file.h"

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/file_io.h"
#include "platform/file_io_test_seams.h"
#include "rules/key_rules.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using decoding::DecodeCallbacks;
using decoding::DecodeFile;
using decoding::DecodeStatus;
using decoding::kDecodeBlockSize;
using decoding::fileio::FileOperation;
using testsupport::ReadBytes;
using testsupport::TemporaryFilesIn;
using testsupport::WriteBytes;
using testsupport::Xored;

// Each test gets a source folder and a separate working folder that is the
// current directory, so "output lands in the current directory" is visible.
class DecodeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(sourceDir());
    fs::create_directory(workDir());
    cwd_.emplace(workDir());
  }
  void TearDown() override {
    decoding::fileio::SetFaultInjector({});
    decoding::fileio::ForceNamedTemporaryFiles(false);
    decoding::fileio::ForceChangeWatch(false);
    held_.Close();
    cwd_.reset();
  }

  fs::path sourceDir() const { return temp_ / "src"; }
  fs::path workDir() const { return temp_ / "work"; }

  DecodeStatus Decode(const fs::path& source, const std::string& key) {
    return DecodeFile(source.string(), key, callbacks());
  }
  DecodeCallbacks callbacks() {
    return {[this](const std::string& message, const std::string& path) {
              messages_.push_back(message);
              paths_.push_back(path);
            },
            progress_};
  }

  // Fails the nth call (1-based) of op with error.
  void FailNth(FileOperation op, int nth, std::errc error) {
    auto calls = std::make_shared<std::map<FileOperation, int>>();
    decoding::fileio::SetFaultInjector([=](FileOperation called) -> std::error_code {
      if (called == op && ++(*calls)[called] == nth) return std::make_error_code(error);
      return {};
    });
  }

  testsupport::TempDir temp_;
  std::optional<testsupport::CurrentDir> cwd_;
  std::vector<std::string> messages_;
  std::vector<std::string> paths_;  // the file each message names
  decoding::ProgressCallback progress_;
  decoding::fileio::InputFile held_;  // a source held as another decode holds it
};

TEST_F(DecodeFileTest, WritesXoredCopyIntoCurrentDirectoryAndDecodingItAgainRestoresTheSource) {
  // Spans several blocks and ends mid-block, to catch boundary slips.
  const std::string original = testsupport::RandomBytes(3 * kDecodeBlockSize + 17);
  WriteBytes(sourceDir() / "data.bin", original);

  std::vector<std::uint64_t> reported;
  std::uint64_t reportedTotal = 0;
  progress_ = [&](std::uint64_t done, std::uint64_t total) {
    reported.push_back(done);
    reportedTotal = total;
    return true;
  };
  ASSERT_EQ(Decode(sourceDir() / "data.bin", "1A5"), DecodeStatus::kDone);  // low byte A5
  EXPECT_EQ(ReadBytes(workDir() / "decode.bin"), Xored(original, 0xA5));
  EXPECT_FALSE(fs::exists(sourceDir() / "decode.bin"));
  ASSERT_FALSE(reported.empty());
  EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
  EXPECT_EQ(reported.back(), original.size());
  EXPECT_EQ(reportedTotal, original.size());

  // The output is itself named decode.bin in the current directory: it is
  // replaced by its own transformed content.
  ASSERT_EQ(Decode("decode.bin", "A5"), DecodeStatus::kDone);
  EXPECT_EQ(ReadBytes(workDir() / "decode.bin"), original);
  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(TemporaryFilesIn(workDir()).empty());
}

TEST_F(DecodeFileTest, RepeatedRunsWithChangingKeysEachUseTheCurrentKey) {
  const std::string original = testsupport::RandomBytes(1000);
  WriteBytes(sourceDir() / "notes.txt", original);
  const std::vector<std::pair<std::string, unsigned char>> keys = {{"00", 0x00}, {"ff", 0xFF}, {"7", 0x07}, {"FFFFFF5A", 0x5A}};
  for (const auto& [key, byte] : keys) {
    ASSERT_EQ(Decode(sourceDir() / "notes.txt", key), DecodeStatus::kDone) << key;
    EXPECT_EQ(ReadBytes(workDir() / "decode.txt"), Xored(original, byte)) << key;
  }
  EXPECT_TRUE(messages_.empty());
}

TEST_F(DecodeFileTest, EmptySourceReplacesAnExistingOutputWithAnEmptyFile) {
  WriteBytes(sourceDir() / "empty.dat", "");
  WriteBytes(workDir() / "decode.dat", "old content");
  ASSERT_EQ(Decode(sourceDir() / "empty.dat", "5A"), DecodeStatus::kDone);
  EXPECT_TRUE(fs::exists(workDir() / "decode.dat"));
  EXPECT_EQ(fs::file_size(workDir() / "decode.dat"), 0u);
}

// Decoding in place, another program changes the name just before the
// decoded content would replace the file read: whatever stands there now
// (or the name's absence) is newer than that content, so the decode fails
// and leaves it as it is. On every platform (Windows under Wine).
struct NameChange {
  std::string name;
  std::function<void(const fs::path& target)> change;
  std::optional<std::string> left;  // what the name holds afterwards; empty: nothing
};
void PrintTo(const NameChange& c, std::ostream* os) { *os << c.name; }

class DecodeFileInPlaceTest : public DecodeFileTest, public ::testing::WithParamInterface<NameChange> {};

TEST_P(DecodeFileInPlaceTest, NameChangedBeforeTheReplacementIsLeftAsItIs) {
  const NameChange& c = GetParam();
  const std::string original = testsupport::RandomBytes(5000);
  WriteBytes(workDir() / "decode.bin", original);
  bool reached = false;
  decoding::fileio::SetFaultInjector([&](FileOperation op) -> std::error_code {
    if (op == FileOperation::kPublish) {
      c.change(workDir() / "decode.bin");
      reached = true;
    }
    return {};
  });
  EXPECT_EQ(Decode("decode.bin", "5A"), DecodeStatus::kFailed);
  ASSERT_TRUE(reached) << "the decode never came to replace the file";
  EXPECT_EQ(messages_, std::vector<std::string>{"ReadFile error: The file changed while it was read"});
  if (c.left) {
    EXPECT_TRUE(ReadBytes(workDir() / "decode.bin") == *c.left) << "the decoded content replaced it";
  } else {
    EXPECT_FALSE(fs::exists(workDir() / "decode.bin"));
  }
  EXPECT_TRUE(TemporaryFilesIn(workDir()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, DecodeFileInPlaceTest,
    ::testing::Values(NameChange{"NewerVersionSavedByRename",
                                 [](const fs::path& target) {
                                   WriteBytes(target.parent_path() / "newer.tmp", "the newer version");
                                   fs::rename(target.parent_path() / "newer.tmp", target);
                                 },
                                 "the newer version"},
                      NameChange{"NameRemoved", [](const fs::path& target) { fs::remove(target); }, std::nullopt}),
    [](const ::testing::TestParamInfo<NameChange>& info) { return info.param.name; });

#if !defined(_WIN32)
// Modes and the process's open files: POSIX only.
TEST_F(DecodeFileTest, NewOutputGetsTheUsualPermissionsOfANewFile) {
  WriteBytes(sourceDir() / "a.bin", "abc");
  const mode_t saved = ::umask(022);
  const DecodeStatus status = Decode(sourceDir() / "a.bin", "01");
  ::umask(saved);
  ASSERT_EQ(status, DecodeStatus::kDone);
  EXPECT_EQ(fs::status(workDir() / "decode.bin").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

// The replacement is private from the start: when the first byte is
// written, the open replacement file allows no more than the file it
// replaces, whatever the umask.
TEST_F(DecodeFileTest, ReplacementIsNeverWiderThanTheReplacedFileWhileWritten) {
  WriteBytes(sourceDir() / "a.bin", testsupport::RandomBytes(1000));
  WriteBytes(workDir() / "decode.bin", "secret");
  ASSERT_EQ(::chmod((workDir() / "decode.bin").c_str(), 0600), 0);
  std::vector<unsigned> modesSeen;
  decoding::fileio::SetFaultInjector([&](FileOperation op) -> std::error_code {
    if (op != FileOperation::kWrite) return {};
    // Every file this process holds open for writing in the output folder.
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      const fs::path target = fs::read_symlink(entry.path(), ec);
      struct stat st {};
      if (ec || target.parent_path() != fs::canonical(workDir()) || ::stat(entry.path().c_str(), &st) != 0) continue;
      if (target.filename() != "decode.bin") modesSeen.push_back(st.st_mode & 07777);
    }
    return {};
  });
  const mode_t saved = ::umask(022);
  const DecodeStatus status = Decode(sourceDir() / "a.bin", "01");
  ::umask(saved);
  ASSERT_EQ(status, DecodeStatus::kDone);
  ASSERT_FALSE(modesSeen.empty()) << "no replacement file was open while writing";
  for (unsigned mode : modesSeen) EXPECT_EQ(mode & ~0600u, 0u) << std::oct << mode;
  EXPECT_EQ(fs::status(workDir() / "decode.bin").permissions(), fs::perms::owner_read | fs::perms::owner_write);
}
#endif

TEST_F(DecodeFileTest, InvalidKeyIsRaisedBeforeTheSourceIsReadAndLeavesTheOutputAlone) {
  WriteBytes(sourceDir() / "a.bin", "abc");
  WriteBytes(workDir() / "decode.bin", "keep me");
  // A read would fail, so reaching the read would show up as a message.
  FailNth(FileOperation::kRead, 1, std::errc::io_error);
  EXPECT_THROW(Decode(sourceDir() / "a.bin", "zz"), decoding::ConversionError);
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(ReadBytes(workDir() / "decode.bin"), "keep me");
  EXPECT_TRUE(TemporaryFilesIn(workDir()).empty());
}

TEST_F(DecodeFileTest, CancelLeavesTheOldOutputAndNoTemporaryFile) {
  WriteBytes(sourceDir() / "big.bin", testsupport::RandomBytes(3 * kDecodeBlockSize));
  WriteBytes(workDir() / "decode.bin", "previous");
  progress_ = [](std::uint64_t, std::uint64_t) { return false; };
  for (const bool named : {false, true}) {
    decoding::fileio::ForceNamedTemporaryFiles(named);
    EXPECT_EQ(Decode(sourceDir() / "big.bin", "5A"), DecodeStatus::kCancelled) << named;
    EXPECT_EQ(ReadBytes(workDir() / "decode.bin"), "previous") << named;
    EXPECT_TRUE(TemporaryFilesIn(workDir()).empty()) << named;
  }
  EXPECT_TRUE(messages_.empty());
}

// The two ways a replacement starts: an unnamed file, which no failure can
// leave behind, and the named file of a file system without unnamed ones,
// which only the cleanup removes.
enum class Replacement { kUnnamed, kNamed };
void PrintTo(Replacement r, std::ostream* os) { *os << (r == Replacement::kNamed ? "named" : "unnamed"); }

// Every way the operation can fail: the message names the failing step, the
// earlier output survives byte for byte (or, where the row put something else
// at its name, that stays), and no temporary file is left, by either branch
// (on Windows, whose replacements always have a name, both are the same). The
// portable rows run on every platform (Windows under Wine), the others where
// POSIX lets another program change an open source or put a FIFO at a name.
class DecodeFileFailureTest;
enum class FailingFile { kSource, kOutput };
struct FailureCase {
  std::string name;
  std::function<void(DecodeFileFailureTest&, const fs::path& source)> arrange;
  std::string expectedMessage;
  FailingFile named;  // the file whose full path the message must give
  fs::file_type atOutputName = fs::file_type::regular;  // regular: the old output, as it was
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class DecodeFileFailureTest : public DecodeFileTest,
                              public ::testing::WithParamInterface<std::tuple<FailureCase, Replacement>> {
 public:
  void Fail(FileOperation op, int nth, std::errc error) { FailNth(op, nth, error); }
  fs::path work() const { return workDir(); }
  // Runs change (another program's doing) just before the second read.
  void OnSecondRead(std::function<void()> change) {
    auto reads = std::make_shared<int>(0);
    decoding::fileio::SetFaultInjector([=](FileOperation op) -> std::error_code {
      if (op == FileOperation::kRead && ++*reads == 2) change();
      return {};
    });
  }
  // Holds the source the way a second decode of the same file does.
  void HoldLikeAnotherDecode(const fs::path& source) {
    std::error_code ec;
    held_ = decoding::fileio::InputFile::OpenExclusive(source.string(), ec);
    ASSERT_FALSE(ec) << ec.message();
  }
};

// An error the system reports, as POSIX (errno) and Windows (its error code) number it.
struct SystemError {
  int posix;
  unsigned long windows;
};
constexpr SystemError kNotFound{ENOENT, 2};          // ERROR_FILE_NOT_FOUND
constexpr SystemError kAccessDenied{EACCES, 5};      // ERROR_ACCESS_DENIED
constexpr SystemError kFolderAsAFile{EISDIR, 336};   // ERROR_DIRECTORY_NOT_SUPPORTED

// The message for step failing with error, worded as this system words it.
std::string SystemFailure(const std::string& step, SystemError error) {
#if defined(_WIN32)
  const std::error_code ec(static_cast<int>(error.windows), std::system_category());
#else
  const std::error_code ec(error.posix, std::system_category());
#endif
  return step + ": " + decoding::fileio::SystemErrorText(ec);
}

// A folder where a file is meant, as the source or at the output's name, is
// said to be one in words, on every system (Wine has no text of its own for
// the Windows code), and an unknown code is never said as nothing.
TEST(SystemErrorTextTest, AFolderIsSaidToBeOneAndNoCodeIsSaidAsNothing) {
  const std::string message = SystemFailure("CreateFile error", kFolderAsAFile);
  EXPECT_NE(message.find("directory"), std::string::npos) << message;
  EXPECT_FALSE(decoding::fileio::SystemErrorText(std::error_code(0x3FFFFFF, std::system_category())).empty());
}

TEST_P(DecodeFileFailureTest, ReportsTheFailureAndKeepsTheOldOutput) {
  const auto& [c, replacement] = GetParam();
  decoding::fileio::ForceNamedTemporaryFiles(replacement == Replacement::kNamed);
  const fs::path source = sourceDir() / "input.bin";
  WriteBytes(source, testsupport::RandomBytes(2 * kDecodeBlockSize + 100));
  WriteBytes(workDir() / "decode.bin", "the previous output");
  c.arrange(*this, source);

  EXPECT_EQ(Decode(source, "5A"), DecodeStatus::kFailed);
  EXPECT_EQ(messages_, std::vector<std::string>{c.expectedMessage});
  const fs::path named =
      c.named == FailingFile::kSource ? fs::canonical(sourceDir()) / "input.bin" : fs::canonical(workDir()) / "decode.bin";
  EXPECT_EQ(paths_, std::vector<std::string>{named.string()});
  EXPECT_EQ(fs::symlink_status(workDir() / "decode.bin").type(), c.atOutputName) << "what stands at decode.bin";
  if (c.atOutputName == fs::file_type::regular) {
    EXPECT_EQ(ReadBytes(workDir() / "decode.bin"), "the previous output");
  }
  EXPECT_TRUE(TemporaryFilesIn(workDir()).empty());
}

std::string RowName(const ::testing::TestParamInfo<std::tuple<FailureCase, Replacement>>& info) {
  return std::get<0>(info.param).name + (std::get<1>(info.param) == Replacement::kNamed ? "_Named" : "_Unnamed");
}

INSTANTIATE_TEST_SUITE_P(
    Portable, DecodeFileFailureTest,
    ::testing::Combine(::testing::Values(
        FailureCase{"MissingSource", [](auto&, const fs::path& s) { fs::remove(s); },
                    SystemFailure("CreateFile error", kNotFound), FailingFile::kSource},
        FailureCase{"FolderAsSource",
                    [](auto&, const fs::path& s) {
                      fs::remove(s);
                      fs::create_directory(s);
                    },
                    SystemFailure("CreateFile error", kFolderAsAFile), FailingFile::kSource},
        FailureCase{"SourceHeldByAnotherDecode",
                    [](DecodeFileFailureTest& t, const fs::path& s) { t.HoldLikeAnotherDecode(s); },
                    "CreateFile error: Another program is decoding this file", FailingFile::kSource},
        FailureCase{"ReadOnlyOutput",
                    [](DecodeFileFailureTest& t, const fs::path&) {
                      fs::permissions(t.work() / "decode.bin",
                                      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                                      fs::perm_options::remove);
                    },
                    SystemFailure("CreateFile error", kAccessDenied), FailingFile::kOutput},
        FailureCase{"OutputNameIsAFolder",
                    [](DecodeFileFailureTest& t, const fs::path&) {
                      fs::remove(t.work() / "decode.bin");
                      fs::create_directory(t.work() / "decode.bin");
                    },
                    SystemFailure("CreateFile error", kFolderAsAFile), FailingFile::kOutput, fs::file_type::directory},
        FailureCase{"OutputCannotBeCreated",
                    [](DecodeFileFailureTest& t, const fs::path&) {
                      t.Fail(FileOperation::kCreateOutput, 1, std::errc::read_only_file_system);
                    },
                    "CreateFile error: Read-only file system", FailingFile::kOutput},
        FailureCase{"SecondReadFails",
                    [](DecodeFileFailureTest& t, const fs::path&) { t.Fail(FileOperation::kRead, 2, std::errc::io_error); },
                    "ReadFile error: Input/output error", FailingFile::kSource},
        FailureCase{"SecondWriteFails",
                    [](DecodeFileFailureTest& t, const fs::path&) {
                      t.Fail(FileOperation::kWrite, 2, std::errc::no_space_on_device);
                    },
                    "WriteFile error: No space left on device", FailingFile::kOutput},
        FailureCase{"FlushFails",
                    [](DecodeFileFailureTest& t, const fs::path&) { t.Fail(FileOperation::kFlush, 1, std::errc::io_error); },
                    "WriteFile error: Input/output error", FailingFile::kOutput},
        FailureCase{"ReplacingTheOutputFails",
                    [](DecodeFileFailureTest& t, const fs::path&) {
                      t.Fail(FileOperation::kPublish, 1, std::errc::permission_denied);
                    },
                    "CreateFile error: Permission denied", FailingFile::kOutput}),
                       ::testing::Values(Replacement::kUnnamed, Replacement::kNamed)),
    RowName);

#if !defined(_WIN32)
INSTANTIATE_TEST_SUITE_P(
    Posix, DecodeFileFailureTest,
    ::testing::Combine(::testing::Values(
        FailureCase{"FifoAsSource",
                    [](auto&, const fs::path& s) {
                      fs::remove(s);
                      ASSERT_EQ(::mkfifo(s.c_str(), 0644), 0);
                    },
                    "CreateFile error: Not a regular file", FailingFile::kSource},
        FailureCase{"FifoAtTheDefaultOutputName",
                    [](DecodeFileFailureTest& t, const fs::path&) {
                      fs::remove(t.work() / "decode.bin");
                      ASSERT_EQ(::mkfifo((t.work() / "decode.bin").c_str(), 0644), 0);
                    },
                    "CreateFile error: Not a regular file", FailingFile::kOutput, fs::file_type::fifo},
        // Real changes by another program, made between the first and the
        // second read: truncated, grown, rewritten in place at the same size.
        // (A Windows decode opens its source without sharing: nobody can.)
        FailureCase{"SourceTruncatedWhileRead",
                    [](DecodeFileFailureTest& t, const fs::path& s) {
                      t.OnSecondRead([s] { fs::resize_file(s, 1000); });
                    },
                    "ReadFile error: The file changed while it was read", FailingFile::kSource},
        FailureCase{"SourceGrownWhileRead",
                    [](DecodeFileFailureTest& t, const fs::path& s) {
                      t.OnSecondRead([s] { fs::resize_file(s, fs::file_size(s) + 1); });
                    },
                    "ReadFile error: The file changed while it was read", FailingFile::kSource},
        FailureCase{"SourceRewrittenWhileRead",
                    [](DecodeFileFailureTest& t, const fs::path& s) {
                      t.OnSecondRead([s] {
                        int fd = ::open(s.c_str(), O_WRONLY);
                        ASSERT_EQ(::pwrite(fd, "x", 1, 0), 1);
                        const timespec later[2] = {{0, UTIME_OMIT}, {std::time(nullptr) + 10, 0}};
                        ::futimens(fd, later);  // a clock too coarse must not hide the change
                        ::close(fd);
                      });
                    },
                    "ReadFile error: The file changed while it was read", FailingFile::kSource},
        // Within one tick of a coarse clock: size and time stay the same.
        FailureCase{"SourceRewrittenWithItsTimeKept",
                    [](DecodeFileFailureTest& t, const fs::path& s) {
                      t.OnSecondRead([s] {
                        struct stat before {};
                        ASSERT_EQ(::stat(s.c_str(), &before), 0);
                        int fd = ::open(s.c_str(), O_WRONLY);
                        ASSERT_EQ(::pwrite(fd, "x", 1, 0), 1);
                        const timespec same[2] = {before.st_atim, before.st_mtim};
                        ASSERT_EQ(::futimens(fd, same), 0);
                        ::close(fd);
                      });
                    },
                    "ReadFile error: The file changed while it was read", FailingFile::kSource}),
                       ::testing::Values(Replacement::kUnnamed, Replacement::kNamed)),
    RowName);

// What another program does to the source between the first and the second
// read, under each way a decode checks its source: the bytes compared (a
// source up to kContentCheckLimit) or a watch for writes (a larger one). A
// change of the bytes fails the decode with the old output kept; a change of
// the metadata alone, or of a name that is not the output's, does not.
enum class ChangeCheck { kBytesCompared, kWatched };
struct SourceEvent {
  std::string name;
  std::function<void(const fs::path& source, const std::string& original)> event;
  bool changesBytes;
  bool watchTakesItForAWrite = false;  // a write the bytes comparison shows to be none
};
void PrintTo(const SourceEvent& e, std::ostream* os) { *os << e.name; }
void PrintTo(ChangeCheck c, std::ostream* os) { *os << (c == ChangeCheck::kWatched ? "watched" : "bytes compared"); }

class DecodeFileSourceEventTest : public DecodeFileTest,
                                  public ::testing::WithParamInterface<std::tuple<SourceEvent, ChangeCheck>> {};

// Opens source for writing, runs write on its descriptor, closes it.
void WithWritable(const fs::path& source, const std::function<void(int fd)>& write) {
  const int fd = ::open(source.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  write(fd);
  ::close(fd);
}

TEST_P(DecodeFileSourceEventTest, OnlyAChangeOfTheBytesFailsTheDecode) {
  const auto& [e, check] = GetParam();
  decoding::fileio::ForceChangeWatch(check == ChangeCheck::kWatched);
  const fs::path source = sourceDir() / "input.bin";
  const std::string original = testsupport::RandomBytes(2 * kDecodeBlockSize + 100);
  WriteBytes(source, original);
  WriteBytes(workDir() / "decode.bin", "the previous output");
  auto reads = std::make_shared<int>(0);
  decoding::fileio::SetFaultInjector([&, reads](FileOperation op) -> std::error_code {
    if (op == FileOperation::kRead && ++*reads == 2) e.event(source, original);
    return {};
  });

  const DecodeStatus status = Decode(source, "5A");
  ASSERT_GE(*reads, 2) << "the event did not happen while the source was read";
  if (e.changesBytes || (check == ChangeCheck::kWatched && e.watchTakesItForAWrite)) {
    EXPECT_EQ(status, DecodeStatus::kFailed);
    EXPECT_EQ(messages_, std::vector<std::string>{"ReadFile error: The file changed while it was read"});
    EXPECT_EQ(ReadBytes(workDir() / "decode.bin"), "the previous output");
  } else {
    EXPECT_EQ(status, DecodeStatus::kDone);
    EXPECT_TRUE(messages_.empty()) << messages_.front();
    EXPECT_EQ(ReadBytes(workDir() / "decode.bin"), Xored(original, 0x5A));
  }
  EXPECT_TRUE(TemporaryFilesIn(workDir()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Events, DecodeFileSourceEventTest,
    ::testing::Combine(
        ::testing::Values(
            // The metadata alone.
            SourceEvent{"ModeSetToTheSameMode",
                        [](const fs::path& s, const std::string&) {
                          struct stat st {};
                          ASSERT_EQ(::stat(s.c_str(), &st), 0);
                          ASSERT_EQ(::chmod(s.c_str(), st.st_mode & 07777), 0);
                        },
                        false},
            SourceEvent{"NewHardLink",  // cp -al, rsnapshot
                        [](const fs::path& s, const std::string&) {
                          ASSERT_EQ(::link(s.c_str(), (s.string() + ".snapshot").c_str()), 0);
                        },
                        false},
            SourceEvent{"ExtendedAttributeSet",
                        [](const fs::path& s, const std::string&) {
                          ASSERT_EQ(::setxattr(s.c_str(), "user.x", "1", 1, 0), 0) << std::strerror(errno);
                        },
                        false},
            SourceEvent{"TimesSetToNow",  // touch
                        [](const fs::path& s, const std::string&) {
                          ASSERT_EQ(::utimensat(AT_FDCWD, s.c_str(), nullptr, 0), 0);
                        },
                        false},
            SourceEvent{"SpaceAllocatedWithTheSizeKept",  // fallocate -n
                        [](const fs::path& s, const std::string& original) {
                          WithWritable(s, [&](int fd) {
                            ASSERT_EQ(::fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(original.size()), 1 << 20), 0);
                          });
                        },
                        false, true},
            SourceEvent{"RenamedElsewhere",
                        [](const fs::path& s, const std::string&) { fs::rename(s, s.string() + ".moved"); },
                        false},
            SourceEvent{"NameRemoved",
                        [](const fs::path& s, const std::string&) { fs::remove(s); },
                        false},
            // The bytes: the part already read rewritten with the time kept
            // (within one tick of a coarse clock), truncated, grown.
            SourceEvent{"ReadPartRewrittenWithItsTimeKept",
                        [](const fs::path& s, const std::string& original) {
                          struct stat before {};
                          ASSERT_EQ(::stat(s.c_str(), &before), 0);
                          WithWritable(s, [&](int fd) {
                            const char other = static_cast<char>(original[10] ^ 0xFF);
                            ASSERT_EQ(::pwrite(fd, &other, 1, 10), 1);
                            const timespec same[2] = {before.st_atim, before.st_mtim};
                            ASSERT_EQ(::futimens(fd, same), 0);
                          });
                        },
                        true},
            SourceEvent{"TruncatedToItsSizeAfterAWrite",
                        [](const fs::path& s, const std::string& original) {
                          // Written past the end and cut back: the size and
                          // the bytes are as before.
                          WithWritable(s, [&](int fd) {
                            ASSERT_EQ(::pwrite(fd, "tail", 4, static_cast<off_t>(original.size())), 4);
                            ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(original.size())), 0);
                          });
                        },
                        false, true},
            SourceEvent{"Truncated", [](const fs::path& s, const std::string&) { fs::resize_file(s, 1000); }, true},
            SourceEvent{"Grown",
                        [](const fs::path& s, const std::string& original) { fs::resize_file(s, original.size() + 1); },
                        true}),
        ::testing::Values(ChangeCheck::kBytesCompared, ChangeCheck::kWatched)),
    [](const ::testing::TestParamInfo<std::tuple<SourceEvent, ChangeCheck>>& info) {
      return std::get<0>(info.param).name +
             (std::get<1>(info.param) == ChangeCheck::kWatched ? "_Watched" : "_BytesCompared");
    });

// The switch really changes the branch: while the bytes are written, the
// replacement has a name in the folder only when the named branch is forced.
class DecodeFileReplacementTest : public DecodeFileTest, public ::testing::WithParamInterface<Replacement> {};

TEST_P(DecodeFileReplacementTest, TemporaryFileHasANameWhileWrittenOnlyInTheNamedBranch) {
  decoding::fileio::ForceNamedTemporaryFiles(GetParam() == Replacement::kNamed);
  const std::string original = testsupport::RandomBytes(1000);
  WriteBytes(sourceDir() / "a.bin", original);
  std::vector<std::size_t> namedWhileWritten;
  decoding::fileio::SetFaultInjector([&](FileOperation op) -> std::error_code {
    if (op == FileOperation::kWrite) namedWhileWritten.push_back(TemporaryFilesIn(workDir()).size());
    return {};
  });
  ASSERT_EQ(Decode(sourceDir() / "a.bin", "5A"), DecodeStatus::kDone);
  EXPECT_EQ(namedWhileWritten, std::vector<std::size_t>{GetParam() == Replacement::kNamed ? 1u : 0u});
  EXPECT_EQ(ReadBytes(workDir() / "decode.bin"), Xored(original, 0x5A));
  EXPECT_TRUE(TemporaryFilesIn(workDir()).empty());
}

INSTANTIATE_TEST_SUITE_P(Branches, DecodeFileReplacementTest, ::testing::Values(Replacement::kUnnamed, Replacement::kNamed),
                         [](const ::testing::TestParamInfo<Replacement>& info) {
                           return info.param == Replacement::kNamed ? "Named" : "Unnamed";
                         });
#endif

#if !defined(_WIN32)
// Mount namespaces and sparse files in /dev/shm: POSIX only.

// A real full disk: the working folder is a tiny tmpfs in a private mount
// namespace, too small for the old output and the new one together.
TEST_F(DecodeFileTest, FullDiskIsReportedAndTheOldOutputSurvives) {
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    GTEST_SKIP() << "cannot create a mount namespace here";
  const fs::path small = temp_ / "small";
  fs::create_directory(small);
  ASSERT_EQ(::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=512k"), 0);
  {
    testsupport::CurrentDir inSmall(small);
    const std::string previous = testsupport::RandomBytes(300 * 1024, 7);
    WriteBytes(small / "decode.bin", previous);
    WriteBytes(sourceDir() / "input.bin", testsupport::RandomBytes(400 * 1024));

    for (const bool named : {false, true}) {
      messages_.clear();
      decoding::fileio::ForceNamedTemporaryFiles(named);
      EXPECT_EQ(Decode(sourceDir() / "input.bin", "5A"), DecodeStatus::kFailed) << named;
      EXPECT_EQ(messages_, std::vector<std::string>{"WriteFile error: No space left on device"}) << named;
      EXPECT_EQ(ReadBytes(small / "decode.bin"), previous) << named;
      EXPECT_TRUE(TemporaryFilesIn(small).empty()) << named;
    }
  }
  ::umount2(small.c_str(), MNT_DETACH);
}

// Sizes are 64-bit: a source past 4 GiB is decoded whole, not modulo 2^32.
// The source is sparse and both files live in RAM, so this stays quick.
TEST_F(DecodeFileTest, SourceLargerThanFourGibibytesIsDecodedWhole) {
  const fs::path shm = "/dev/shm";
  if (!fs::is_directory(shm)) GTEST_SKIP() << "no /dev/shm";
  testsupport::TempDir ram(shm);
  constexpr std::uint64_t kSize = (std::uint64_t{4} << 30) + 5;
  const fs::path source = ram / "huge.img";
  {
    int fd = ::open(source.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "\x01\x02", 2, std::uint64_t{1} << 31), 2);  // straddles 2 GiB
    ASSERT_EQ(::pwrite(fd, "tail!", 5, kSize - 5), 5);
    ::close(fd);
  }
  testsupport::CurrentDir inRam(ram.path());
  ASSERT_EQ(Decode(source, "20"), DecodeStatus::kDone);

  const fs::path output = ram / "decode.img";
  ASSERT_EQ(fs::file_size(output), kSize);
  int fd = ::open(output.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  char head[1], middle[2], tail[5];
  EXPECT_EQ(::pread(fd, head, 1, 0), 1);
  EXPECT_EQ(::pread(fd, middle, 2, std::uint64_t{1} << 31), 2);
  EXPECT_EQ(::pread(fd, tail, 5, kSize - 5), 5);
  ::close(fd);
  EXPECT_EQ(std::string(head, 1), " ");
  EXPECT_EQ(std::string(middle, 2), "\x21\x22");
  EXPECT_EQ(std::string(tail, 5), "TAIL\x01");
}
#endif

}  // namespace

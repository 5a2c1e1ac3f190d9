// SPDX-License-Identifier: MIT
// The temporary files of a replacement on Linux, from creation to
// publication: their names; the rules a leftover is judged by, by table from
// stat values and marks alone; creation, naming and marks on real files; and
// which file under an output's temporary name is removed as a leftover.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/file_io_detail.h"
#include "platform/file_io_test_seams.h"
#include "platform/temporary_file_linux.h"
#include "support/in_child.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace temporary_files = decoding::fileio::temporary_files;
using decoding::fileio::FileErrc;
using testsupport::InChild;
using testsupport::ReadBytes;
using testsupport::TemporaryFilesIn;
using testsupport::WriteBytes;

constexpr const char* kMarkAttribute = "user.xordecode.temporary";

// ---- Names ----

// Every output has kTemporarySlots names of its own and one aside name for
// each, all of the form the program refuses as an output name, the same
// every time they are asked for.
TEST(TemporaryNameTest, EachOutputAndSlotHasANameOfItsOwnOfTheTemporaryForm) {
  std::set<std::string> seen;
  const std::vector<std::string> targets = {"out.bin", "out.bin2", "Out.bin", "", "a b", "\xc3\xbc.txt", std::string(255, 'x')};
  for (const std::string& target : targets) {
    for (int slot = 0; slot < temporary_files::kTemporarySlots; ++slot) {
      const std::string name = temporary_files::TemporaryNameFor(target, slot);
      EXPECT_TRUE(decoding::fileio::detail::IsTemporaryFileName(name)) << name;
      EXPECT_EQ(name.size(), std::strlen(".xordecode-") + 16 + std::strlen(".tmp")) << name;
      EXPECT_EQ(temporary_files::TemporaryNameFor(target, slot), name) << "not stable: " << target << " " << slot;
      EXPECT_TRUE(seen.insert(name).second) << "shared: " << target << " " << slot;
      const std::string aside = temporary_files::AsideNameFor(name);
      EXPECT_TRUE(decoding::fileio::detail::IsTemporaryFileName(aside)) << aside;
      EXPECT_TRUE(seen.insert(aside).second) << "aside name shared: " << target << " " << slot;
    }
    EXPECT_EQ(temporary_files::TemporaryNameFor(target), temporary_files::TemporaryNameFor(target, 0));
  }
}

// The random names of the Windows build are of the form too, and fresh.
TEST(TemporaryNameTest, RandomNamesAreOfTheTemporaryFormAndFresh) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string name = decoding::fileio::detail::TemporaryFileName();
    EXPECT_TRUE(decoding::fileio::detail::IsTemporaryFileName(name)) << name;
    EXPECT_TRUE(seen.insert(name).second) << "repeated: " << name;
  }
}

struct NameFormCase {
  std::string name;
  std::string text;
  bool temporary;
};

void PrintTo(const NameFormCase& c, std::ostream* os) { *os << c.name; }

class TemporaryNameFormTest : public ::testing::TestWithParam<NameFormCase> {};

TEST_P(TemporaryNameFormTest, OnlyThePrefix8Or16LowercaseHexDigitsAndSuffixAreTemporary) {
  const NameFormCase& c = GetParam();
  EXPECT_EQ(decoding::fileio::detail::IsTemporaryFileName(c.text), c.temporary) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, TemporaryNameFormTest,
    ::testing::Values(NameFormCase{"EightDigits", ".xordecode-0123abcd.tmp", true},
                      NameFormCase{"SixteenDigits", ".xordecode-0123456789abcdef.tmp", true},
                      NameFormCase{"UppercaseDigits", ".xordecode-0123ABCD.tmp", false},
                      NameFormCase{"NotHexDigits", ".xordecode-0123abcg.tmp", false},
                      NameFormCase{"SevenDigits", ".xordecode-0123abc.tmp", false},
                      NameFormCase{"NineDigits", ".xordecode-0123abcde.tmp", false},
                      NameFormCase{"TwelveDigits", ".xordecode-0123456789ab.tmp", false},
                      NameFormCase{"SeventeenDigits", ".xordecode-0123456789abcdef0.tmp", false},
                      NameFormCase{"NoDigits", ".xordecode-.tmp", false},
                      NameFormCase{"NotHidden", "xordecode-0123abcd.tmp", false},
                      NameFormCase{"AnotherPrefix", ".xordecoder-0123abcd.tmp", false},
                      NameFormCase{"AnotherSuffix", ".xordecode-0123abcd.tmp~", false},
                      NameFormCase{"InAFolder", "folder/.xordecode-0123abcd.tmp", false},
                      NameFormCase{"PrefixAndSuffixAlone", ".xordecode.tmp", false},
                      NameFormCase{"Empty", "", false}),
    [](const ::testing::TestParamInfo<NameFormCase>& info) { return info.param.name; });

// ---- Leftovers: the rules ----

struct stat StatOf(mode_t mode, uid_t uid = 0, nlink_t links = 1, off_t size = 0, std::time_t modified = 0) {
  struct stat st {};
  st.st_mode = mode;
  st.st_uid = uid;
  st.st_nlink = links;
  st.st_size = size;
  st.st_mtim.tv_sec = modified;
  return st;
}

constexpr uid_t kCaller = 1000, kOutputOwner = 2001, kSomeoneElse = 65534;

struct JudgedCase {
  std::string name;
  struct stat st;
  uid_t caller;
  bool judged;
};

void PrintTo(const JudgedCase& c, std::ostream* os) { *os << c.name; }

class MayBeJudgedTest : public ::testing::TestWithParam<JudgedCase> {};

TEST_P(MayBeJudgedTest, OnlyARegularFileWithOneNameOfTheCallerOrTheOutputsOwnerIsJudged) {
  const JudgedCase& c = GetParam();
  EXPECT_EQ(temporary_files::MayBeJudged(c.st, c.caller, kOutputOwner), c.judged);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MayBeJudgedTest,
    ::testing::Values(JudgedCase{"CallersFile", StatOf(S_IFREG | 0600, kCaller), kCaller, true},
                      JudgedCase{"OutputOwnersFile", StatOf(S_IFREG | 0600, kOutputOwner), kCaller, true},
                      JudgedCase{"SomeoneElsesFile", StatOf(S_IFREG | 0600, kSomeoneElse), kCaller, false},
                      // Root is no exception: it could remove anyone's file.
                      JudgedCase{"SomeoneElsesFileForRoot", StatOf(S_IFREG | 0600, kSomeoneElse), 0, false},
                      JudgedCase{"RootsFileForRoot", StatOf(S_IFREG | 0600, 0), 0, true},
                      JudgedCase{"CallersFileWithASecondName", StatOf(S_IFREG | 0600, kCaller, 2), kCaller, false},
                      JudgedCase{"CallersFileWithNoName", StatOf(S_IFREG | 0600, kCaller, 0), kCaller, false},
                      JudgedCase{"CallersFolder", StatOf(S_IFDIR | 0700, kCaller), kCaller, false},
                      JudgedCase{"CallersFifo", StatOf(S_IFIFO | 0600, kCaller), kCaller, false},
                      JudgedCase{"CallersSymbolicLink", StatOf(S_IFLNK | 0777, kCaller), kCaller, false}),
    [](const ::testing::TestParamInfo<JudgedCase>& info) { return info.param.name; });

struct CutShortCase {
  std::string name;
  mode_t mode;
  off_t size;
  std::time_t age;  // seconds since it was last written
  bool cutShort;
};

void PrintTo(const CutShortCase& c, std::ostream* os) { *os << c.name; }

class CutShortTest : public ::testing::TestWithParam<CutShortCase> {};

TEST_P(CutShortTest, OnlyAStickyEmptyFileLongUnwrittenIsACreationCutShort) {
  const CutShortCase& c = GetParam();
  constexpr std::time_t kNow = 1700000000;
  EXPECT_EQ(temporary_files::CutShortBeforeItsMark(StatOf(S_IFREG | c.mode, kCaller, 1, c.size, kNow - c.age), kNow),
            c.cutShort);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CutShortTest,
    ::testing::Values(
        CutShortCase{"StickyEmptyAndOld", 01600, 0, 60, true},
        CutShortCase{"StickyEmptyAtTheEndOfTheGrace", 01600, 0, temporary_files::kUnmarkedGraceSeconds, true},
        CutShortCase{"StickyEmptyWithinTheGrace", 01600, 0, temporary_files::kUnmarkedGraceSeconds - 1, false},
        CutShortCase{"StickyEmptyJustMade", 01600, 0, 0, false},
        CutShortCase{"StickyEmptyWrittenInTheFuture", 01600, 0, -3600, false},
        CutShortCase{"NotSticky", 0600, 0, 60, false},
        CutShortCase{"StickyWithContent", 01600, 1, 60, false},
        CutShortCase{"OnlySetIdBits", 06600, 0, 60, false}),
    [](const ::testing::TestParamInfo<CutShortCase>& info) { return info.param.name; });

// This process as a mark would name it, in a test's own terms.
temporary_files::Maker Self() {
  return {"machine-1", "boot-1", "pid:[4026531836]", "4242", 123456, ".xordecode-0123456789abcdef.tmp"};
}

struct MarkCase {
  std::string name;
  std::function<void(temporary_files::Maker&)> edit;  // of the mark, made as Self
  bool markMissing;  // the mark could not be read as one
  bool selfMissing;  // this process cannot name itself
  temporary_files::MarkSays says;
};

void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

class JudgeMarkTest : public ::testing::TestWithParam<MarkCase> {};

TEST_P(JudgeMarkTest, AMarkSaysLeftoverOnlyOfAnEarlierBootOrAProcessOfThisOne) {
  const MarkCase& c = GetParam();
  temporary_files::Maker maker = Self();
  if (c.edit) c.edit(maker);
  const std::optional<temporary_files::Maker> mark = c.markMissing ? std::nullopt : std::optional(maker);
  const std::optional<temporary_files::Maker> self = c.selfMissing ? std::nullopt : std::optional(Self());
  EXPECT_EQ(temporary_files::JudgeMark(mark, Self().name, self), c.says);
}

using enum temporary_files::MarkSays;

INSTANTIATE_TEST_SUITE_P(
    Table, JudgeMarkTest,
    ::testing::Values(
        MarkCase{"ThisBootsProcess", {}, false, false, kAskWhetherItRuns},
        MarkCase{"AnotherProcessOfThisBoot", [](auto& m) { m.pid = "1"; m.start = 7; }, false, false,
                 kAskWhetherItRuns},
        MarkCase{"AnEarlierBoot", [](auto& m) { m.boot = "boot-0"; }, false, false, kLeftover},
        MarkCase{"AnEarlierBootInAnotherPidNamespace", [](auto& m) { m.boot = "boot-0"; m.pidNamespace = "pid:[1]"; },
                 false, false, kLeftover},
        MarkCase{"AnotherPidNamespace", [](auto& m) { m.pidNamespace = "pid:[1]"; }, false, false, kNotALeftover},
        MarkCase{"AnotherMachine", [](auto& m) { m.machine = "machine-2"; }, false, false, kNotALeftover},
        MarkCase{"AnotherMachinesEarlierBoot", [](auto& m) { m.machine = "machine-2"; m.boot = "boot-0"; }, false,
                 false, kNotALeftover},
        // Moved here from another name: not what was judged under this one.
        MarkCase{"AnotherName", [](auto& m) { m.name = ".xordecode-fedcba9876543210.tmp"; }, false, false,
                 kNotALeftover},
        MarkCase{"AnotherNameOfAnEarlierBoot", [](auto& m) { m.name = ".xordecode-0.tmp"; m.boot = "boot-0"; }, false,
                 false, kNotALeftover},
        MarkCase{"PidZero", [](auto& m) { m.pid = "0"; }, false, false, kNotALeftover},
        MarkCase{"NegativePid", [](auto& m) { m.pid = "-1"; }, false, false, kNotALeftover},
        MarkCase{"PidNotANumber", [](auto& m) { m.pid = "self"; }, false, false, kNotALeftover},
        MarkCase{"NoMark", {}, true, false, kNotALeftover},
        MarkCase{"ThisProcessCannotNameItself", [](auto& m) { m.boot = "boot-0"; }, false, true, kNotALeftover}),
    [](const ::testing::TestParamInfo<MarkCase>& info) { return info.param.name; });

// A mark's text gives back the maker it was written for; anything but a
// whole mark of this version gives none.
TEST(MarkTextTest, AWholeMarkOfThisVersionAloneIsRead) {
  const std::string text = Self().Text();
  const std::optional<temporary_files::Maker> read = temporary_files::Maker::Parse(text);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->machine, Self().machine);
  EXPECT_EQ(read->boot, Self().boot);
  EXPECT_EQ(read->pidNamespace, Self().pidNamespace);
  EXPECT_EQ(read->pid, Self().pid);
  EXPECT_EQ(read->start, Self().start);
  EXPECT_EQ(read->name, Self().name);
  const std::string version = text.substr(0, text.find(' '));
  for (const std::string& other :
       {std::string(), std::string("not a mark of ours"), text.substr(0, text.rfind(' ')),
        version + "x" + text.substr(version.size()), "x" + text,
        text.substr(0, text.find(std::to_string(Self().start))) + "soon " + Self().name}) {
    EXPECT_FALSE(temporary_files::Maker::Parse(other).has_value()) << other;
  }
}

// ---- Creation, naming and marks, on real files ----

// The mark on the open file fd, read as a maker; empty when it has none.
std::optional<temporary_files::Maker> MarkOn(int fd) {
  char value[1024];
  const ssize_t n = ::fgetxattr(fd, kMarkAttribute, value, sizeof value);
  if (n < 0) return std::nullopt;
  return temporary_files::Maker::Parse(std::string(value, static_cast<std::size_t>(n)));
}

// Writes a file under name in folder as a decode that has ended leaves it:
// marked by a child process that has exited; false when it cannot be marked.
bool WriteEndedDecodesLeftover(const fs::path& folder, const std::string& name) {
  WriteBytes(folder / name, "partial");
  return InChild([&]() -> std::string {
           const int fd = ::open((folder / name).c_str(), O_RDONLY | O_CLOEXEC);
           return temporary_files::MarkTemporary(fd, name) ? "marked" : "not marked";
         }) == "marked";
}

// What the output's first temporary names hold before a replacement starts.
enum class FirstNames { kFree, kUsersFile, kLeftover, kAllUsersFiles };

struct LifeCycleCase {
  std::string name;
  bool unnamedFiles;  // the file system has them (else a test takes them away)
  FirstNames first;
  int slot;                  // the temporary name the file ends under; -1: none free
  std::error_code expected;  // of the step that fails
};

void PrintTo(const LifeCycleCase& c, std::ostream* os) { *os << c.name; }

class TemporaryLifeCycleTest : public ::testing::TestWithParam<LifeCycleCase> {
 protected:
  void TearDown() override { decoding::fileio::ForceNamedTemporaryFiles(false); }
  testsupport::TempDir temp_;
};

// From creation to the name it is renamed from: unnamed until complete where
// the file system allows, the mode asked for under the umask, marked as this
// process's under the very name it stands under, that mark gone once taken
// off; other files under the output's names untouched, a leftover removed.
TEST_P(TemporaryLifeCycleTest, TheFileGetsTheFirstFreeNameAndAMarkThatNamesIt) {
  const LifeCycleCase& c = GetParam();
  decoding::fileio::ForceNamedTemporaryFiles(!c.unnamedFiles);
  const std::string target = "out.bin";
  auto nameOf = [&](int slot) { return temporary_files::TemporaryNameFor(target, slot); };
  std::vector<std::string> usersFiles;
  if (c.first == FirstNames::kUsersFile) usersFiles.push_back(nameOf(0));
  if (c.first == FirstNames::kAllUsersFiles)
    for (int slot = 0; slot < temporary_files::kTemporarySlots; ++slot) usersFiles.push_back(nameOf(slot));
  for (const std::string& name : usersFiles) WriteBytes(temp_ / name, "mine");
  if (c.first == FirstNames::kLeftover) {
    ASSERT_TRUE(WriteEndedDecodesLeftover(temp_.path(), nameOf(0)));
  }
  const decoding::fileio::UniqueHandle folder(::open(temp_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(folder);

  const mode_t savedMask = ::umask(027);
  std::error_code ec;
  temporary_files::NewTemporaryFile created = temporary_files::CreateTemporaryFile(folder.Get(), target, 0666, ec);
  ::umask(savedMask);
  std::string name = created.name;
  if (c.unnamedFiles && !ec) {
    ASSERT_TRUE(created.name.empty()) << "named at once: " << created.name;
    struct stat unnamed {};
    ASSERT_EQ(::fstat(created.handle.Get(), &unnamed), 0);
    EXPECT_EQ(unnamed.st_nlink, 0u);
    const std::optional<temporary_files::Maker> mark = MarkOn(created.handle.Get());
    ASSERT_TRUE(mark.has_value()) << "unmarked before it is named";
    EXPECT_EQ(mark->name, nameOf(0));
    name = temporary_files::LinkUnnamedTemporary(created.handle.Get(), folder.Get(), target, ec);
  }
  EXPECT_EQ(ec, c.expected) << ec.message();
  for (const std::string& users : usersFiles) EXPECT_EQ(ReadBytes(temp_ / users), "mine") << users;
  if (c.slot < 0) {
    EXPECT_EQ(name, "");
    EXPECT_EQ(TemporaryFilesIn(temp_.path()).size(), usersFiles.size());
    return;
  }
  ASSERT_EQ(name, nameOf(c.slot));
  struct stat named {}, held {};
  ASSERT_EQ(::stat((temp_ / name).c_str(), &named), 0);
  ASSERT_EQ(::fstat(created.handle.Get(), &held), 0);
  EXPECT_TRUE(named.st_dev == held.st_dev && named.st_ino == held.st_ino) << "another file under the name";
  EXPECT_EQ(named.st_mode & 07777, 0640u) << std::oct << (named.st_mode & 07777);
  const std::optional<temporary_files::Maker> mark = MarkOn(created.handle.Get());
  ASSERT_TRUE(mark.has_value()) << "unmarked";
  EXPECT_EQ(mark->name, name);
  EXPECT_EQ(mark->pid, std::to_string(::getpid()));
  // The leftover went; nothing else stands under the output's names.
  EXPECT_EQ(TemporaryFilesIn(temp_.path()).size(), usersFiles.size() + 1);
  // Published: the mark comes off.
  temporary_files::UnmarkTemporary(created.handle.Get());
  EXPECT_FALSE(MarkOn(created.handle.Get()).has_value());
  EXPECT_EQ(::fgetxattr(created.handle.Get(), kMarkAttribute, nullptr, 0), -1);
  EXPECT_EQ(errno, ENODATA);
}

const std::error_code kInUse = make_error_code(FileErrc::kTemporaryNamesInUse);

INSTANTIATE_TEST_SUITE_P(
    Table, TemporaryLifeCycleTest,
    ::testing::Values(LifeCycleCase{"Unnamed", true, FirstNames::kFree, 0, {}},
                      LifeCycleCase{"UnnamedBesideAUsersFile", true, FirstNames::kUsersFile, 1, {}},
                      LifeCycleCase{"UnnamedInPlaceOfALeftover", true, FirstNames::kLeftover, 0, {}},
                      LifeCycleCase{"UnnamedWithEveryNameTaken", true, FirstNames::kAllUsersFiles, -1, kInUse},
                      LifeCycleCase{"Named", false, FirstNames::kFree, 0, {}},
                      LifeCycleCase{"NamedBesideAUsersFile", false, FirstNames::kUsersFile, 1, {}},
                      LifeCycleCase{"NamedInPlaceOfALeftover", false, FirstNames::kLeftover, 0, {}},
                      LifeCycleCase{"NamedWithEveryNameTaken", false, FirstNames::kAllUsersFiles, -1, kInUse}),
    [](const ::testing::TestParamInfo<LifeCycleCase>& info) { return info.param.name; });

// ---- Leftovers under an output's temporary name, on real files ----

// What lies under the temporary name of out.bin: only a file that a decode
// made and that has ended, or whose creation a kill cut short before its
// mark, is removed. Marks are made by this process (alive) or by a child
// that has exited (ended); some are then changed as another machine or an
// earlier boot of this one would have written them.
enum class MarkedBy { kNone, kThisProcess, kEndedProcess };

struct LeftoverCase {
  std::string name;
  MarkedBy maker;
  std::function<std::string(std::string mark)> editMark;  // may be empty
  unsigned mode;
  std::string content;
  bool secondLink;
  bool removed;
  int ageSeconds = 0;  // how long ago it was last written
};

void PrintTo(const LeftoverCase& c, std::ostream* os) { *os << c.name; }

class LeftoverTest : public ::testing::TestWithParam<LeftoverCase> {
 protected:
  testsupport::TempDir temp_;
};

// The mark's fields, space-separated; field replaced by text.
std::string WithField(const std::string& mark, int field, const std::string& text) {
  std::vector<std::string> fields;
  std::istringstream in(mark);
  for (std::string f; in >> f;) fields.push_back(f);
  if (field < static_cast<int>(fields.size())) fields[static_cast<std::size_t>(field)] = text;
  std::string joined;
  for (const std::string& f : fields) joined += (joined.empty() ? "" : " ") + f;
  return joined;
}

TEST_P(LeftoverTest, OnlyAnEndedDecodesFileIsRemoved) {
  const LeftoverCase& c = GetParam();
  const std::string name = temporary_files::TemporaryNameFor("out.bin");
  const fs::path file = temp_ / name;
  WriteBytes(file, c.content);
  ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
  if (c.maker == MarkedBy::kThisProcess) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_TRUE(temporary_files::MarkTemporary(fd, name));
    ::close(fd);
  } else if (c.maker == MarkedBy::kEndedProcess) {
    const std::string report = InChild([&]() -> std::string {
      const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
      return temporary_files::MarkTemporary(fd, name) ? "marked" : "not marked";
    });
    ASSERT_EQ(report, "marked");
  }
  if (c.editMark) {
    char value[1024];
    const ssize_t n = ::getxattr(file.c_str(), "user.xordecode.temporary", value, sizeof value);
    ASSERT_GT(n, 0);
    const std::string edited = c.editMark(std::string(value, static_cast<std::size_t>(n)));
    ASSERT_EQ(::setxattr(file.c_str(), "user.xordecode.temporary", edited.data(), edited.size(), 0), 0);
  }
  if (c.secondLink) fs::create_hard_link(file, temp_ / "kept by the user");
  if (c.ageSeconds > 0) {
    const struct timespec then[2] = {{::time(nullptr) - c.ageSeconds, 0}, {::time(nullptr) - c.ageSeconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), then, 0), 0);
  }
  const int folder = ::open(temp_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  EXPECT_EQ(temporary_files::RemoveLeftover(folder, name), c.removed);
  ::close(folder);
  EXPECT_EQ(fs::exists(file), !c.removed);
  if (!c.removed) {
    EXPECT_EQ(ReadBytes(file), c.content);
  }
  // Nothing else is left in the folder: the file moved aside for its
  // removal, or put back, is under no other name.
  EXPECT_EQ(TemporaryFilesIn(temp_.path()).size(), c.removed ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LeftoverTest,
    ::testing::Values(
        LeftoverCase{"EndedDecodesFile", MarkedBy::kEndedProcess, {}, 0644, "partial", false, true},
        LeftoverCase{"RunningDecodesFile", MarkedBy::kThisProcess, {}, 0644, "partial", false, false},
        LeftoverCase{"EndedDecodesFileWithASecondName", MarkedBy::kEndedProcess, {}, 0644, "partial", true, false},
        LeftoverCase{"EndedDecodesFileRenamedFromAnotherName", MarkedBy::kEndedProcess,
                     [](std::string mark) { return WithField(mark, 6, ".xordecode-0123456789abcdef.tmp"); }, 0644,
                     "partial", false, false},
        LeftoverCase{"FileOfAnEarlierBootOfThisMachine", MarkedBy::kThisProcess,
                     [](std::string mark) { return WithField(mark, 2, "an-earlier-boot"); }, 0644, "partial", false,
                     true},
        LeftoverCase{"FileOfAnotherMachine", MarkedBy::kEndedProcess,
                     [](std::string mark) { return WithField(mark, 1, "another-machine"); }, 0644, "partial", false,
                     false},
        LeftoverCase{"FileOfAPidNowRunningSomethingElse", MarkedBy::kThisProcess,
                     [](std::string mark) { return WithField(mark, 5, "1"); }, 0644, "partial", false, true},
        LeftoverCase{"CreationCutShortBeforeTheMark", MarkedBy::kNone, {}, 01644, "", false, true, 60},
        // A running decode between its file's creation and its mark.
        LeftoverCase{"CreationJustBegun", MarkedBy::kNone, {}, 01644, "", false, false},
        LeftoverCase{"UsersEmptyFile", MarkedBy::kNone, {}, 0644, "", false, false},
        LeftoverCase{"UsersStickyFileWithContent", MarkedBy::kNone, {}, 01644, "mine", false, false},
        LeftoverCase{"UsersFileWithAForeignMark", MarkedBy::kThisProcess,
                     [](std::string) { return std::string("not a mark of ours"); }, 0644, "mine", false, false}),
    [](const ::testing::TestParamInfo<LeftoverCase>& info) { return info.param.name; });

// Any user can set a user.* attribute, and anyone may plant a file in a
// folder anyone may write: a file under the temporary name that another user
// owns is never taken for a leftover, however it is marked and whatever the
// folder (a root decode would otherwise remove any), unless that user owns
// the output it is for: a decode gives its file the owner of the output it
// is to replace. The same file, the caller's, goes.
TEST(LeftoverOwnerTest, AnotherUsersFileIsNeverALeftoverInAnyFolder) {
  for (const mode_t folderMode : {01777, 0777, 0755}) {
    testsupport::TempDir temp;
    ASSERT_EQ(::chmod(temp.path().c_str(), folderMode), 0);
    const std::string name = temporary_files::TemporaryNameFor("out.bin");
    const fs::path file = temp / name;
    ASSERT_TRUE(WriteEndedDecodesLeftover(temp.path(), name));
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    const int folder = ::open(temp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    EXPECT_FALSE(temporary_files::RemoveLeftover(folder, name)) << std::oct << folderMode;
    EXPECT_FALSE(temporary_files::RemoveLeftover(folder, name, 65533)) << std::oct << folderMode;
    EXPECT_TRUE(fs::exists(file)) << std::oct << folderMode;
    EXPECT_TRUE(temporary_files::RemoveLeftover(folder, name, 65534)) << std::oct << folderMode;
    EXPECT_FALSE(fs::exists(file)) << std::oct << folderMode;
    ASSERT_TRUE(WriteEndedDecodesLeftover(temp.path(), name));
    EXPECT_TRUE(temporary_files::RemoveLeftover(folder, name)) << std::oct << folderMode;
    EXPECT_FALSE(fs::exists(file)) << std::oct << folderMode;
    ::close(folder);
  }
}

// A leftover that a decode reads by name (holding it) stays while it is
// read; once the reader is done, it goes.
TEST(LeftoverReadTest, ALeftoverBeingReadByADecodeStays) {
  testsupport::TempDir temp;
  const std::string name = temporary_files::TemporaryNameFor("out.bin");
  const fs::path file = temp / name;
  ASSERT_TRUE(WriteEndedDecodesLeftover(temp.path(), name));
  const int folder = ::open(temp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  std::error_code ec;
  {
    decoding::fileio::InputFile reader = decoding::fileio::InputFile::OpenExclusive(file.string(), ec);
    ASSERT_FALSE(ec) << ec.message();
    EXPECT_FALSE(temporary_files::RemoveLeftover(folder, name));
    EXPECT_EQ(ReadBytes(file), "partial");
  }
  EXPECT_TRUE(temporary_files::RemoveLeftover(folder, name));
  EXPECT_FALSE(fs::exists(file));
  ::close(folder);
}

// A decode killed while others ran at once into the same output leaves its
// file under another of the output's temporary names: the next decode into
// that output removes it, whichever name it takes itself.
// With every temporary name of an output taken (by running decodes, or by
// files the program may not remove), a decode says so, names nothing else,
// and touches none of them; a file name of the form does not say why.
TEST(LeftoverSlotsTest, EveryNameTakenIsSaidAsSuch) {
  testsupport::TempDir temp;
  for (int slot = 0; slot < temporary_files::kTemporarySlots; ++slot)
    WriteBytes(temp / temporary_files::TemporaryNameFor("out.bin", slot), "mine");
  const int folder = ::open(temp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  std::error_code ec;
  std::string taken;
  EXPECT_FALSE(temporary_files::CreateNamedTemporary(folder, "out.bin", 0600, taken, ec));
  EXPECT_EQ(ec, decoding::fileio::FileErrc::kTemporaryNamesInUse) << ec.message();
  EXPECT_EQ(taken, "");
  ::close(folder);
  EXPECT_EQ(TemporaryFilesIn(temp.path()).size(), static_cast<std::size_t>(temporary_files::kTemporarySlots));
  for (int slot = 0; slot < temporary_files::kTemporarySlots; ++slot)
    EXPECT_EQ(ReadBytes(temp / temporary_files::TemporaryNameFor("out.bin", slot)), "mine") << slot;
}

TEST(LeftoverSlotsTest, TheNextDecodeRemovesLeftoversUnderEveryNameOfItsOutput) {
  testsupport::TempDir temp;
  for (const int slot : {1, 3, temporary_files::kTemporarySlots - 1}) {
    const std::string name = temporary_files::TemporaryNameFor("out.bin", slot);
    ASSERT_TRUE(WriteEndedDecodesLeftover(temp.path(), name));
  }
  // Another output's leftover is not this decode's to look at.
  const std::string other = temporary_files::TemporaryNameFor("other.bin", 1);
  ASSERT_TRUE(WriteEndedDecodesLeftover(temp.path(), other));
  const int folder = ::open(temp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  std::error_code ec;
  std::string taken;
  {
    const decoding::fileio::UniqueHandle fd = temporary_files::CreateNamedTemporary(folder, "out.bin", 0600, taken, ec);
    ASSERT_FALSE(ec) << ec.message();
    EXPECT_EQ(taken, temporary_files::TemporaryNameFor("out.bin"));
    ::unlinkat(folder, taken.c_str(), 0);
  }
  ::close(folder);
  EXPECT_EQ(TemporaryFilesIn(temp.path()), std::vector<std::string>{other});
}

}  // namespace

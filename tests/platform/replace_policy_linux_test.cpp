// SPDX-License-Identifier: MIT
// What an output may replace on Linux and what its replacement becomes: the
// rules by table, from stat values alone, then their callers on real files,
// as root and as another user.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/file_io.h"
#include "platform/replace_policy_linux.h"
#include "support/in_child.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace policy = decoding::fileio::replace_policy;
using decoding::fileio::FileErrc;
using testsupport::InChild;
using testsupport::WriteBytes;

// A user and groups of no account on the machine, and the unprivileged
// owner the tests give files of "another user".
constexpr uid_t kUser = 2001;
// BecomeUser makes the first the caller's primary group. The second is handed over only as a
// supplementary group, by CopyOwnerAndModeTest, so that a file's group can be one the caller is in
// without being its primary one.
constexpr gid_t kUsersGroup = 2001, kUsersOtherGroup = 2002;
// Must differ from both 0 and kUser, so that a file of this owner belongs neither to root nor to
// the user that calls. Several tests use the same number as a group that kUser is not in.
constexpr uid_t kNobody = 65534;

// Builds the input of the rules without touching a file. The mode has to carry its S_IF type,
// because the rules tell files, links, FIFOs and folders apart by it; every field not set here is
// zero.
struct stat StatOf(mode_t mode, uid_t uid = 0, gid_t gid = 0) {
  struct stat st {};
  st.st_mode = mode;
  st.st_uid = uid;
  st.st_gid = gid;
  return st;
}

// Comparing modes as text makes a failed expectation print octal digits instead of decimal ones:
// 0600 gives "0600", and mode 0 gives "00". Eleven octal digits, the leading zero and the
// terminator fit the buffer.
std::string Octal(unsigned mode) {
  char text[16];
  std::snprintf(text, sizeof text, "0%o", mode);
  return text;
}

// ---- The rules ----

// The kernel's rules for shared folders, for files (protected-regular,
// -FIFOs) and links (protected-symlinks) alike.
struct SharedFolderCase {
  std::string name;
  // Permission and sticky bits only; the test adds S_IFDIR.
  mode_t folderMode;
  uid_t folderOwner;
  uid_t fileOwner;
  uid_t caller;
  // Expected from IsSharedFolder, which sees the folder's mode alone.
  bool shared;
  // Expected from all three owner checks. It can be true in a shared folder, when the file's owner
  // is the caller or the folder's owner.
  bool allowed;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name with a
// failure; without it the parameter would be shown as raw bytes. The other tables have the same
// overload for the same reason.
void PrintTo(const SharedFolderCase& c, std::ostream* os) { *os << c.name; }

class SharedFolderRuleTest : public ::testing::TestWithParam<SharedFolderCase> {};

TEST_P(SharedFolderRuleTest, OnlyTheCallersOrTheFolderOwnersFileIsTakenInASharedFolder) {
  const SharedFolderCase& c = GetParam();
  // One folder is judged against a regular file, a FIFO and a link of the same owner, so a rule
  // that came to differ by file type would fail here.
  const struct stat folder = StatOf(S_IFDIR | c.folderMode, c.folderOwner);
  EXPECT_EQ(policy::IsSharedFolder(folder.st_mode), c.shared);
  EXPECT_EQ(policy::MayReplaceInFolder(folder, StatOf(S_IFREG | 0666, c.fileOwner), c.caller), c.allowed);
  EXPECT_EQ(policy::MayReplaceInFolder(folder, StatOf(S_IFIFO | 0666, c.fileOwner), c.caller), c.allowed);
  EXPECT_EQ(policy::MayFollowLink(folder, StatOf(S_IFLNK | 0777, c.fileOwner), c.caller), c.allowed);
}

// A folder counts as shared only with both the sticky bit and write permission for others. 01775
// ends in 5, read and search, so it is not shared; 01703 ends in 3, write and search, so it is,
// although its group has no access at all.
INSTANTIATE_TEST_SUITE_P(
    Table, SharedFolderRuleTest,
    ::testing::Values(
        SharedFolderCase{"PrivateFolder", 0755, 0, kNobody, kUser, false, true},
        SharedFolderCase{"WorldWritableFolderWithoutStickyBit", 0777, 0, kNobody, kUser, false, true},
        SharedFolderCase{"StickyFolderOnlyItsGroupWrites", 01775, 0, kNobody, kUser, false, true},
        SharedFolderCase{"AnotherUsersInASharedFolder", 01777, 0, kNobody, kUser, true, false},
        SharedFolderCase{"AnotherUsersInAFolderOnlyOthersMayWrite", 01703, 0, kNobody, kUser, true, false},
        SharedFolderCase{"CallersOwnInASharedFolder", 01777, 0, kUser, kUser, true, true},
        SharedFolderCase{"FolderOwnersInASharedFolder", 01777, kNobody, kNobody, kUser, true, true},
        // Owning the folder is not owning what others put in it.
        SharedFolderCase{"AnotherUsersInTheCallersSharedFolder", 01777, kUser, kNobody, kUser, true, false},
        // Root is no exception.
        SharedFolderCase{"AnotherUsersInASharedFolderForRoot", 01777, kUser, kNobody, 0, true, false},
        SharedFolderCase{"RootsInRootsSharedFolderForAUser", 01777, 0, 0, kUser, true, true}),
    [](const ::testing::TestParamInfo<SharedFolderCase>& info) { return info.param.name; });

// What the file under an output's name may be for a replacement, by its stat
// and its folder's.
struct RefusalCase {
  std::string name;
  // Without the type, unlike the file's mode below; the test adds S_IFDIR.
  mode_t folderMode;
  uid_t folderOwner;
  mode_t fileMode;  // with its type
  uid_t fileOwner;
  uid_t caller;
  // An empty code means that the stat values give no reason to refuse, not that the replacement is
  // bound to succeed.
  std::error_code expected;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class ReplaceRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ReplaceRefusalTest, SaysWhyTheFileUnderTheNameMayNotBeReplaced) {
  const RefusalCase& c = GetParam();
  // Error codes are equal only if category and value both match, so the rule has to answer with
  // the same category as the table, not just with the same errno number.
  EXPECT_EQ(policy::RefusalByStat(StatOf(S_IFDIR | c.folderMode, c.folderOwner), StatOf(c.fileMode, c.fileOwner),
                                  c.caller),
            c.expected);
}

const std::error_code kAllowed{};
// This is EACCES. The flag checks further down expect EPERM instead, and the two are not
// interchangeable in these tables.
const std::error_code kDenied = std::make_error_code(std::errc::permission_denied);

// For root the write bits of all three classes are looked at together: 07555 has none of 0222 and
// is refused, while 0200, 0020 or 0002 alone is enough to allow. For a user the same read-only
// 0444 passes here, and FindReplacedFileTest shows the refusal arriving from the later access
// check.
INSTANTIATE_TEST_SUITE_P(
    Table, ReplaceRefusalTest,
    ::testing::Values(
        RefusalCase{"CallersOwnFile", 0755, 0, S_IFREG | 0644, kUser, kUser, kAllowed},
        RefusalCase{"Folder", 0755, 0, S_IFDIR | 0755, kUser, kUser, std::make_error_code(std::errc::is_a_directory)},
        RefusalCase{"Fifo", 0755, 0, S_IFIFO | 0666, kUser, kUser, make_error_code(FileErrc::kNotRegularFile)},
        RefusalCase{"SymbolicLink", 0755, 0, S_IFLNK | 0777, kUser, kUser, make_error_code(FileErrc::kNotRegularFile)},
        RefusalCase{"CharacterDevice", 0755, 0, S_IFCHR | 0666, 0, 0, make_error_code(FileErrc::kNotRegularFile)},
        RefusalCase{"PlantedInASharedFolder", 01777, 0, S_IFREG | 0666, kNobody, kUser, kDenied},
        RefusalCase{"PlantedInASharedFolderForRoot", 01777, 0, S_IFREG | 0666, kNobody, 0, kDenied},
        RefusalCase{"FolderOwnersInASharedFolder", 01777, kNobody, S_IFREG | 0666, kNobody, kUser, kAllowed},
        // Root may write anything: a mode that lets nobody write is what says
        // read-only.
        RefusalCase{"ReadOnlyForRoot", 0755, 0, S_IFREG | 0444, 0, 0, kDenied},
        RefusalCase{"ReadOnlyWithSetIdBitsForRoot", 0755, 0, S_IFREG | 07555, 0, 0, kDenied},
        RefusalCase{"AnotherUsersPrivateFileForRoot", 0755, 0, S_IFREG | 0600, kNobody, 0, kAllowed},
        RefusalCase{"WritableByItsOwnerOnlyForRoot", 0755, 0, S_IFREG | 0200, kNobody, 0, kAllowed},
        RefusalCase{"WritableByItsGroupOnlyForRoot", 0755, 0, S_IFREG | 0040 | 0020, kNobody, 0, kAllowed},
        RefusalCase{"WritableByOthersOnlyForRoot", 0755, 0, S_IFREG | 0002, kNobody, 0, kAllowed},
        // A user's access is the kernel's to judge (an ACL may grant more).
        RefusalCase{"ReadOnlyForAUser", 0755, 0, S_IFREG | 0444, kUser, kUser, kAllowed}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

struct FlagsCase {
  std::string name;
  // Laid out as statx reports them: this is the set of flags that are on, and the next field is
  // the set of flags the file system can report at all.
  std::uint64_t attributes;
  std::uint64_t known;
  bool forbidden;
};

void PrintTo(const FlagsCase& c, std::ostream* os) { *os << c.name; }

class AttributeFlagsTest : public ::testing::TestWithParam<FlagsCase> {};

TEST_P(AttributeFlagsTest, ImmutableOrAppendOnlyForbidsReplacingWhereReported) {
  const FlagsCase& c = GetParam();
  EXPECT_EQ(policy::FlagsForbidReplacing(c.attributes, c.known), c.forbidden);
}

// No-dump is included so that the row with only that flag on shows a reported but harmless flag
// being ignored, rather than one dropped for not being reported.
constexpr std::uint64_t kBothKnown = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND | STATX_ATTR_NODUMP;

// A flag counts only if it is in both sets. With immutable on but only append-only reported, the
// two sets share no bit, so nothing forbids the replacement.
INSTANTIATE_TEST_SUITE_P(
    Table, AttributeFlagsTest,
    ::testing::Values(FlagsCase{"NoFlag", 0, kBothKnown, false},
                      FlagsCase{"Immutable", STATX_ATTR_IMMUTABLE, kBothKnown, true},
                      FlagsCase{"AppendOnly", STATX_ATTR_APPEND, kBothKnown, true},
                      FlagsCase{"ImmutableAndAppendOnly", STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND, kBothKnown, true},
                      FlagsCase{"AnotherFlagOnly", STATX_ATTR_NODUMP, kBothKnown, false},
                      // A bit the file system does not report is no flag.
                      FlagsCase{"ImmutableNotReported", STATX_ATTR_IMMUTABLE, STATX_ATTR_APPEND, false},
                      FlagsCase{"NothingReported", STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND, 0, false}),
    [](const ::testing::TestParamInfo<FlagsCase>& info) { return info.param.name; });

// The mode of a new file: a copy of the source's permission bits, and the
// mode a replacement is created with before any byte is written.
struct CopyPermissionsCase {
  std::string name;
  mode_t source;
  // No value for a source that is not a regular file. That differs from 0, which would be a valid
  // mode granting nobody access.
  std::optional<std::uint32_t> expected;
};

void PrintTo(const CopyPermissionsCase& c, std::ostream* os) { *os << c.name; }

class CopyPermissionsTest : public ::testing::TestWithParam<CopyPermissionsCase> {};

TEST_P(CopyPermissionsTest, ARegularSourceGivesItsPermissionBitsAlone) {
  const CopyPermissionsCase& c = GetParam();
  EXPECT_EQ(policy::CopyPermissions(StatOf(c.source)), c.expected);
}

// Set-id and sticky bits are cut off: 07755 keeps only what lies in 0777, which is 0755. The type
// decides before the bits do, so a FIFO with the ordinary mode 0644 still gives no value.
INSTANTIATE_TEST_SUITE_P(
    Table, CopyPermissionsTest,
    ::testing::Values(CopyPermissionsCase{"PrivateFile", S_IFREG | 0600, 0600},
                      CopyPermissionsCase{"ReadableByAll", S_IFREG | 0644, 0644},
                      CopyPermissionsCase{"ExecutableWithSetIdAndStickyBits", S_IFREG | 07755, 0755},
                      CopyPermissionsCase{"Fifo", S_IFIFO | 0644, std::nullopt},
                      CopyPermissionsCase{"CharacterDevice", S_IFCHR | 0666, std::nullopt},
                      CopyPermissionsCase{"Folder", S_IFDIR | 0755, std::nullopt}),
    [](const ::testing::TestParamInfo<CopyPermissionsCase>& info) { return info.param.name; });

struct CreationModeCase {
  std::string name;
  // The mode of the file being replaced, with its type, or no value when the output name is new.
  std::optional<mode_t> replaced;
  // What the source allows. It matters only for a new name; when a file is replaced, the rows
  // expect it to have no influence.
  std::optional<std::uint32_t> newFilePermissions;
  mode_t expected;
};

void PrintTo(const CreationModeCase& c, std::ostream* os) { *os << c.name; }

class CreationModeTest : public ::testing::TestWithParam<CreationModeCase> {};

TEST_P(CreationModeTest, AReplacementStartsNoWiderThanWhatItReplacesOrItsSource) {
  const CreationModeCase& c = GetParam();
  EXPECT_EQ(Octal(policy::CreationMode(c.replaced, c.newFilePermissions)), Octal(c.expected));
}

// For a replaced file the result is its mode cut to 0600: 0644 gives 0600 even with 0777 from the
// source, 0444 gives 0400, and 0077 gives 0. A new name takes the source's bits within 0777, so
// 06755 gives 0755, and falls back to 0666 when there is no source mode.
INSTANTIATE_TEST_SUITE_P(
    Table, CreationModeTest,
    ::testing::Values(
        // An existing file's own owner bits; its other bits come with its ACL later.
        CreationModeCase{"ReplacingAFileReadableByAll", S_IFREG | 0644, 0777, 0600},
        CreationModeCase{"ReplacingAReadOnlyFile", S_IFREG | 0444, std::nullopt, 0400},
        CreationModeCase{"ReplacingAWriteOnlyFile", S_IFREG | 0220, 0644, 0200},
        CreationModeCase{"ReplacingAFileWithSetIdBits", S_IFREG | 06777, 0644, 0600},
        CreationModeCase{"ReplacingAFileTheOwnerCannotRead", S_IFREG | 0077, 0644, 0000},
        CreationModeCase{"NewNameFromAPrivateSource", std::nullopt, 0600, 0600},
        CreationModeCase{"NewNameFromASourceReadableByAll", std::nullopt, 0644, 0644},
        CreationModeCase{"NewNameFromASourceWithSetIdBits", std::nullopt, 06755, 0755},
        CreationModeCase{"NewNameFromAStream", std::nullopt, std::nullopt, 0666}),
    [](const ::testing::TestParamInfo<CreationModeCase>& info) { return info.param.name; });

// Whether a replacement's access is the replaced file's, by what copying
// the ACL gave.
struct AclCase {
  std::string name;
  // As the rows fill it, in order: whether the old ACL was read, whether it was set on the
  // replacement, the errno of the step that failed, and whether that ACL says no more than the
  // mode does.
  policy::AclCopy copy;
  bool kept;
};

void PrintTo(const AclCase& c, std::ostream* os) { *os << c.name; }

class AclKeptTest : public ::testing::TestWithParam<AclCase> {};

TEST_P(AclKeptTest, AccessIsKeptOnlyWhereTheAclWasCopiedOrCannotHaveExisted) {
  const AclCase& c = GetParam();
  EXPECT_EQ(policy::AclKept(c.copy), c.kept);
}

// EOPNOTSUPP is the only error that can still count as kept. On reading, it means there was no ACL
// to lose; on setting, it is harmless only if the ACL was a minimal one. EIO or EPERM on setting
// loses even a minimal ACL, and a failed read with errno 0 is still a failure.
INSTANTIATE_TEST_SUITE_P(
    Table, AclKeptTest,
    ::testing::Values(
        AclCase{"Copied", {true, true, 0, false}, true},
        AclCase{"CopiedAMinimalOne", {true, true, 0, true}, true},
        AclCase{"NoAclsWhereTheReplacedFileHadOnlyItsMode", {true, false, EOPNOTSUPP, true}, true},
        AclCase{"NoAclsWhereTheReplacedFileHadMore", {true, false, EOPNOTSUPP, false}, false},
        AclCase{"SettingFailed", {true, false, EIO, true}, false},
        AclCase{"SettingRefused", {true, false, EPERM, true}, false},
        AclCase{"NoAclsToRead", {false, false, EOPNOTSUPP, false}, true},
        AclCase{"ReadingFailed", {false, false, EACCES, false}, false},
        AclCase{"ReadingFailedWithoutAReason", {false, false, 0, false}, false}),
    [](const ::testing::TestParamInfo<AclCase>& info) { return info.param.name; });

// The mode a replacement ends with, once it got the replaced file's owner as
// far as permitted.
struct FinalModeCase {
  std::string name;
  mode_t replacedMode;
  // The rule is not given this flag or the next one. The test turns them into matching or
  // differing ids, from which FinalMode has to find out for itself what was kept.
  bool ownerKept;
  bool groupKept;
  bool aclKept;
  mode_t expected;
};

void PrintTo(const FinalModeCase& c, std::ostream* os) { *os << c.name; }

class FinalModeTest : public ::testing::TestWithParam<FinalModeCase> {};

TEST_P(FinalModeTest, SetIdBitsGoWithTheOwnerAndTheModeNarrowsWithoutTheAcl) {
  const FinalModeCase& c = GetParam();
  const struct stat replaced = StatOf(S_IFREG | c.replacedMode, kNobody, kNobody);
  // The replacement's own 0600 is only the mode it was created with. The expected modes derive
  // from the replaced file's mode, so 0644 comes back as 0644 when everything was kept.
  const struct stat replacement =
      StatOf(S_IFREG | 0600, c.ownerKept ? kNobody : kUser, c.groupKept ? kNobody : kUsersGroup);
  EXPECT_EQ(Octal(policy::FinalMode(replaced, replacement, c.aclKept)), Octal(c.expected));
}

// Losing the owner drops 04000 and losing the group drops 02000: 06750 becomes 02750 or 04750.
// Losing the ACL also removes all group and other access together with the set-group-ID and sticky
// bits, even if the group was kept: 07775 becomes 04700.
INSTANTIATE_TEST_SUITE_P(
    Table, FinalModeTest,
    ::testing::Values(FinalModeCase{"AllKept", 0644, true, true, true, 0644},
                      FinalModeCase{"AllKeptWithSetIdAndStickyBits", 07750, true, true, true, 07750},
                      FinalModeCase{"OwnerNotKept", 06750, false, true, true, 02750},
                      FinalModeCase{"GroupNotKept", 06750, true, false, true, 04750},
                      FinalModeCase{"NeitherKept", 06750, false, false, true, 00750},
                      FinalModeCase{"AclNotKept", 0664, true, true, false, 0600},
                      FinalModeCase{"AclNotKeptWithSetIdAndStickyBits", 07775, true, true, false, 04700},
                      FinalModeCase{"NothingKept", 06777, false, false, false, 0700},
                      FinalModeCase{"ReadOnlyAclNotKept", 0444, true, true, false, 0400}),
    [](const ::testing::TestParamInfo<FinalModeCase>& info) { return info.param.name; });

// Separates a change this caller or file system cannot make, which is tolerated, from a real
// failure such as an I/O error or a full disk, which has to be reported.
TEST(ChangeRefusedTest, OnlyNotPermittedOrNotSupportedLeavesTheReplacementAsItIs) {
  struct Case {
    int error;
    bool refused;
  };
  // EINVAL stands with the refusals: chown gives it for an id that the user namespace does not
  // map. EACCES does not, although it reads much like EPERM.
  for (const Case& c : {Case{EPERM, true}, Case{EINVAL, true}, Case{EOPNOTSUPP, true}, Case{EACCES, false},
                        Case{EIO, false}, Case{EROFS, false}, Case{ENOSPC, false}, Case{EDQUOT, false}}) {
    EXPECT_EQ(policy::ChangeRefused(c.error), c.refused) << std::generic_category().message(c.error);
  }
}

// ---- The callers, on real files ----

// Makes this (child) process kUser, in its own groups and the ones given;
// keeps it able to read its own /proc/self/fd, as a program started as that
// user is.
bool BecomeUser(const std::vector<gid_t>& groups) {
  // The order matters. Groups have to be set while the process is still root, since giving up the
  // user id also gives up the right to change them. The dumpable flag comes last because changing
  // the effective user id resets it. Setting real, effective and saved ids leaves no way back, so
  // this belongs only in a child.
  return ::setgroups(groups.size(), groups.data()) == 0 && ::setresgid(kUsersGroup, kUsersGroup, kUsersGroup) == 0 &&
         ::setresuid(kUser, kUser, kUser) == 0 && ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0) == 0;
}

// The result of a call as text a child can report: the error and whether a
// file was found.
std::string Outcome(const std::error_code& ec, bool found) {
  // The expected side is built by this same function, so the texts match exactly when category,
  // value and found flag all do. Success on a new name is ":0"; a refused existing file reads like
  // "generic:13 found". The category is left out on success because it carries no meaning there.
  return std::string(ec ? ec.category().name() : "") + ":" + std::to_string(ec.value()) + (found ? " found" : "");
}

// Takes the immutable and append-only flags off again, so that the scratch
// folder can go.
struct Unflag {
  std::vector<fs::path> paths;
  // Runs when the test body is left, also by a skip or a failed assertion, and so before the
  // fixture's scratch folder is destroyed. An immutable file, or any entry of an append-only
  // folder, could not be deleted otherwise.
  ~Unflag() {
    for (const fs::path& p : paths) {
      // The result is dropped because a destructor has nobody to report it to; the variable only
      // keeps the compiler from warning about an ignored return value.
      [[maybe_unused]] const int status = std::system(("chattr -i -a '" + p.string() + "' 2>/dev/null").c_str());
    }
  }
};

// What stands under the name out.bin when the lookup runs.
enum class Under { kNothing, kFile, kFolder, kFifo, kLink };
// An append-only folder accepts new entries but lets none be renamed or removed, so a finished
// replacement could not be moved onto its name there.
enum class Flag { kNone, kImmutableFile, kAppendOnlyFolder };

struct FindCase {
  std::string name;
  mode_t folderMode;
  uid_t folderOwner;
  Under under;
  // Not applied to a link or to a name with nothing under it; those rows pass 0.
  mode_t fileMode;
  // Used as the group id too.
  uid_t fileOwner;
  bool asUser;  // as kUser rather than root
  Flag flag;
  std::error_code expected;
  // Whether a handle to the old file comes back. This is independent of the error: a refused file
  // is still found, while a new name in an append-only folder is an error with nothing found.
  bool found;
};

void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }

class FindReplacedFileTest : public ::testing::TestWithParam<FindCase> {
 protected:
  testsupport::TempDir temp_;
};

// The parent builds the scene as root, which giving files to other users requires, and a child
// makes the call, as kUser where the row asks for it. The child can only send back text, so error,
// found flag and skip reasons all travel in one string.
TEST_P(FindReplacedFileTest, FindsOnlyAFileTheCallerMayReplace) {
  const FindCase& c = GetParam();
  const fs::path folder = temp_ / "folder";
  fs::create_directory(folder);
  const fs::path file = folder / "out.bin";
  switch (c.under) {
    case Under::kNothing:
      break;
    case Under::kFile:
      WriteBytes(file, "old");
      break;
    case Under::kFolder:
      fs::create_directory(file);
      break;
    case Under::kFifo:
      ASSERT_EQ(::mkfifo(file.c_str(), 0666), 0);
      break;
    case Under::kLink:
      // The link leads to an ordinary file that could be replaced. A lookup that followed it would
      // therefore succeed, and the expected refusal shows that the link itself was judged.
      WriteBytes(folder / "elsewhere", "old");
      fs::create_symlink("elsewhere", file);
      break;
  }
  if (c.under != Under::kNothing) {
    // lchown, so that a link gets the owner itself instead of passing it on to its target.
    ASSERT_EQ(::lchown(file.c_str(), c.fileOwner, c.fileOwner), 0);
    // chmod follows links and would change the target's mode instead.
    if (c.under != Under::kLink) {
      ASSERT_EQ(::chmod(file.c_str(), c.fileMode), 0);
    }
  }
  ASSERT_EQ(::chown(folder.c_str(), c.folderOwner, c.folderOwner), 0);
  // Set explicitly, since the umask trims the mode a new folder gets; without this the
  // world-writable rows might not be world-writable.
  ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
  Unflag unflag;
  // Flags go on after all other preparation: an immutable file accepts no further change of owner
  // or mode.
  if (c.flag != Flag::kNone) {
    const fs::path flagged = c.flag == Flag::kImmutableFile ? file : folder;
    const char* set = c.flag == Flag::kImmutableFile ? "+i" : "+a";
    // Any failure skips the row: chattr may not be installed, the file system may not have these
    // flags, or the process may lack the capability to set them.
    if (std::system(("chattr " + std::string(set) + " '" + flagged.string() + "' 2>/dev/null").c_str()) != 0)
      GTEST_SKIP() << "chattr " << set << " is refused here";
    // Recorded only once the flag is really on, so the cleanup has nothing to do for a skipped
    // row.
    unflag.paths.push_back(flagged);
  }
  const std::string outcome = InChild([&]() -> std::string {
    if (c.asUser && !BecomeUser({kUsersGroup})) return "skip: cannot become another user here";
    // O_PATH gives a handle that serves for looking up names without needing read permission on
    // the folder. The file is then named relative to this handle, not by its full path.
    const decoding::fileio::UniqueHandle dir(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return "cannot open the folder";
    std::error_code ec;
    const policy::ReplacedFile old = policy::FindReplacedFile(dir.Get(), "out.bin", ec);
    return Outcome(ec, static_cast<bool>(old.handle));
  });
  // A skip inside the child would not reach the parent's test, so the child's text is turned into
  // one here.
  if (outcome.rfind("skip: ", 0) == 0) GTEST_SKIP() << outcome;
  EXPECT_EQ(outcome, Outcome(c.expected, c.found));
}

// EPERM, the kernel's answer for immutable and append-only files, as distinct from the EACCES of
// missing write permission.
const std::error_code kNotPermitted = std::make_error_code(std::errc::operation_not_permitted);

// The user rows use folder mode 0777 without the sticky bit, so the shared-folder rule stays out
// and only the file's permissions decide. Root's 0644 file gives others read access alone and is
// denied to kUser; 0666 adds the write bit and is allowed.
INSTANTIATE_TEST_SUITE_P(
    Table, FindReplacedFileTest,
    ::testing::Values(
        FindCase{"NewName", 0755, 0, Under::kNothing, 0, 0, false, Flag::kNone, kAllowed, false},
        FindCase{"OwnFile", 0755, 0, Under::kFile, 0644, 0, false, Flag::kNone, kAllowed, true},
        FindCase{"AnotherUsersPrivateFileForRoot", 0755, 0, Under::kFile, 0600, kNobody, false, Flag::kNone, kAllowed,
                 true},
        FindCase{"ReadOnlyFileForRoot", 0755, 0, Under::kFile, 0444, 0, false, Flag::kNone, kDenied, true},
        FindCase{"Folder", 0755, 0, Under::kFolder, 0755, 0, false, Flag::kNone,
                 std::make_error_code(std::errc::is_a_directory), true},
        FindCase{"Fifo", 0755, 0, Under::kFifo, 0666, 0, false, Flag::kNone, make_error_code(FileErrc::kNotRegularFile),
                 true},
        // The link itself, as a link put there after its name was resolved.
        FindCase{"SymbolicLink", 0755, 0, Under::kLink, 0, 0, false, Flag::kNone,
                 make_error_code(FileErrc::kNotRegularFile), true},
        FindCase{"PlantedInASharedFolder", 01777, 0, Under::kFile, 0666, kNobody, false, Flag::kNone, kDenied, true},
        FindCase{"FolderOwnersInASharedFolder", 01777, kNobody, Under::kFile, 0666, kNobody, false, Flag::kNone,
                 kAllowed, true},
        FindCase{"ImmutableFile", 0755, 0, Under::kFile, 0644, 0, false, Flag::kImmutableFile, kNotPermitted, true},
        FindCase{"FileInAnAppendOnlyFolder", 0755, 0, Under::kFile, 0644, 0, false, Flag::kAppendOnlyFolder,
                 kNotPermitted, true},
        FindCase{"NewNameInAnAppendOnlyFolder", 0755, 0, Under::kNothing, 0, 0, false, Flag::kAppendOnlyFolder,
                 kNotPermitted, false},
        // A user is judged by the kernel.
        FindCase{"UsersOwnFile", 0777, 0, Under::kFile, 0644, kUser, true, Flag::kNone, kAllowed, true},
        FindCase{"UsersOwnReadOnlyFile", 0777, 0, Under::kFile, 0444, kUser, true, Flag::kNone, kDenied, true},
        FindCase{"RootsFileForAUser", 0777, 0, Under::kFile, 0644, 0, true, Flag::kNone, kDenied, true},
        FindCase{"FileWritableByAllForAUser", 0777, 0, Under::kFile, 0666, 0, true, Flag::kNone, kAllowed, true}),
    [](const ::testing::TestParamInfo<FindCase>& info) { return info.param.name; });

// The shared-folder rules as applied to a name: the folder is the one the
// name is in, looked at now; one that cannot be looked at lets nothing
// through.
struct NamedInFolderCase {
  std::string name;
  // Without the type. Zero leaves the folder uncreated, so looking at it fails.
  mode_t folderMode;  // 0: no such folder
  uid_t folderOwner;
  uid_t owner;  // of the link and the FIFO
  bool followed;
  // Not simply the opposite of the field above: with the folder missing, another user's link is
  // not followed, yet the FIFO is not reported as planted either.
  bool planted;
};

void PrintTo(const NamedInFolderCase& c, std::ostream* os) { *os << c.name; }

class NamedInFolderTest : public ::testing::TestWithParam<NamedInFolderCase> {
 protected:
  testsupport::TempDir temp_;
};

// These calls take no caller argument, so the rows describe the test process itself, and owner 0
// stands for the caller only when the tests run as root.
TEST_P(NamedInFolderTest, TheRulesAskTheFolderTheNameIsIn) {
  const NamedInFolderCase& c = GetParam();
  // Neither need exist: their stat is given, and their folder is looked at.
  const fs::path folder = temp_ / "folder";
  const fs::path link = folder / "link", fifo = folder / "fifo";
  if (c.folderMode != 0) {
    fs::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), c.folderOwner, c.folderOwner), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
  }
  // Invented stat values for names that are not there; only the folder's owner and mode come from
  // the disk.
  const struct stat linkStat = StatOf(S_IFLNK | 0777, c.owner), fifoStat = StatOf(S_IFIFO | 0666, c.owner);
  EXPECT_EQ(policy::MayFollow(link.string(), linkStat), c.followed);
  EXPECT_EQ(policy::PlantedInSharedFolder(fifo.string(), fifoStat), c.planted);
}

// In the row for the caller's own link the shared folder belongs to kNobody, so the link can be
// accepted only for being the caller's, not for belonging to the folder's owner.
INSTANTIATE_TEST_SUITE_P(
    Table, NamedInFolderTest,
    ::testing::Values(NamedInFolderCase{"AnotherUsersInAPrivateFolder", 0755, 0, kNobody, true, false},
                      NamedInFolderCase{"AnotherUsersInASharedFolder", 01777, 0, kNobody, false, true},
                      NamedInFolderCase{"FolderOwnersInASharedFolder", 01777, kNobody, kNobody, true, false},
                      NamedInFolderCase{"CallersOwnInASharedFolder", 01777, kNobody, 0, true, false},
                      // The caller's own link needs no look at its folder.
                      NamedInFolderCase{"CallersOwnInNoFolder", 0, 0, 0, true, false},
                      NamedInFolderCase{"AnotherUsersInNoFolder", 0, 0, kNobody, false, false}),
    [](const ::testing::TestParamInfo<NamedInFolderCase>& info) { return info.param.name; });

// The owner, group and mode a replacement made by the caller ends with.
struct OwnerCase {
  std::string name;
  bool asUser;  // as kUser, in its group and kUsersOtherGroup, rather than root
  uid_t oldOwner;
  gid_t oldGroup;
  mode_t oldMode;
  // From here on, what fstat should report for the replacement after the copy. Where the caller
  // may not pass on an id, this is the caller's own.
  uid_t owner;
  gid_t group;
  mode_t mode;
};

void PrintTo(const OwnerCase& c, std::ostream* os) { *os << c.name; }

class CopyOwnerAndModeTest : public ::testing::TestWithParam<OwnerCase> {
 protected:
  testsupport::TempDir temp_;
};

TEST_P(CopyOwnerAndModeTest, TheReplacementGetsTheOwnerAndModeTheCallerMayGiveIt) {
  const OwnerCase& c = GetParam();
  const fs::path folder = temp_ / "folder";
  fs::create_directory(folder);
  // kUser must be able to create the replacement in a folder that root made, and the umask would
  // have removed that permission from the new folder.
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  const fs::path old = folder / "out.bin";
  WriteBytes(old, "old");
  // The owner has to come before the mode: the kernel clears set-id bits of an executable file
  // when its owner changes, and the rows with 06750 would then test nothing.
  ASSERT_EQ(::chown(old.c_str(), c.oldOwner, c.oldGroup), 0);
  ASSERT_EQ(::chmod(old.c_str(), c.oldMode), 0);
  const std::string outcome = InChild([&]() -> std::string {
    if (c.asUser && !BecomeUser({kUsersGroup, kUsersOtherGroup})) return "skip: cannot become another user here";
    // O_PATH lets kUser hold files it may not read, such as one of kNobody with mode 06750, while
    // fstat still works on the handle.
    const decoding::fileio::UniqueHandle oldFd(::open(old.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    // Created after the change of user, so it starts out with the caller's own user and group, and
    // with O_EXCL it is certain to be a new file.
    const decoding::fileio::UniqueHandle fd(
        ::open((folder / "replacement").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    struct stat oldStat {}, made {};
    if (!oldFd || !fd || ::fstat(oldFd.Get(), &oldStat) != 0) return "cannot open the files";
    std::error_code ec;
    policy::CopyOwnerAndMode(fd.Get(), oldFd.Get(), oldStat, ec);
    if (ec) return "failed: " + ec.message();
    // Read again from the file, so the report shows what the kernel accepted and not what was
    // asked for.
    if (::fstat(fd.Get(), &made) != 0) return "cannot stat the replacement";
    // The mask removes the file type but leaves the set-id and sticky bits, which the rows check.
    return std::to_string(made.st_uid) + ":" + std::to_string(made.st_gid) + " " + Octal(made.st_mode & 07777);
  });
  if (outcome.rfind("skip: ", 0) == 0) GTEST_SKIP() << outcome;
  EXPECT_EQ(outcome, std::to_string(c.owner) + ":" + std::to_string(c.group) + " " + Octal(c.mode));
}

// A user can pass a file to a group it is in but not to another user. So kNobody's 06770 file with
// kUsersOtherGroup keeps the group, loses the owner and with it 04000, and ends as 02770. With a
// foreign group on the user's own file it is 02000 that goes, leaving 04770, and with neither kept
// 06775 ends as 0775.
INSTANTIATE_TEST_SUITE_P(
    Table, CopyOwnerAndModeTest,
    ::testing::Values(
        OwnerCase{"RootKeepsAnotherUsersOwnerAndSetIdBits", false, kNobody, kNobody, 06750, kNobody, kNobody, 06750},
        OwnerCase{"RootKeepsAReadOnlyMode", false, kNobody, kNobody, 0444, kNobody, kNobody, 0444},
        OwnerCase{"UserKeepsItsOwnFilesSetIdBits", true, kUser, kUsersGroup, 06750, kUser, kUsersGroup, 06750},
        OwnerCase{"UserKeepsOneOfItsGroupsButNotAnotherUser", true, kNobody, kUsersOtherGroup, 06770, kUser,
                  kUsersOtherGroup, 02770},
        OwnerCase{"UserKeepsItsOwnershipButNotAForeignGroup", true, kUser, kNobody, 06770, kUser, kUsersGroup, 04770},
        OwnerCase{"UserKeepsNeitherOfAnotherUsersFile", true, kNobody, kNobody, 06775, kUser, kUsersGroup, 0775}),
    [](const ::testing::TestParamInfo<OwnerCase>& info) { return info.param.name; });

}  // namespace

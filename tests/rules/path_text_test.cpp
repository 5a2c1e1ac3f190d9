/*
 * Checks how a path is split into folder, name and directory, and how the name of a decoded file
 * is derived from it. The functions under test get their delimiters as an argument, so each row of
 * both tables states one result for the Windows set and one for the POSIX set, and both are
 * checked on whatever platform runs the tests. The native set is tried only on derived names,
 * where it must agree with the set for the platform being built.
 */
#include "rules/path_text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/path_delimiters.h"

namespace {

using decoding::DecodedFileName;

// Rows are filled by position and all fields are strings, so swapped expectations would still
// compile.
struct NameCase {
  std::string path;
  std::string windowsName;
  std::string posixName;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// NameCase.
void PrintTo(const NameCase& c, std::ostream* os) { *os << "'" << c.path << "'"; }

class DecodedFileNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(DecodedFileNameTest, KeepsTheLastExtensionOfTheLastComponent) {
  const NameCase& c = GetParam();
  EXPECT_EQ(DecodedFileName(c.path, decoding::kWindowsPathDelimiters), c.windowsName);
  EXPECT_EQ(DecodedFileName(c.path, decoding::kPosixPathDelimiters), c.posixName);
#if defined(_WIN32)
  EXPECT_EQ(DecodedFileName(c.path, decoding::platform::kNativePathDelimiters), c.windowsName);
#else
  EXPECT_EQ(DecodedFileName(c.path, decoding::platform::kNativePathDelimiters), c.posixName);
#endif
}

// The extension starts at the last period after the last delimiter. With the Windows set,
// "D:\\my.files\\notes" ends in the component "notes", which has no period; with the POSIX set the
// backslashes are ordinary characters, so everything from ".files" on is the extension. The colon
// in "x.y:z" works the same way. A leading or final period counts too: ".bashrc" gives
// "decode.bashrc" and "file." gives "decode.".
INSTANTIATE_TEST_SUITE_P(
    Table, DecodedFileNameTest,
    ::testing::Values(NameCase{"D:\\data\\dump.bin", "decode.bin", "decode.bin"},
                      NameCase{"D:\\data\\archive.tar.gz", "decode.gz", "decode.gz"},
                      NameCase{"D:\\data\\README", "decode", "decode"},
                      NameCase{"D:\\my.files\\notes", "decode", "decode.files\\notes"},
                      NameCase{"D:\\in\\Photo.JPG", "decode.JPG", "decode.JPG"},
                      NameCase{"C:notes.txt", "decode.txt", "decode.txt"},
                      NameCase{"x.y:z", "decode", "decode.y:z"},
                      NameCase{"C:/dir.x/file", "decode", "decode"},
                      NameCase{"/home/u/my.files/notes", "decode", "decode"},
                      NameCase{"/home/u/archive.tar.gz", "decode.gz", "decode.gz"},
                      NameCase{"/home/u/.bashrc", "decode.bashrc", "decode.bashrc"},
                      NameCase{"/home/u/file.", "decode.", "decode."},
                      NameCase{"/home/u/dir.d/", "decode", "decode"},
                      NameCase{"/home/u/Фото.файл", "decode.файл", "decode.файл"},
                      NameCase{"", "decode", "decode"}));

// Every row is split with both delimiter sets, so the Windows rows are checked
// on Linux too (and the other way round).
struct PathCase {
  std::string path;
  // Folder and directory differ only where the directory needs a period to be usable as a path: an
  // empty folder becomes "." and a bare Windows drive "C:" becomes "C:.".
  std::string windowsFolder, windowsName, windowsDirectory;
  std::string posixFolder, posixName, posixDirectory;
};
void PrintTo(const PathCase& c, std::ostream* os) { *os << "'" << c.path << "'"; }

class PathPartsTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathPartsTest, SplitAtTheLastDelimiterKeepingRootsAndDrives) {
  const PathCase& c = GetParam();
  EXPECT_EQ(decoding::FolderOf(c.path, decoding::kWindowsPathDelimiters), c.windowsFolder);
  EXPECT_EQ(decoding::FileNameOf(c.path, decoding::kWindowsPathDelimiters), c.windowsName);
  EXPECT_EQ(decoding::DirectoryOf(c.path, decoding::kWindowsPathDelimiters), c.windowsDirectory);
  EXPECT_EQ(decoding::FolderOf(c.path, decoding::kPosixPathDelimiters), c.posixFolder);
  EXPECT_EQ(decoding::FileNameOf(c.path, decoding::kPosixPathDelimiters), c.posixName);
  EXPECT_EQ(decoding::DirectoryOf(c.path, decoding::kPosixPathDelimiters), c.posixDirectory);
}

// The delimiter is dropped from the folder except after a root: "C:\\dump.bin" keeps "C:\\",
// because "C:" alone means the current directory of that drive. With the POSIX set a drive has no
// special meaning, so "C:/dump.bin" lies in a plain folder "C:". A trailing delimiter leaves an
// empty name.
INSTANTIATE_TEST_SUITE_P(
    Table, PathPartsTest,
    ::testing::Values(
        //       path                       Windows: folder, name, directory           POSIX: folder, name, directory
        PathCase{"/data/in/dump.bin", "/data/in", "dump.bin", "/data/in", "/data/in", "dump.bin", "/data/in"},
        PathCase{"/dump.bin", "/", "dump.bin", "/", "/", "dump.bin", "/"},
        PathCase{"dump.bin", "", "dump.bin", ".", "", "dump.bin", "."},
        PathCase{"/data/my.files/notes", "/data/my.files", "notes", "/data/my.files", "/data/my.files", "notes", "/data/my.files"},
        PathCase{"C:\\data\\dump.bin", "C:\\data", "dump.bin", "C:\\data", "", "C:\\data\\dump.bin", "."},
        PathCase{"C:\\dump.bin", "C:\\", "dump.bin", "C:\\", "", "C:\\dump.bin", "."},
        PathCase{"C:dump.bin", "C:", "dump.bin", "C:.", "", "C:dump.bin", "."},
        PathCase{"C:/dump.bin", "C:/", "dump.bin", "C:/", "C:", "dump.bin", "C:"},
        PathCase{"\\\\host\\share\\dump.bin", "\\\\host\\share", "dump.bin", "\\\\host\\share", "", "\\\\host\\share\\dump.bin", "."},
        PathCase{"/data/in/", "/data/in", "", "/data/in", "/data/in", "", "/data/in"},
        PathCase{"", "", "", ".", "", "", "."}));

}  // namespace

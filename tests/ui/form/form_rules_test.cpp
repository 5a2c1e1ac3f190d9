// SPDX-License-Identifier: MIT
#include "ui/form/form_rules.h"
#include "ui/form/start_arguments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

using form::ApplicationTitle;

// A row of the title table: the program's path as started, and the window title expected from it.
struct TitleCase {
  const char* exePath;
  const char* title;
};
// GoogleTest finds this overload by argument type and prints the row with it, so a failure shows
// the path and title instead of raw bytes.
void PrintTo(const TitleCase& c, std::ostream* out) { *out << c.exePath << " -> " << c.title; }

class ApplicationTitleTest : public ::testing::TestWithParam<TitleCase> {};

// The cut looks at the file name alone: the dot in "/opt/my.tools/XorDecode" is in a folder and
// cuts nothing, while "Xor.Decode.v2.exe" stops at its first dot and gives "Xor". The first
// character keeps its case, so "XORDECODE" becomes "Xordecode" but "xordecode" stays as it is. A
// name that begins with a dot leaves an empty title.
TEST_P(ApplicationTitleTest, IsTheFileNameCutAtTheFirstDotLowerCasedAfterTheFirstCharacter) {
  EXPECT_EQ(ApplicationTitle(GetParam().exePath), GetParam().title);
}

// Backslashes and drive letters separate path parts on Windows only, so those rows are compiled
// there alone. "C:XOR.EXE" has no slash at all: the name starts after the colon.
const TitleCase kTitleCases[] = {
    {"/opt/bin/XORDECODE.EXE", "Xordecode"},
    {"/opt/my.tools/XorDecode", "Xordecode"},
    {"/opt/bin/Xor.Decode.v2.exe", "Xor"},
    {"/opt/bin/xordecode", "xordecode"},
    {"x", "x"},
    {"/opt/bin/.hidden", ""},
#if defined(_WIN32)
    {"C:\\Program Files\\XORDECODE.EXE", "Xordecode"},
    {"C:XOR.EXE", "Xor"},
#endif
};
INSTANTIATE_TEST_SUITE_P(Paths, ApplicationTitleTest, ::testing::ValuesIn(kTitleCases));

TEST(ApplicationTitleTest, KeepsAMultiByteFirstCharacterWholeAndLowerCasesTheRestWithTheGivenMapping) {
  // "ДЮНОРЕТ.exe": Д stays, the rest goes through the front end's case mapping.
  const std::string exe = "/opt/\xD0\x94\xD0\xAE\xD0\x9D.exe";
  // Keeps a copy of what the mapping is given, to be compared after the call.
  std::string seen;
  const std::string title = ApplicationTitle(exe, [&seen](std::string_view rest) {
    seen = rest;
    return std::string("<lower>");
  });
  // The mapping gets the bytes after the two-byte first letter, with ".exe" already cut off.
  // Splitting after one byte would break the letter in half.
  EXPECT_EQ(seen, "\xD0\xAE\xD0\x9D");
  EXPECT_EQ(title, "\xD0\x94<lower>");
  // The default mapping knows ASCII only and leaves other letters as they are.
  EXPECT_EQ(ApplicationTitle("/opt/\xD0\x94X\xD0\xAE.exe"), "\xD0\x94x\xD0\xAE");
}

// The path is joined by a newline; an empty path must not leave a trailing one.
TEST(SystemErrorBoxTextTest, PutsThePathOnASecondLineOnlyWhenThereIsOne) {
  EXPECT_EQ(form::SystemErrorBoxText("CreateFile error: Access is denied", "C:\\in\\a.bin"),
            "CreateFile error: Access is denied\nC:\\in\\a.bin");
  EXPECT_EQ(form::SystemErrorBoxText("ReadFile error: Broken pipe", ""), "ReadFile error: Broken pipe");
}

TEST(ProgressPercentTest, IsBoundedAndMarksAnUnknownTotal) {
  // A total of 0 means the size is not known and gives -1 whatever has been done, which also keeps
  // 0 out of the division.
  EXPECT_EQ(form::ProgressPercent(0, 0), -1);
  EXPECT_EQ(form::ProgressPercent(123, 0), -1);
  EXPECT_EQ(form::ProgressPercent(0, 1000), 0);
  // Rounded down: 99.9 percent is still 99, so 100 appears only once everything is read.
  EXPECT_EQ(form::ProgressPercent(999, 1000), 99);
  EXPECT_EQ(form::ProgressPercent(1000, 1000), 100);
  EXPECT_EQ(form::ProgressPercent(1500, 1000), 100);  // a source that grew while read
  // Sizes where done * 100 would overflow.
  EXPECT_EQ(form::ProgressPercent(UINT64_MAX, UINT64_MAX), 100);
  // UINT64_MAX / 100 is itself rounded down, so it is a hair under one percent. The expected 1
  // fits dividing by total / 100; an exact quotient rounded down would give 0.
  EXPECT_EQ(form::ProgressPercent(UINT64_MAX / 100, UINT64_MAX), 1);
}

// Due keeps state, so the order of these calls matters. With a start at 10000 the first true comes
// 500 ms later, and each true answer sets the next one 50 ms on. At 20010 the answer is false
// because the interval counts from the call at 20000: refreshes missed in the stall are not made
// up.
TEST(ProgressTimingTest, FirstDueAfterTheDelayThenAtEachInterval) {
  form::ProgressTiming timing(10'000);
  EXPECT_FALSE(timing.Due(10'000));
  EXPECT_FALSE(timing.Due(10'499));
  EXPECT_TRUE(timing.Due(10'500));
  EXPECT_FALSE(timing.Due(10'549));
  EXPECT_TRUE(timing.Due(10'550));
  // After a long stall (the window busy elsewhere) the next refresh is at once.
  EXPECT_TRUE(timing.Due(20'000));
  EXPECT_FALSE(timing.Due(20'010));
}

}  // namespace

namespace {

using decoding::GuessConfidence;
using decoding::KeyCandidate;

// The first candidate decides: if it is high there is no question, however weak the second is. No
// candidates give no question either, so a caller must tell an empty list from a sure guess by
// itself.
TEST(GuessQuestionTextTest, IsEmptyForAHighGuessAndOtherwiseNamesBothLeadingKeysAndAsks) {
  EXPECT_EQ(form::GuessQuestionText({{0x3C, GuessConfidence::kHigh, "PNG image"}, {0x00, GuessConfidence::kLow, "x"}}),
            "");
  EXPECT_EQ(form::GuessQuestionText({}), "");
  EXPECT_EQ(form::GuessQuestionText({{0x07, GuessConfidence::kMedium, "ASCII text"},
                                     {0xA5, GuessConfidence::kLow, "binary data"}}),
            "This key is not a sure guess.\n"
            "Key 07 (medium confidence) decodes the file to: ASCII text\n"
            "Runner-up: A5 (low confidence) decodes the file to: binary data\n\n"
            "Use key 07?");
  // With a single candidate the runner-up line is left out whole. Keys are written as two
  // upper-case hex digits.
  EXPECT_EQ(form::GuessQuestionText({{0xFF, GuessConfidence::kLow, "binary data"}}),
            "This key is not a sure guess.\nKey FF (low confidence) decodes the file to: binary data\n\nUse key FF?");
}

// Two presses, each as time in ms, x and y, and whether the second continues the click begun by
// the first.
struct MultiClickCase {
  const char* name;
  form::MousePress earlier, next;
  bool continues;
};
void PrintTo(const MultiClickCase& c, std::ostream* out) { *out << c.name; }

class ContinuesMultiClickTest : public ::testing::TestWithParam<MultiClickCase> {};

TEST_P(ContinuesMultiClickTest, NeedsBothTimeAndPlaceWithinTheLimits) {
  // The limits across and down differ on purpose: 3 px passes downwards in EdgeOfTheBox but fails
  // sideways in TooFarAcross, so swapping the two would show.
  const form::DoubleClickLimits limits{500, 2, 3};
  EXPECT_EQ(form::ContinuesMultiClick(GetParam().earlier, GetParam().next, limits), GetParam().continues);
}

// The time limit is exclusive and the distances inclusive: 499 ms continues and 500 ms does not,
// while 2 px across and 3 px down still count, in either direction. A negative time difference
// starts a new click rather than passing as a short one.
INSTANTIATE_TEST_SUITE_P(
    Presses, ContinuesMultiClickTest,
    ::testing::Values(MultiClickCase{"SamePlaceSoon", {1000, 50, 50}, {1100, 50, 50}, true},
                      MultiClickCase{"JustInTime", {1000, 50, 50}, {1499, 50, 50}, true},
                      MultiClickCase{"TooLate", {1000, 50, 50}, {1500, 50, 50}, false},
                      MultiClickCase{"EdgeOfTheBox", {1000, 50, 50}, {1100, 48, 53}, true},
                      MultiClickCase{"TooFarAcross", {1000, 50, 50}, {1100, 53, 50}, false},
                      MultiClickCase{"TooFarDown", {1000, 50, 50}, {1100, 50, 46}, false},
                      MultiClickCase{"ClockWentBack", {1000, 50, 50}, {900, 50, 50}, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

TEST(ReadStartArgumentsTest, AnswersHelpAndVersionRefusesOtherOptionsAndOpensFiles) {
  using form::StartAction;
  // The expected request: file is filled only for an opened file and option only for a refused
  // one; both stay empty otherwise.
  struct Case {
    std::vector<std::string> arguments;
    StartAction action;
    std::string file;
    std::string option;
  };
  // The first element is the program's own name, so the argument that counts is the second. A path
  // need not exist to be opened: "/home/me/a.bin" is unknown to the lookup below and is still
  // taken, as is a lone "-".
  const std::vector<Case> cases = {
      {{"xordecode.exe"}, StartAction::kOpenWindow, "", ""},
      {{"xordecode.exe", "C:\\dumps\\a.bin"}, StartAction::kOpenWindow, "C:\\dumps\\a.bin", ""},
      // Only the first argument counts, as before.
      {{"xordecode.exe", "a.bin", "--help"}, StartAction::kOpenWindow, "a.bin", ""},
      {{"xordecode.exe", "/?"}, StartAction::kShowHelp, "", ""},
      {{"xordecode.exe", "-?"}, StartAction::kShowHelp, "", ""},
      {{"xordecode.exe", "-h"}, StartAction::kShowHelp, "", ""},
      {{"xordecode.exe", "--help"}, StartAction::kShowHelp, "", ""},
      {{"xordecode.exe", "--version"}, StartAction::kShowVersion, "", ""},
      {{"xordecode.exe", "--verbose"}, StartAction::kRefuseOption, "", "--verbose"},
      {{"xordecode.exe", "-x"}, StartAction::kRefuseOption, "", "-x"},
      // A file whose name starts with "-" is a file; a path starting with "/" too.
      {{"xordecode.exe", "-exists.bin"}, StartAction::kOpenWindow, "-exists.bin", ""},
      {{"xordecode", "/home/me/a.bin"}, StartAction::kOpenWindow, "/home/me/a.bin", ""},
      {{"xordecode", "-"}, StartAction::kOpenWindow, "-", ""},
  };
  for (const Case& c : cases) {
    // The lookup answers in place of the disk and knows one name. That is why "-exists.bin" opens
    // while "-x", equally dashed, is refused.
    const form::StartRequest request =
        form::ReadStartArguments(c.arguments, [](const std::string& name) { return name == "-exists.bin"; });
    EXPECT_EQ(request.action, c.action) << c.arguments.back();
    EXPECT_EQ(request.file, c.file) << c.arguments.back();
    EXPECT_EQ(request.option, c.option) << c.arguments.back();
  }
}

TEST(WindowUsageTextTest, NamesTheProgramTheFileAndBothOptions) {
  const std::string usage = form::WindowUsageText("xordecode.exe");
  // rfind with position 0 can match only at the start, so this checks a prefix without searching
  // the rest.
  EXPECT_EQ(usage.rfind("Usage: xordecode.exe [FILE]\n", 0), 0u) << usage;
  for (const char* option : {"/?", "--help", "--version"}) EXPECT_NE(usage.find(option), std::string::npos) << option;
  EXPECT_EQ(form::WindowVersionText().rfind("xordecode " XORDECODE_PROJECT_VERSION "\nCopyright ", 0), 0u);
  EXPECT_EQ(form::UnknownOptionText("-x"), "Unknown option '-x'.");
}

TEST(SizeTextTest, SaysASizeAsPeopleReadItNeverRoundingUpToTheNextUnit) {
  struct Case {
    std::uint64_t bytes;
    const char* text;
  };
  // Units step by 1024 and digits are cut, not rounded: 3000 / 1024 is 2.93 and shows 2.9. One
  // decimal is kept below 10 and dropped when it is zero; from 10 up only whole numbers show.
  // UINT64_MAX is one byte short of 16 EiB, hence 15.
  const Case cases[] = {
      {0, "0 bytes"},
      {1, "1 byte"},
      {1023, "1023 bytes"},
      {1024, "1 KiB"},
      {1536, "1.5 KiB"},
      {3000, "2.9 KiB"},
      {10239, "9.9 KiB"},
      {10240, "10 KiB"},
      {131072, "128 KiB"},
      {1048575, "1023 KiB"},  // not "1024 KiB", nor "1 MiB"
      {1048576, "1 MiB"},
      {(std::uint64_t{4} << 30) + 1, "4 GiB"},
      {std::uint64_t{5} << 40, "5 TiB"},
      {UINT64_MAX, "15 EiB"},
  };
  for (const Case& c : cases) EXPECT_EQ(form::SizeText(c.bytes), c.text) << c.bytes;
  EXPECT_EQ(form::WroteNoteText("decode.bin", 131072, "/home/me/dumps"), "Wrote decode.bin (128 KiB) in /home/me/dumps");
}

TEST(FittedNoteTextTest, ShortensTheFolderFromItsStartSoThatNameAndSizeStay) {
  // Fits when at most `room` bytes long: a stand-in for a front end's measure.
  auto within = [](std::size_t room) { return [room](std::string_view t) { return t.size() <= room; }; };
  // 44 bytes: 30 up to and including "in ", then 14 of folder.
  const std::string note = "Wrote decode.bin (2.9 KiB) in /home/me/dumps";
  // Three bytes in UTF-8, which count against the room like any others.
  const std::string ellipsis = "\u2026";
  struct Case {
    std::string text;
    std::size_t room;
    std::string shown;
  };
  // With room for 43 bytes, 30 go to the start and 3 to the ellipsis, leaving the last 10 of the
  // folder: "e/me/dumps". In the Cyrillic rows the start takes 20, so 27 leaves 4 bytes, two
  // letters; 26 leaves 3, and the odd byte goes unused rather than splitting a letter.
  const Case cases[] = {
      {note, 100, note},
      {note, note.size(), note},
      {note, note.size() - 1, "Wrote decode.bin (2.9 KiB) in " + ellipsis + "e/me/dumps"},
      {note, 40, "Wrote decode.bin (2.9 KiB) in " + ellipsis + "e/dumps"},
      {note, 33, "Wrote decode.bin (2.9 KiB) in " + ellipsis},
      // Not even the name and size fit: cut at the end.
      {note, 20, "Wrote decode.bin " + ellipsis},
      {note, 3, ellipsis},
      // A folder of multi-byte letters is cut between characters only.
      {"Wrote a (1 byte) in /\u0444\u0430\u0439\u043b", 27, "Wrote a (1 byte) in " + ellipsis + "\u0439\u043b"},
      {"Wrote a (1 byte) in /\u0444\u0430\u0439\u043b", 26, "Wrote a (1 byte) in " + ellipsis + "\u043b"},
  };
  for (const Case& c : cases) {
    const std::string shown = form::FittedNoteText(c.text, within(c.room));
    EXPECT_EQ(shown, c.shown) << c.room;
    // The ellipsis is the shortest answer there is, so the bound never drops below its size.
    EXPECT_LE(shown.size(), std::max(c.room, ellipsis.size())) << c.room;
  }
}

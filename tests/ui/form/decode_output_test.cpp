// SPDX-License-Identifier: MIT
// Where a decode's output goes, as the window tells it: the note after a
// decode, another place when the folder cannot take the output, and "Decode to…".
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "form_fixture.h"
#include "ui/form/form_rules.h"

namespace {

using decoding::fileio::FileOperation;
using testsupport::ReadBytes;
using testsupport::TemporaryFilesIn;
using testsupport::WriteBytes;
using testsupport::Xored;

// Drives the form through its click handlers and checks what a scripted view recorded: error
// boxes, questions, save dialogs, notes and progress. A test queues the user's answers in the view
// before the click, then compares the records and the files on disk. Failures come from a fault
// injector that is asked about each file operation, so a full disk or a read-only folder needs no
// real one. Together the tests follow a decode from the source's folder, through a failure and the
// offer of another place, to the note that ends it.
constexpr char kSaveElsewhere[] = "Save the decoded file somewhere else?";

// Adds a second folder, which exists, as the place the user picks. The documents folder is just a
// path here; the tests compare it with the folder the save dialog starts in.
class DecodeOutputTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    fs::create_directory(elsewhere());
    view_.documentsFolder = (temp_ / "Documents").string();
  }
  fs::path elsewhere() const { return temp_ / "elsewhere"; }

  // Makes op fail with error the first `times` times it runs, then run as usual.
  void FailFirst(FileOperation failing, std::errc error, int times = 1) {
    // Captures by value, because the injector runs after this function has returned. The counter
    // lives in the lambda, which must be mutable to change it: with times = 2, the first two runs
    // of the operation fail and the third goes ahead.
    decoding::fileio::SetFaultInjector([=, left = times](FileOperation op) mutable {
      // An empty error code means that no fault is injected. Other operations do not use up the
      // count.
      if (op != failing || left == 0) return std::error_code{};
      --left;
      return std::make_error_code(error);
    });
  }
};

TEST_F(DecodeOutputTest, ADecodeEndsWithANoteNamingTheOutputItsSizeAndFolder) {
  struct Case {
    const char* name;
    std::size_t size;
    const char* sizeText;
  };
  // The sizes cover the wording: zero takes the plural, one the singular, and 3000 / 1024 = 2.93
  // is shown in KiB.
  for (const Case& c : {Case{"empty.bin", 0, "0 bytes"}, Case{"one.txt", 1, "1 byte"},
                        Case{"dump.dat", 3000, "2.9 KiB"}}) {
    const std::string data = testsupport::RandomBytes(c.size);
    ChooseNewSource(c.name, data);
    // Drops the notes recorded up to this point, so that the exact list below belongs to this
    // decode alone.
    view_.notes.clear();
    form_.Click(&TForm1::Button1Click);
    const std::string output = "decode" + fs::path(c.name).extension().string();
    // The test sets no key itself, so 0x5A relies on the key the form starts with.
    EXPECT_EQ(ReadBytes(InSource(output)), Xored(data, 0x5A)) << c.name;
    // The old note goes as the decode begins; the new one says what was written where.
    EXPECT_EQ(view_.notes, (std::vector<std::string>{"", "Wrote " + output + " (" + c.sizeText + ") in " +
                                                             sourceDir().string()}))
        << c.name;
  }
}

TEST_F(DecodeOutputTest, AFailedOrCancelledDecodeShowsNoNote) {
  ChooseNewSource("dump.bin", "data");
  view_.keyText = "zz";  // invalid: the error display, no decode
  form_.Click(&TForm1::Button1Click);
  // Removed after it was chosen, so the form still has its name and the decode fails on opening
  // it.
  fs::remove(InSource("dump.bin"));  // the source's own failure: no other place is offered
  view_.keyText = "5A";
  form_.Click(&TForm1::Button1Click);
  // One box for the invalid key and one for the missing source.
  EXPECT_EQ(view_.boxes.size(), 2u);
  EXPECT_TRUE(view_.NotesShown().empty());
  EXPECT_TRUE(view_.questions.empty());
}

// The output's own failures, where it is made, written, flushed or put in
// place, each offer another place; the source's failures do not.
struct OutputFaultCase {
  const char* name;
  FileOperation op;
  std::errc error;
  // Only the start of the box is compared; the rest of the message may differ.
  const char* prefix;
  bool offered;
};
// GoogleTest finds this through the argument's namespace, so it must stay beside the struct.
// Without it, a failing case would be printed as raw bytes.
void PrintTo(const OutputFaultCase& c, std::ostream* os) { *os << c.name; }

// The fixture already derives from a test class, so the parameter comes in through
// WithParamInterface rather than TestWithParam, which would bring in a second test base.
class OutputFaultTest : public DecodeOutputTest, public ::testing::WithParamInterface<OutputFaultCase> {};

TEST_P(OutputFaultTest, AfterTheErrorBoxAsksToSaveElsewhereOnlyWhenTheOutputFailed) {
  const OutputFaultCase& c = GetParam();
  const std::string data = testsupport::RandomBytes(5000);
  ChooseNewSource("dump.bin", data);
  // An output from before, to show that a failed decode leaves it alone.
  WriteBytes(InSource("decode.bin"), "previous output");
  FailFirst(c.op, c.error);
  // Answers No, and is queued only where a question is expected.
  if (c.offered) view_.questionAnswers.push_back(false);
  form_.Click(&TForm1::Button1Click);

  ASSERT_EQ(view_.boxes.size(), 1u);
  // rfind with position 0 can match at the start only, so this is a test for the prefix.
  EXPECT_EQ(view_.boxes[0].text.rfind(c.prefix, 0), 0u) << view_.boxes[0].text;
  if (c.offered) {
    ASSERT_EQ(view_.questions.size(), 1u);
    EXPECT_EQ(view_.questions[0].caption, kTitle);
    EXPECT_EQ(view_.questions[0].text, kSaveElsewhere);
  } else {
    EXPECT_TRUE(view_.questions.empty());
  }
  EXPECT_TRUE(view_.saveDialogs.empty());  // No: nothing more
  // This also covers the write and flush cases, where the decode fails after the output was
  // created: the old file may be replaced only once the new one is complete.
  EXPECT_EQ(ReadBytes(InSource("decode.bin")), "previous output");
  EXPECT_TRUE(view_.NotesShown().empty());
}

// Permission denied appears once for the output and once for the source, with different outcomes,
// so the operation and not the error decides whether another place is offered. The case names
// become test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Faults, OutputFaultTest,
    ::testing::Values(
        OutputFaultCase{"PermissionDenied", FileOperation::kCreateOutput, std::errc::permission_denied,
                        "CreateFile error: ", true},
        OutputFaultCase{"ReadOnlyMedium", FileOperation::kCreateOutput, std::errc::read_only_file_system,
                        "CreateFile error: ", true},
        OutputFaultCase{"DiskFull", FileOperation::kWrite, std::errc::no_space_on_device, "WriteFile error: ", true},
        OutputFaultCase{"FlushFails", FileOperation::kFlush, std::errc::io_error, "WriteFile error: ", true},
        OutputFaultCase{"SourceCannotBeOpened", FileOperation::kOpenSource, std::errc::permission_denied,
                        "CreateFile error: ", false},
        OutputFaultCase{"SourceCannotBeRead", FileOperation::kRead, std::errc::io_error, "ReadFile error: ",
                        false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DecodeOutputTest, YesOpensTheSaveDialogInDocumentsWithTheSameNameAndDecodesThere) {
  const std::string data = testsupport::RandomBytes(5000);
  ChooseNewSource("dump.bin", data);
  // Fails once, so the second attempt, in the chosen folder, succeeds.
  FailFirst(FileOperation::kCreateOutput, std::errc::read_only_file_system);
  view_.questionAnswers.push_back(true);
  const std::string chosen = (elsewhere() / "decoded.bin").string();
  view_.saveAnswers.push_back(chosen);
  form_.Click(&TForm1::Button1Click);

  ASSERT_EQ(view_.saveDialogs.size(), 1u);
  EXPECT_EQ(view_.saveDialogs[0].folder, view_.documentsFolder);
  EXPECT_EQ(view_.saveDialogs[0].name, "decode.bin");
  EXPECT_EQ(ReadBytes(chosen), Xored(data, 0x5A));
  EXPECT_FALSE(fs::exists(InSource("decode.bin")));
  EXPECT_TRUE(TemporaryFilesIn(sourceDir()).empty());
  EXPECT_TRUE(TemporaryFilesIn(elsewhere()).empty());
  // 5000 / 1024 is 4.88, so the size is cut to one decimal, not rounded.
  EXPECT_EQ(view_.NotesShown(), std::vector<std::string>{"Wrote decoded.bin (4.8 KiB) in " + elsewhere().string()});
  // The chosen file stays the source; the next Create File writes beside it again.
  EXPECT_EQ(SourceFileName, InSource("dump.bin").string());
  // The box from the first failure; the second attempt adds none.
  EXPECT_EQ(view_.boxes.size(), 1u);
}

TEST_F(DecodeOutputTest, APlaceThatFailsTooIsAskedAboutAgainUntilTheUserStops) {
  ChooseNewSource("dump.bin", "data");
  // The two failures use up the source's folder and first.bin, so second.bin is the first place
  // that works.
  FailFirst(FileOperation::kCreateOutput, std::errc::permission_denied, 2);
  view_.questionAnswers = {true, true};
  view_.saveAnswers = {(elsewhere() / "first.bin").string(), (elsewhere() / "second.bin").string()};
  form_.Click(&TForm1::Button1Click);

  EXPECT_EQ(view_.boxes.size(), 2u);
  EXPECT_EQ(view_.questions.size(), 2u);
  ASSERT_EQ(view_.saveDialogs.size(), 2u);
  EXPECT_EQ(view_.saveDialogs[1].name, "first.bin");  // the name the user gave last
  EXPECT_FALSE(fs::exists(elsewhere() / "first.bin"));
  EXPECT_EQ(ReadBytes(elsewhere() / "second.bin"), Xored("data", 0x5A));

  // Cancelling the dialog ends it too.
  FailFirst(FileOperation::kCreateOutput, std::errc::permission_denied);
  view_.questionAnswers = {true};
  view_.saveAnswers = {std::nullopt};
  form_.Click(&TForm1::Button1Click);
  // The view's records add up over the whole test: two dialogs from the first decode and one from
  // this.
  EXPECT_EQ(view_.saveDialogs.size(), 3u);
  EXPECT_FALSE(fs::exists(InSource("decode.bin")));
}

TEST_F(DecodeOutputTest, DecodeToAsksForThePlaceFirstAndWritesOnlyThere) {
  const std::string data = testsupport::RandomBytes(3000);
  ChooseNewSource("archive.tar.gz", data);
  view_.keyText = "c3";
  const std::string chosen = (elsewhere() / "plain.tar.gz").string();
  view_.saveAnswers.push_back(chosen);
  form_.Click(&TForm1::DecodeToClick);

  ASSERT_EQ(view_.saveDialogs.size(), 1u);
  EXPECT_EQ(view_.saveDialogs[0].folder, view_.documentsFolder);
  // Only the last extension is carried over, so .tar is dropped from the suggestion.
  EXPECT_EQ(view_.saveDialogs[0].name, "decode.gz");
  EXPECT_EQ(ReadBytes(chosen), Xored(data, 0xC3));
  EXPECT_FALSE(fs::exists(InSource("decode.gz")));
  EXPECT_EQ(view_.NotesShown(), std::vector<std::string>{"Wrote plain.tar.gz (2.9 KiB) in " + elsewhere().string()});
  EXPECT_TRUE(view_.boxes.empty());

  // Cancelled: nothing written.
  view_.saveAnswers.push_back(std::nullopt);
  form_.Click(&TForm1::DecodeToClick);
  EXPECT_EQ(view_.saveDialogs.size(), 2u);
  // The single entry is plain.tar.gz from the decode above.
  EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere()), fs::directory_iterator()), 1);
}

TEST_F(DecodeOutputTest, DecodeToBeforeAnyChoiceRunsTheOpenDialogFirst) {
  // Cancelled: nothing more.
  view_.dialogAnswers.push_back(std::nullopt);
  form_.Click(&TForm1::DecodeToClick);
  EXPECT_EQ(view_.dialogsOpenedWith.size(), 1u);
  EXPECT_TRUE(view_.saveDialogs.empty());
  EXPECT_TRUE(SourceFileName.empty());

  // Confirmed: the file is chosen as with "...", then the save dialog asks where.
  const std::string data = testsupport::RandomBytes(100);
  WriteBytes(InSource("dump.bin"), data);
  view_.dialogAnswers.push_back(InSource("dump.bin").string());
  view_.saveAnswers.push_back((elsewhere() / "out.bin").string());
  form_.Click(&TForm1::DecodeToClick);
  EXPECT_EQ(SourceFileName, InSource("dump.bin").string());
  EXPECT_EQ(view_.pathTexts.back(), SourceFileName);
  EXPECT_EQ(view_.folders.back(), sourceDir().string());
  ASSERT_EQ(view_.saveDialogs.size(), 1u);
  EXPECT_EQ(ReadBytes(elsewhere() / "out.bin"), Xored(data, 0x5A));
}

TEST_F(DecodeOutputTest, DecodeToWithAnInvalidKeySaysSoBeforeAnyDialog) {
  ChooseNewSource("dump.bin", "data");
  view_.keyText = "$zz";
  form_.Click(&TForm1::DecodeToClick);
  EXPECT_TRUE(view_.saveDialogs.empty());
  ASSERT_EQ(view_.boxes.size(), 1u);
  EXPECT_EQ(view_.boxes[0].caption, kTitle);
  // The message quotes $$zz for a typed $zz: one $ goes in front of whatever the user entered
  // before it is converted.
  EXPECT_EQ(view_.boxes[0].text.rfind("'$$zz' is not a valid integer value.\n", 0), 0u) << view_.boxes[0].text;
}

TEST_F(DecodeOutputTest, ALongDecodeThatShowedProgressEndsWithTheNoteAfterItsDialogCloses) {
  // Several blocks, so that there are several reads to move the clock at.
  const std::string data = testsupport::RandomBytes(3 * decoding::kDecodeBlockSize);
  ChooseNewSource("big.bin", data);
  // Used as a clock here, not to cause a fault: each read moves the test's time on by 400 ms,
  // which makes the decode long enough for the progress to show without any real waiting.
  decoding::fileio::SetFaultInjector([this](FileOperation op) {
    if (op == FileOperation::kRead) nowMs_ += 400;
    return std::error_code{};
  });
  form_.Click(&TForm1::Button1Click);
  EXPECT_FALSE(view_.progressLabels.empty());
  EXPECT_EQ(view_.NotesShown(), std::vector<std::string>{"Wrote decode.bin (384 KiB) in " + sourceDir().string()});
  // Hidden before the progress showed, shown after it closed.
  EXPECT_EQ(view_.progressHiddenAtNote, (std::vector<int>{0, 1}));
}

}  // namespace

// SPDX-License-Identifier: MIT
#include "ui/form/Unit1.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/file_io_test_seams.h"
#include "rules/key_guess.h"
#include "fake_view.h"
#include "form_fixture.h"
#include "support/guess_fixtures.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ReadBytes;
using testsupport::TemporaryFilesIn;
using testsupport::WriteBytes;
using testsupport::Xored;

TEST_F(FormTest, FirstCreateFileOnlyChoosesAndTheSecondDecodesBesideTheChosenFile) {
  const std::string data = testsupport::RandomBytes(3000);
  WriteBytes(InSource("dump.bin"), data);
  view_.dialogAnswers.push_back(InSource("dump.bin").string());

  form_.Click(&TForm1::Button1Click);
  EXPECT_EQ(view_.dialogsOpenedWith, std::vector<std::string>{""});
  EXPECT_EQ(SourceFileName, InSource("dump.bin").string());
  EXPECT_EQ(view_.pathTexts, std::vector<std::string>{SourceFileName});
  EXPECT_EQ(view_.folders, std::vector<std::string>{sourceDir().string()});
  EXPECT_FALSE(fs::exists(InSource("decode.bin")));  // nothing processed by the choosing click

  form_.Click(&TForm1::Button1Click);
  EXPECT_EQ(view_.dialogsOpenedWith.size(), 1u);  // no dialog once a file is chosen
  EXPECT_EQ(ReadBytes(InSource("decode.bin")), Xored(data, 0x5A));
  EXPECT_TRUE(fs::is_empty(startDir()));
  EXPECT_TRUE(view_.boxes.empty());
  EXPECT_TRUE(view_.progressLabels.empty());  // a small file shows no progress
}

TEST_F(FormTest, CancelledFirstCreateFileChangesNothing) {
  view_.dialogAnswers.push_back(std::nullopt);
  form_.Click(&TForm1::Button1Click);
  EXPECT_EQ(view_.dialogsOpenedWith.size(), 1u);
  EXPECT_TRUE(SourceFileName.empty());
  EXPECT_TRUE(view_.pathTexts.empty());
  EXPECT_TRUE(view_.folders.empty());
  EXPECT_EQ(fs::current_path(), startDir());
}

TEST_F(FormTest, CancelledDialogKeepsTheChoiceAndShowsItAgain) {
  const std::string chosen = ChooseNewSource("kept.dat", "abc");
  view_.dialogAnswers.push_back(std::nullopt);
  form_.Click(&TForm1::Button2Click);

  EXPECT_EQ(view_.dialogsOpenedWith, (std::vector<std::string>{"", chosen}));  // opens with the last choice
  EXPECT_EQ(SourceFileName, chosen);
  EXPECT_EQ(view_.pathTexts, (std::vector<std::string>{chosen, chosen}));
  EXPECT_EQ(view_.folders.size(), 1u);
}

TEST_F(FormTest, CancelledDialogBeforeAnyChoiceLeavesThePathBoxEmpty) {
  view_.dialogAnswers.push_back(std::nullopt);
  form_.Click(&TForm1::Button2Click);
  EXPECT_EQ(view_.pathTexts, std::vector<std::string>{""});
  EXPECT_TRUE(SourceFileName.empty());
}

TEST_F(FormTest, ANewChoiceReplacesTheOldAndMovesTheCurrentDirectory) {
  ChooseNewSource("first.bin", "1");
  fs::create_directory(temp_ / "other");
  WriteBytes(temp_ / "other" / "second.txt", "2");
  view_.dialogAnswers.push_back((temp_ / "other" / "second.txt").string());
  form_.Click(&TForm1::Button2Click);
  form_.Click(&TForm1::Button1Click);

  EXPECT_EQ(SourceFileName, (temp_ / "other" / "second.txt").string());
  EXPECT_EQ(ReadBytes(temp_ / "other" / "decode.txt"), Xored("2", 0x5A));
  EXPECT_FALSE(fs::exists(InSource("decode.bin")));
}

TEST_F(FormTest, TheKeyTextIsReadAtEachClick) {
  const std::string data = testsupport::RandomBytes(500);
  ChooseNewSource("a.bin", data);
  for (const auto& [key, byte] : std::vector<std::pair<std::string, unsigned char>>{{"5A", 0x5A}, {"1ff", 0xFF}, {"0", 0}}) {
    view_.keyText = key;
    form_.Click(&TForm1::Button1Click);
    EXPECT_EQ(ReadBytes(InSource("decode.bin")), Xored(data, byte)) << key;
  }
  EXPECT_EQ(view_.dialogsOpenedWith.size(), 1u);
}

TEST_F(FormTest, InvalidKeyShowsOneBoxUnderTheApplicationTitleAndLeavesTheOutput) {
  ChooseNewSource("a.bin", "data");
  WriteBytes(InSource("decode.bin"), "previous output");
  view_.keyText = "zz";
  form_.Click(&TForm1::Button1Click);

  ASSERT_EQ(view_.boxes.size(), 1u);
  EXPECT_EQ(view_.boxes[0].caption, kTitle);
  // The message as it is, then what a key is.
  EXPECT_EQ(view_.boxes[0].text, "'$zz' is not a valid integer value.\nThe key is a hexadecimal number, for example 5A.");
  EXPECT_EQ(ReadBytes(InSource("decode.bin")), "previous output");

  // The window goes on: the next click with a good key decodes.
  view_.keyText = "5A";
  form_.Click(&TForm1::Button1Click);
  EXPECT_EQ(ReadBytes(InSource("decode.bin")), Xored("data", 0x5A));
  EXPECT_EQ(view_.boxes.size(), 1u);
}

TEST_F(FormTest, DeletedSourceGivesOneSystemErrorBoxAndNoDialog) {
  ChooseNewSource("gone.bin", "data");
  fs::remove(InSource("gone.bin"));
  form_.Click(&TForm1::Button1Click);

  ASSERT_EQ(view_.boxes.size(), 1u);  // no second box after the failed open
  EXPECT_EQ(view_.boxes[0].caption, kSystemErrorCaption);
  // "CreateFile error: " + the system's text, then the file on a line of its own.
  const std::string& text = view_.boxes[0].text;
  const std::size_t newline = text.find('\n');
  ASSERT_NE(newline, std::string::npos) << text;
  EXPECT_EQ(text.rfind("CreateFile error: ", 0), 0u) << text;
  EXPECT_GT(newline, std::string("CreateFile error: ").size()) << text;
  EXPECT_EQ(text.substr(newline + 1), SourceFileName);
  EXPECT_EQ(view_.dialogsOpenedWith.size(), 1u);
  EXPECT_TRUE(TemporaryFilesIn(sourceDir()).empty());
}

TEST_F(FormTest, AClickWhileAModalWindowIsOpenIsDropped) {
  ChooseNewSource("a.bin", "data");
  view_.modalWindowOpen = true;
  form_.Click(&TForm1::Button1Click);
  form_.Click(&TForm1::Button2Click);
  EXPECT_FALSE(fs::exists(InSource("decode.bin")));
  EXPECT_EQ(view_.dialogsOpenedWith.size(), 1u);
  EXPECT_EQ(view_.pathTexts.size(), 1u);
}

// A view whose key box fails in some way: the error display shows what escaped.
struct RaisedCase {
  std::function<void()> raise;
  const char* shown;
};
void PrintTo(const RaisedCase& c, std::ostream* out) { *out << c.shown; }

class RaisedErrorTest : public FormTest, public ::testing::WithParamInterface<RaisedCase> {};

TEST_P(RaisedErrorTest, AnErrorEscapingACommandIsShownOnceUnderTheTitle) {
  ChooseNewSource("a.bin", "data");
  struct ThrowingView : FakeView {
    std::function<void()> raise;
    std::string KeyText() override {
      raise();
      return "5A";
    }
  } view;
  view.raise = GetParam().raise;
  TForm1 form(view, kTitle);
  form.Click(&TForm1::Button1Click);
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_EQ(view.boxes[0].caption, kTitle);
  EXPECT_EQ(view.boxes[0].text, GetParam().shown);
  EXPECT_FALSE(form.Decoding());
}

INSTANTIATE_TEST_SUITE_P(
    Errors, RaisedErrorTest,
    ::testing::Values(RaisedCase{[] { throw std::bad_alloc(); }, "Out of memory."},
                      RaisedCase{[] { throw std::runtime_error("Range check error"); }, "Range check error."},
                      RaisedCase{[] { throw std::runtime_error("Ends with a dot."); }, "Ends with a dot."},
                      RaisedCase{[] { throw 42; }, "Unknown error."}));

// A source of several blocks with a clock that moves 200 ms per block.
class ProgressTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    data_ = testsupport::RandomBytes(5 * decoding::kDecodeBlockSize + 17);
    ChooseNewSource("big.bin", data_);
    WriteBytes(InSource("decode.bin"), "previous output");
    // A replacement with a name, where POSIX would make an unnamed one: a
    // stopped decode that forgot it would leave it behind, to be seen.
    decoding::fileio::ForceNamedTemporaryFiles(true);
    decoding::fileio::SetFaultInjector([this](decoding::fileio::FileOperation op) {
      if (op == decoding::fileio::FileOperation::kRead) nowMs_ += 200;
      return std::error_code{};
    });
  }
  std::string data_;
};

TEST_F(ProgressTest, ALongDecodeShowsProgressAfterTheDelayAndClosesIt) {
  form_.Click(&TForm1::Button1Click);
  EXPECT_EQ(view_.progressLabels, std::vector<std::string>{"Decoding big.bin"});
  ASSERT_FALSE(view_.progressPercents.empty());
  EXPECT_GT(view_.progressPercents.front(), 0);  // not shown for the first block (200 ms)
  EXPECT_EQ(view_.progressPercents.back(), 100);
  EXPECT_TRUE(std::is_sorted(view_.progressPercents.begin(), view_.progressPercents.end()));
  EXPECT_EQ(view_.progressHidden, 1);
  EXPECT_EQ(ReadBytes(InSource("decode.bin")), Xored(data_, 0x5A));
  EXPECT_FALSE(form_.Decoding());
}

TEST_F(ProgressTest, CancelKeepsTheOldOutputAndLeavesNoTemporaryFile) {
  view_.onProgressUpdate = [](int) { return false; };
  form_.Click(&TForm1::Button1Click);
  EXPECT_EQ(view_.progressPercents.size(), 1u);
  EXPECT_EQ(view_.progressHidden, 1);
  EXPECT_EQ(ReadBytes(InSource("decode.bin")), "previous output");
  EXPECT_TRUE(TemporaryFilesIn(sourceDir()).empty());
  EXPECT_TRUE(view_.boxes.empty());
  EXPECT_EQ(view_.closed, 0);
}

TEST_F(ProgressTest, ClosingDuringADecodeCancelsItThenClosesTheWindow) {
  bool mayClose = true;
  view_.onProgressUpdate = [&](int) {
    mayClose = form_.CloseQuery();  // the user closes the window while events are handled
    EXPECT_EQ(view_.closed, 0);
    return true;
  };
  form_.Click(&TForm1::Button1Click);
  EXPECT_FALSE(mayClose);
  EXPECT_EQ(view_.closed, 1);
  EXPECT_EQ(view_.progressHidden, 1);
  EXPECT_EQ(ReadBytes(InSource("decode.bin")), "previous output");
  EXPECT_TRUE(TemporaryFilesIn(sourceDir()).empty());
  EXPECT_TRUE(form_.CloseQuery());  // idle again
}

TEST_F(ProgressTest, ClicksArrivingDuringADecodeAreDropped) {
  view_.onProgressUpdate = [&](int) {
    form_.Click(&TForm1::Button2Click);
    form_.Click(&TForm1::Button1Click);
    return true;
  };
  form_.Click(&TForm1::Button1Click);
  EXPECT_EQ(view_.dialogsOpenedWith.size(), 1u);
  EXPECT_EQ(view_.pathTexts.size(), 1u);
  EXPECT_EQ(ReadBytes(InSource("decode.bin")), Xored(data_, 0x5A));
}

// "Guess key" on files encoded with a known key.
struct GuessCase {
  const char* name;
  std::string plain;
  unsigned char key;
  bool sure;  // a high-confidence guess: no box
};

void PrintTo(const GuessCase& c, std::ostream* os) { *os << c.name; }

std::string FixtureBytes(const std::string& name) {
  for (const auto& f : testsupport::GuessFixtures())
    if (f.name == name) return f.bytes;
  ADD_FAILURE() << "no fixture " << name;
  return {};
}

// A program's bytes without their format's signature: found by statistics only.
std::string UnknownBinary() {
  std::string bytes = testsupport::fixturebytes::ElfExecutable();
  bytes.replace(0, 4, "\x01\x02\x03\x04");
  return bytes;
}

class GuessKeyTest : public FormTest, public ::testing::WithParamInterface<GuessCase> {};

TEST_P(GuessKeyTest, FillsTheKeyBoxAndAsksFirstOnlyForAGuessThatIsNotSure) {
  const GuessCase& c = GetParam();
  ChooseNewSource("encoded.bin", Xored(c.plain, c.key));
  view_.keyText = "5A";
  if (!c.sure) view_.questionAnswers.push_back(true);
  form_.Click(&TForm1::GuessKeyClick);

  ASSERT_EQ(view_.keyTextsSet.size(), 1u);
  EXPECT_EQ(view_.keyTextsSet[0], decoding::KeyText(c.key));
  EXPECT_TRUE(view_.boxes.empty());
  EXPECT_TRUE(view_.infoBoxes.empty());
  if (c.sure) {
    EXPECT_TRUE(view_.questions.empty());
  } else {
    ASSERT_EQ(view_.questions.size(), 1u);
    EXPECT_EQ(view_.questions[0].caption, kTitle);
    const std::string& text = view_.questions[0].text;
    EXPECT_NE(text.find("Key " + decoding::KeyText(c.key) + " ("), std::string::npos) << text;
    EXPECT_NE(text.find("\nRunner-up: "), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("Use key " + decoding::KeyText(c.key) + "?")) << text;
  }
  EXPECT_TRUE(fs::is_empty(startDir()));
  EXPECT_FALSE(fs::exists(InSource("decode.bin")));  // guessing decodes nothing
}

INSTANTIATE_TEST_SUITE_P(
    EncodedFiles, GuessKeyTest,
    ::testing::Values(GuessCase{"PngImage", FixtureBytes("image.png"), 0x3C, true},
                      GuessCase{"ElfProgram", FixtureBytes("program"), 0xA7, true},
                      GuessCase{"BinaryWithoutKnownSignature", UnknownBinary(), 0x5A, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FormTest, GuessKeyIsEnabledOnlyOnceAFileIsChosenAndDoesNothingBefore) {
  EXPECT_FALSE(TForm1::GuessKeyEnabled());
  form_.Click(&TForm1::GuessKeyClick);  // FakeView fails the test on any dialog
  EXPECT_TRUE(view_.keyTextsSet.empty());
  EXPECT_TRUE(view_.boxes.empty());

  ChooseNewSource("dump.bin", "abc");
  EXPECT_TRUE(TForm1::GuessKeyEnabled());
}

// "About xordecode…": one box with the build's version, copyright and
// licence, before and after a file is chosen; the choice stays.
TEST_F(FormTest, AboutShowsTheVersionCopyrightAndLicence) {
  for (const bool chosen : {false, true}) {
    if (chosen) ChooseNewSource("dump.bin", "abc");
    const std::string source = SourceFileName;
    view_.infoBoxes.clear();
    form_.Click(&TForm1::AboutClick);
    ASSERT_EQ(view_.infoBoxes.size(), 1u);
    EXPECT_EQ(view_.infoBoxes[0].caption, "About xordecode");
    const std::string& text = view_.infoBoxes[0].text;
    EXPECT_EQ(text.rfind("xordecode " XORDECODE_PROJECT_VERSION "\n", 0), 0u) << text;
    EXPECT_NE(text.find("\nCopyright (c) 2026 The xordecode authors\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nLicence: MIT License"), std::string::npos) << text;
    EXPECT_TRUE(view_.questions.empty() && view_.boxes.empty());
    EXPECT_EQ(SourceFileName, source);
  }
}

// A guess that is not sure replaces the typed key only after a Yes; with
// nothing to go by the key stays and a box says why.
struct UnsureGuessCase {
  const char* name;
  std::string bytes;
  std::optional<bool> answer;  // the question's answer; nothing: no question expected
  bool replaced;
  const char* boxStart;  // the start of the question or of the notice
};
void PrintTo(const UnsureGuessCase& c, std::ostream* os) { *os << c.name; }

class UnsureGuessTest : public FormTest, public ::testing::WithParamInterface<UnsureGuessCase> {};

TEST_P(UnsureGuessTest, KeepsTheTypedKeyUnlessTheUserSaysYes) {
  const UnsureGuessCase& c = GetParam();
  ChooseNewSource("dump.bin", c.bytes);
  view_.keyText = "5A";
  if (c.answer) view_.questionAnswers.push_back(*c.answer);
  form_.Click(&TForm1::GuessKeyClick);

  EXPECT_TRUE(view_.boxes.empty());
  const std::vector<ErrorBox>& shown = c.answer ? view_.questions : view_.infoBoxes;
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, kTitle);
  EXPECT_EQ(shown[0].text.rfind(c.boxStart, 0), 0u) << shown[0].text;
  EXPECT_EQ(view_.questions.size() + view_.infoBoxes.size(), 1u);
  if (c.replaced) {
    ASSERT_EQ(view_.keyTextsSet.size(), 1u);
    EXPECT_NE(shown[0].text.find("Use key " + view_.keyTextsSet[0] + "?"), std::string::npos) << shown[0].text;
  } else {
    EXPECT_TRUE(view_.keyTextsSet.empty());
    EXPECT_EQ(view_.keyText, "5A");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sources, UnsureGuessTest,
    ::testing::Values(
        UnsureGuessCase{"RandomBytesAnsweredNo", testsupport::RandomBytes(8192), false, false,
                        "This key is not a sure guess.\nKey "},
        UnsureGuessCase{"RandomBytesAnsweredYes", testsupport::RandomBytes(8192), true, true,
                        "This key is not a sure guess.\nKey "},
        UnsureGuessCase{"EmptyFile", "", std::nullopt, false, "The file is empty: there is nothing to guess"}),
    [](const auto& info) { return std::string(info.param.name); });

// A source that cannot be read gives the usual error box with its path; the key stays.
struct GuessFaultCase {
  const char* name;
  bool deleted;  // else every read fails
  const char* prefix;
};

void PrintTo(const GuessFaultCase& c, std::ostream* os) { *os << c.name; }

class GuessKeyFaultTest : public FormTest, public ::testing::WithParamInterface<GuessFaultCase> {};

TEST_P(GuessKeyFaultTest, ShowsTheSystemErrorBoxWithThePathAndKeepsTheKey) {
  const GuessFaultCase& c = GetParam();
  const std::string path = ChooseNewSource("dump.bin", testsupport::RandomBytes(100));
  if (c.deleted) {
    fs::remove(path);
  } else {
    decoding::fileio::SetFaultInjector([](decoding::fileio::FileOperation op) {
      return op == decoding::fileio::FileOperation::kRead ? std::make_error_code(std::errc::io_error)
                                                          : std::error_code{};
    });
  }
  view_.keyText = "5A";
  form_.Click(&TForm1::GuessKeyClick);

  ASSERT_EQ(view_.boxes.size(), 1u);
  EXPECT_EQ(view_.boxes[0].caption, kSystemErrorCaption);
  EXPECT_EQ(view_.boxes[0].text.rfind(c.prefix, 0), 0u) << view_.boxes[0].text;
  EXPECT_TRUE(view_.boxes[0].text.ends_with("\n" + path)) << view_.boxes[0].text;
  EXPECT_TRUE(view_.keyTextsSet.empty());
  EXPECT_TRUE(view_.infoBoxes.empty());
  EXPECT_TRUE(view_.questions.empty());
}

INSTANTIATE_TEST_SUITE_P(Sources, GuessKeyFaultTest,
                         ::testing::Values(GuessFaultCase{"Deleted", true, "CreateFile error: "},
                                           GuessFaultCase{"ReadFails", false, "ReadFile error: "}),
                         [](const auto& info) { return std::string(info.param.name); });

// Presses as the window receives them, one multi-click after another: which
// are dropped. Limits: 500 ms, 2 px (FakeView).
using Target = TForm1::PressTarget;
struct PressStep {
  std::int64_t timeMs;
  int x;
  Target target;
  bool dropped;
};
struct PressCase {
  const char* name;
  std::vector<PressStep> steps;
};
void PrintTo(const PressCase& c, std::ostream* os) { *os << c.name; }

class DropPressTest : public FormTest, public ::testing::WithParamInterface<PressCase> {};

TEST_P(DropPressTest, DropsTheRestOfAMultiClickThatWouldChooseOrDecodeAgain) {
  for (std::size_t i = 0; i < GetParam().steps.size(); ++i) {
    const PressStep& step = GetParam().steps[i];
    EXPECT_EQ(form_.DropPress({step.timeMs, step.x, 40}, step.target), step.dropped) << "press " << i;
  }
}

constexpr Target kCreate = Target::kCreateFile, kDialog = Target::kOpenDialog, kOther = Target::kElsewhere;

INSTANTIATE_TEST_SUITE_P(
    Sequences, DropPressTest,
    ::testing::Values(
        // "..." opens the dialog at the first press; the rest lands in it.
        PressCase{"DoubleClickIntoTheDialog", {{1000, 10, kOther, false}, {1200, 10, kDialog, true}}},
        PressCase{"TripleClickIntoTheDialog",
                  {{1000, 10, kOther, false}, {1200, 10, kDialog, true}, {1400, 11, kDialog, true}}},
        PressCase{"LaterClickInTheDialogCounts", {{1000, 10, kOther, false}, {1500, 10, kDialog, false}}},
        PressCase{"ClickElsewhereInTheDialogCounts", {{1000, 10, kOther, false}, {1200, 13, kDialog, false}}},
        PressCase{"DoubleClickWithinTheDialogCounts", {{1000, 10, kDialog, false}, {1200, 10, kDialog, false}}},
        PressCase{"DoubleClickOnCreateFileDecodesOnce", {{1000, 10, kCreate, false}, {1200, 10, kCreate, true}}},
        PressCase{"TripleClickOnCreateFileDecodesOnce",
                  {{1000, 10, kCreate, false}, {1200, 10, kCreate, true}, {1400, 10, kCreate, true}}},
        PressCase{"CreateFileClickedAgainLater",
                  {{1000, 10, kCreate, false}, {1200, 10, kCreate, true}, {1800, 10, kCreate, false}}},
        // Nothing chosen: Create File opens the dialog, which is then under the pointer.
        PressCase{"DoubleClickOnCreateFileIntoTheDialog", {{1000, 10, kCreate, false}, {1200, 10, kDialog, true}}},
        PressCase{"DoubleClickElsewhereCounts", {{1000, 10, kOther, false}, {1200, 10, kOther, false}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FormTest, APressAfterTheDialogClosedStartsANewClick) {
  view_.doubleClick = {500, 4, 4};
  // A double-click on "Create File" with nothing chosen: the first press opens
  // the dialog, which the user dismisses; a quick click right after it must
  // open the dialog again, not count as the third press of the double-click.
  EXPECT_FALSE(form_.DropPress({1000, 10, 40}, kCreate));
  EXPECT_TRUE(form_.DropPress({1150, 10, 40}, kCreate));
  view_.dialogAnswers.push_back(std::nullopt);
  form_.Click(&TForm1::Button1Click);
  EXPECT_FALSE(form_.DropPress({1300, 10, 40}, kCreate));
}

TEST_F(FormTest, DropPressUsesTheSystemsLimitsAsTheyAreNow) {
  view_.doubleClick = {200, 2, 2};
  EXPECT_FALSE(form_.DropPress({1000, 10, 40}, kCreate));
  EXPECT_FALSE(form_.DropPress({1300, 10, 40}, kCreate));  // a slow double-click of this system is two clicks
  view_.doubleClick = {900, 2, 2};
  EXPECT_TRUE(form_.DropPress({2000, 10, 40}, kCreate));
}

// A file named on the command line or dropped onto the window is taken as a
// name confirmed in the dialog: made absolute against the current directory,
// its folder the current one; "Create File" then decodes it.
TEST_F(FormTest, FileFromTheCommandLineOrADropIsTakenAsAConfirmedOne) {
  const std::string data = testsupport::RandomBytes(3000);
  WriteBytes(InSource("dump.bin"), data);
  WriteBytes(InSource("other.bin"), data);
  struct Case {
    std::string what;
    std::vector<std::string> paths;  // one: the command line; several: a drop
    bool taken;
    std::string expected;  // SourceFileName afterwards
  };
  const std::string relative = (fs::path("..") / "src" / "dump.bin").string();
#ifdef _WIN32
  // Windows resolves ".." in the text (GetFullPathNameW), as its dialog does.
  const std::string absolute = (startDir() / relative).lexically_normal().string();
#else
  // POSIX keeps it: "start" may be a link, and ".." is then taken from its target.
  const std::string absolute = (startDir() / relative).string();
#endif
  const std::vector<Case> cases = {
      {"relative name", {relative}, true, absolute},
      {"missing file, accepted as a typed name", {InSource("gone.bin").string()}, true, InSource("gone.bin").string()},
      {"drop of several: the first", {InSource("other.bin").string(), InSource("dump.bin").string()}, true,
       InSource("other.bin").string()},
      {"drop of a folder", {sourceDir().string(), InSource("dump.bin").string()}, false, ""},
      {"empty drop", {}, false, ""},
  };
  for (const Case& c : cases) {
    SourceFileName.clear();
    cwd_.emplace(startDir());
    view_.pathTexts.clear();
    view_.folders.clear();
    const bool taken = c.paths.size() == 1 ? form_.OpenFile(c.paths.front()) : form_.DropFiles(c.paths);
    EXPECT_EQ(taken, c.taken) << c.what;
    EXPECT_EQ(SourceFileName, c.expected) << c.what;
    EXPECT_EQ(view_.pathTexts, c.taken ? std::vector<std::string>{c.expected} : std::vector<std::string>{}) << c.what;
    EXPECT_EQ(view_.folders, c.taken ? std::vector<std::string>{fs::path(c.expected).parent_path().string()}
                                     : std::vector<std::string>{})
        << c.what;
  }
  // The command-line file is decoded by the first "Create File", no dialog.
  SourceFileName.clear();
  ASSERT_TRUE(form_.OpenFile(InSource("dump.bin").string()));
  form_.Click(&TForm1::Button1Click);
  EXPECT_TRUE(view_.dialogsOpenedWith.empty());
  EXPECT_EQ(ReadBytes(InSource("decode.bin")), Xored(data, 0x5A));
  // What a drag may offer: a file, not a folder; nothing while a box is open.
  EXPECT_TRUE(form_.AcceptsDrop({InSource("other.bin").string()}));
  EXPECT_FALSE(form_.AcceptsDrop({sourceDir().string()}));
  view_.modalWindowOpen = true;
  EXPECT_FALSE(form_.AcceptsDrop({InSource("other.bin").string()}));
  EXPECT_FALSE(form_.OpenFile(InSource("other.bin").string()));
  EXPECT_FALSE(form_.DropFiles({InSource("other.bin").string()}));
  EXPECT_EQ(SourceFileName, InSource("dump.bin").string());
}

}  // namespace

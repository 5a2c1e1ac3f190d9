// SPDX-License-Identifier: MIT
#include "ui/form/Unit1.h"

#include <chrono>
#include <utility>

#include "decoding/key_guess_file.h"
#include "platform/file_io.h"
#include "platform/path_delimiters.h"
#include "rules/key_rules.h"
#include "rules/messages.h"
#include "rules/path_text.h"
#include "ui/form/form_rules.h"

std::string SourceFileName;

std::int64_t TForm1::SteadyClockMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

TForm1::TForm1(TFormView& view, std::string applicationTitle, Clock clock)
    : view_(view), applicationTitle_(std::move(applicationTitle)), clock_(std::move(clock)) {}

bool TForm1::ChooseSourceFile() {
  // The dialog opens with the last confirmed name filled in.
  std::optional<std::string> chosen = view_.ExecuteOpenDialog(SourceFileName);
  // Closing the dialog ends any multi-click: the next press is a new decision
  // however soon it comes, e.g. "Create File" again right after Escape.
  lastPress_.reset();
  if (!chosen || chosen->empty()) return false;
  TakeSourceFile(std::move(*chosen));
  return true;
}

void TForm1::TakeSourceFile(std::string path) {
  SourceFileName = std::move(path);
  // The output is written to the current directory: beside the chosen file.
  const std::string folder(decoding::FolderOf(SourceFileName, decoding::platform::kNativePathDelimiters));
  if (!folder.empty()) view_.SetCurrentFolder(folder);
}

bool TForm1::OpenFile(const std::string& path) {
  if (path.empty() || decoding_ || view_.ModalWindowOpen()) return false;
  // Relative to the current directory as it is now, before it moves.
  TakeSourceFile(decoding::fileio::AbsolutePath(path));
  view_.SetPathText(SourceFileName);
  return true;
}

bool TForm1::AcceptsDrop(const std::vector<std::string>& paths) {
  return !paths.empty() && !paths.front().empty() && !decoding_ && !view_.ModalWindowOpen() &&
         !decoding::fileio::IsFolder(paths.front());
}

bool TForm1::DropFiles(const std::vector<std::string>& paths) {
  return AcceptsDrop(paths) && OpenFile(paths.front());
}

void TForm1::Button2Click() {
  ChooseSourceFile();
  view_.SetPathText(SourceFileName);  // a cancelled dialog shows the old choice again
}

void TForm1::Button1Click() {
  if (SourceFileName.empty()) {
    if (ChooseSourceFile()) view_.SetPathText(SourceFileName);
    return;  // this click only chooses; the next one decodes
  }
  // An invalid key raises ConversionError; it is left to the error display.
  DecodeInto(decoding::fileio::AbsolutePath(std::string(decoding::DecodedFileName(
                 SourceFileName, decoding::platform::kNativePathDelimiters))),
             view_.KeyText());
}

void TForm1::DecodeToClick() {
  if (SourceFileName.empty()) {
    if (!ChooseSourceFile()) return;
    view_.SetPathText(SourceFileName);
  }
  const std::string keyText = view_.KeyText();
  // A key that is no key is said before the user picks a place for nothing.
  decoding::ParseKeyText(keyText);
  const auto output = AskForPlace(
      std::string(decoding::DecodedFileName(SourceFileName, decoding::platform::kNativePathDelimiters)));
  if (output) DecodeInto(*output, keyText);
}

std::optional<std::string> TForm1::AskForPlace(const std::string& name) {
  auto chosen = view_.ExecuteSaveDialog(view_.DocumentsFolder(), name);
  // As after the open dialog: the next press is a new decision.
  lastPress_.reset();
  if (!chosen || chosen->empty()) return std::nullopt;
  return chosen;
}

void TForm1::DecodeInto(std::string output, const std::string& keyText) {
  for (;;) {
    const DecodeOutcome outcome = DecodeSource(output, keyText);
    if (outcome.status == decoding::DecodeStatus::kDone) {
      const auto& delimiters = decoding::platform::kNativePathDelimiters;
      view_.ShowNote(form::WroteNoteText(decoding::FileNameOf(output, delimiters), outcome.bytes,
                                         decoding::FolderOf(output, delimiters)));
      return;
    }
    // The error box has said why; a place the user can write to is the way on.
    if (!outcome.outputFailed) return;
    if (!view_.AskYesNo(applicationTitle_, std::string(form::kSaveElsewhereQuestion))) return;
    auto elsewhere = AskForPlace(std::string(decoding::FileNameOf(output, decoding::platform::kNativePathDelimiters)));
    if (!elsewhere) return;
    output = std::move(*elsewhere);
  }
}

void TForm1::AboutClick() { view_.ShowInfoBox(std::string(form::kAboutCaption), form::AboutText()); }

void TForm1::GuessKeyClick() {
  if (!GuessKeyEnabled()) return;
  auto report = [this](const std::string& message, const std::string& path) { ShowSystemError(message, path); };
  const auto prefix = decoding::ReadPrefix(SourceFileName, decoding::kGuessPrefixSize, report);
  if (!prefix) return;  // the error box has said why
  if (prefix->empty()) {
    // Every key "decodes" no bytes equally well; 00 would only look like an answer.
    view_.ShowInfoBox(applicationTitle_, std::string(form::kNothingToGuessText));
    return;
  }
  const auto ranking = decoding::GuessKey(*prefix);
  if (ranking.empty()) return;
  // A typed key is not thrown away for a guess the user has not seen.
  const std::string question = form::GuessQuestionText(ranking);
  if (!question.empty() && !view_.AskYesNo(applicationTitle_, question)) return;
  view_.SetKeyText(decoding::KeyText(ranking.front().key));
}

bool TForm1::DropPress(const form::MousePress& press, PressTarget target) {
  const bool continues = lastPress_ && form::ContinuesMultiClick(*lastPress_, press, view_.DoubleClickLimits());
  lastPress_ = press;
  if (!continues) {
    multiClickStart_ = target;
    return false;
  }
  switch (target) {
    case PressTarget::kOpenDialog:
      // The dialog appeared under the pointer between the presses.
      return multiClickStart_ != PressTarget::kOpenDialog;
    case PressTarget::kCreateFile:
      return multiClickStart_ == PressTarget::kCreateFile;
    case PressTarget::kElsewhere:
      return false;
  }
  return false;
}

TForm1::DecodeOutcome TForm1::DecodeSource(const std::string& output, const std::string& keyText) {
  // Ends the decode's state and closes its progress window on every way out.
  struct Session {
    TForm1& form;
    bool progressShown = false;
    ~Session() {
      if (progressShown) form.view_.HideProgress();
      form.decoding_ = false;
      form.cancelRequested_ = false;
    }
  } session{*this};
  decoding_ = true;
  // An earlier decode's note says nothing about this one.
  view_.ShowNote({});
  DecodeOutcome outcome{decoding::DecodeStatus::kFailed};

  form::ProgressTiming timing(clock_());
  const std::string label =
      "Decoding " + std::string(decoding::FileNameOf(SourceFileName, decoding::platform::kNativePathDelimiters));
  auto progress = [&](std::uint64_t done, std::uint64_t total) {
    outcome.bytes = done;
    if (cancelRequested_) return false;
    if (!timing.Due(clock_())) return true;  // most blocks end here
    if (!session.progressShown) {
      view_.ShowProgress(label);
      session.progressShown = true;
    }
    const bool goOn = view_.UpdateProgress(form::ProgressPercent(done, total));
    return goOn && !cancelRequested_;  // a close request may have come meanwhile
  };
  // A failure is the output's when it names the output, unless the output
  // already stands in place and only its confirmation on disk failed.
  const std::string outputShown = decoding::fileio::AbsolutePath(output);
  auto report = [&](const std::string& message, const std::string& path) {
    outcome.outputFailed = path == outputShown && !message.starts_with(decoding::kUnconfirmedReplacePrefix);
    ShowSystemError(message, path);
  };
  // The window writes regular files only, as under the default name: a FIFO
  // picked in the save dialog would block it with no way to cancel.
  outcome.status = decoding::DecodeFileTo(SourceFileName, output, keyText,
                                          {.reportSystemError = report, .progress = progress},
                                          decoding::OutputName::kDefault);
  if (outcome.status != decoding::DecodeStatus::kFailed) outcome.outputFailed = false;
  return outcome;
}

void TForm1::ShowSystemError(const std::string& message, const std::string& path) {
  view_.ShowErrorBox(std::string(decoding::kErrorBoxCaption), form::SystemErrorBoxText(message, path));
}

void TForm1::ShowRaisedError(std::string_view message) {
  view_.ShowErrorBox(applicationTitle_, decoding::DisplayText(message));
}

void TForm1::Click(void (TForm1::*command)()) {
  // A click queued before a dialog, box or long decode began would otherwise
  // start a second command inside the first one.
  if (decoding_ || view_.ModalWindowOpen()) return;
  try {
    (this->*command)();
  } catch (const decoding::ConversionError& e) {
    // The message as it always was, then what a key is.
    ShowRaisedError(decoding::DisplayText(e.what()) + "\n" + std::string(decoding::kKeyHintText));
  } catch (...) {
    ShowRaisedError(decoding::CaughtExceptionText());
  }
  if (closeRequested_) {
    closeRequested_ = false;
    view_.CloseWindow();
  }
}

bool TForm1::CloseQuery() {
  if (!decoding_) return true;
  cancelRequested_ = true;
  closeRequested_ = true;
  return false;
}

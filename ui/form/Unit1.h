// SPDX-License-Identifier: MIT
// The main window's behaviour without any toolkit: the chosen source, the
// commands "Create File" (Button1Click) and "..." (Button2Click), the error
// display and the progress of a long decode. A front end implements TFormView
// and passes each click to TForm1::Click.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decoding/decode_file.h"
#include "ui/form/form_rules.h"

// The full path (UTF-8) last confirmed in OpenDialog1: empty until the first
// confirmation and never cleared afterwards. It alone decides which file is
// processed; Edit2 only shows it.
extern std::string SourceFileName;

// What the form needs from its window. Every call comes on the window's thread.
class TFormView {
 public:
  virtual ~TFormView() = default;

  // Runs OpenDialog1 with initialName filled in (empty: none); the confirmed
  // full path, or nothing when the user cancelled.
  virtual std::optional<std::string> ExecuteOpenDialog(const std::string& initialName) = 0;
  // Runs the save dialog in folder with name filled in, asking before it
  // overwrites a file; the confirmed full path, or nothing when cancelled.
  virtual std::optional<std::string> ExecuteSaveDialog(const std::string& folder, const std::string& name) = 0;
  // The user's documents folder (the home folder where there is none).
  virtual std::string DocumentsFolder() = 0;
  // Shows text in a small note beside "Create File" for a while
  // (form::kNoteShownMs), in front of nothing and taking neither focus nor
  // clicks, and tells a screen reader; empty text hides the note now.
  virtual void ShowNote(const std::string& text) = 0;
  // Makes folder the process's current directory (where outputs are written).
  virtual void SetCurrentFolder(const std::string& folder) = 0;
  // Sets the text of Edit2, the read-only path box.
  virtual void SetPathText(const std::string& text) = 0;
  // The text of Edit1, the key box, as it is now.
  virtual std::string KeyText() = 0;
  // Replaces the text of Edit1 as one edit that Ctrl+Z (undo) takes back.
  virtual void SetKeyText(const std::string& text) = 0;
  // Shows a modal message box with the error icon and OK; returns once closed.
  virtual void ShowErrorBox(const std::string& caption, const std::string& text) = 0;
  // Shows a modal message box with the information icon and OK; returns once closed.
  virtual void ShowInfoBox(const std::string& caption, const std::string& text) = 0;
  // Shows a modal question box with Yes and No; true for Yes.
  virtual bool AskYesNo(const std::string& caption, const std::string& text) = 0;
  // The system's double-click time and distance, as they are now.
  virtual form::DoubleClickLimits DoubleClickLimits() = 0;
  // True while a dialog or box of the window is open.
  virtual bool ModalWindowOpen() = 0;
  // Opens the progress window with label and a Cancel button; until HideProgress
  // the main window takes no input, but a request to close it reaches CloseQuery.
  virtual void ShowProgress(const std::string& label) = 0;
  // Shows percent (-1: unknown) and handles the pending window events; false
  // once the user asked to cancel.
  virtual bool UpdateProgress(int percent) = 0;
  // Closes the progress window.
  virtual void HideProgress() = 0;
  // Closes the main window, which ends the program.
  virtual void CloseWindow() = 0;
};

class TForm1 {
 public:
  // A monotonic clock in milliseconds.
  using Clock = std::function<std::int64_t()>;
  static std::int64_t SteadyClockMs();

  // applicationTitle captions the error display (see ApplicationTitle).
  TForm1(TFormView& view, std::string applicationTitle, Clock clock = &SteadyClockMs);
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  // "Create File": while nothing is chosen, only runs the dialog; afterwards
  // decodes SourceFileName with the key text as it is now. Raises what the
  // decode raises (an invalid key: decoding::ConversionError).
  void Button1Click();
  // "...": runs the dialog; Edit2 shows the choice, also the old one after a cancel.
  void Button2Click();
  // "Guess key" in the key box's menu: the likeliest key of SourceFileName's
  // first bytes goes into the key box (undoably); a guess that is not of high
  // confidence only after the user said Yes to it. An empty file is said to
  // give nothing to go by, and a file that cannot be read gets the error box;
  // both keep the key.
  void GuessKeyClick();
  // "Decode to…" in the key box's menu: while nothing is chosen, runs the
  // open dialog first, as "Create File" does; then, the key being valid (else
  // ConversionError, before the save dialog), asks where to write, starting
  // in the documents folder with the decode… name, and decodes there.
  void DecodeToClick();
  // "About xordecode…": a box with the version, copyright and licence.
  void AboutClick();
  // A file named on the command line or dropped onto the window, taken as a
  // name confirmed in the dialog: made absolute, its folder the current
  // directory, Edit2 shows it; a missing file is accepted (the decode says
  // so). Ignored (false) while a decode runs or a box is open.
  bool OpenFile(const std::string& path);
  // Whether a drop of paths (local files, in order) would be taken: the
  // first is not a folder, and no decode runs and no box is open.
  bool AcceptsDrop(const std::vector<std::string>& paths);
  // A drop onto the window: the first path is opened (OpenFile) when
  // AcceptsDrop; false when it is not taken.
  bool DropFiles(const std::vector<std::string>& paths);

  // Whether "Guess key" can be chosen: once a file is chosen.
  static bool GuessKeyEnabled() { return !SourceFileName.empty(); }

  // Where a mouse press lands.
  enum class PressTarget { kCreateFile, kOpenDialog, kElsewhere };
  // Every mouse-button press the window's thread receives, before it is
  // handled: true when it is to be dropped, with its release. Dropped are the
  // rest of a multi-click that began outside the open-file dialog and lands in
  // it, and the rest of a multi-click on "Create File" after its first press:
  // nobody means to choose a file or decode twice within one double-click.
  bool DropPress(const form::MousePress& press, PressTarget target);

  // Runs a command as the message loop delivers a click: dropped while a
  // modal window is open (a click queued behind it); an error escaping the
  // command goes to the error display, and the program goes on.
  void Click(void (TForm1::*command)());

  // The error display: message with the final "." rule, under the application title.
  void ShowRaisedError(std::string_view message);

  // The window is asked to close: true when it may close now. During a decode
  // the decode is cancelled and the window closes once it has stopped.
  bool CloseQuery();

  // True while a decode runs (its progress window may be open).
  bool Decoding() const { return decoding_; }

  const std::string& ApplicationTitle() const { return applicationTitle_; }

 private:
  bool ChooseSourceFile();
  void TakeSourceFile(std::string path);
  // How a decode ended; outputFailed when the output could not be made or
  // written (not a failure of the source, nor a cancel).
  struct DecodeOutcome {
    decoding::DecodeStatus status;
    bool outputFailed = false;
    std::uint64_t bytes = 0;
  };
  // Decodes SourceFileName into output (a full path), the note saying where
  // it went; while the output cannot be written, offers another place.
  void DecodeInto(std::string output, const std::string& keyText);
  // Asks for a place (the save dialog, in the documents folder, suggesting
  // name); empty when the user cancelled.
  std::optional<std::string> AskForPlace(const std::string& name);
  DecodeOutcome DecodeSource(const std::string& output, const std::string& keyText);
  void ShowSystemError(const std::string& message, const std::string& path);

  TFormView& view_;
  std::string applicationTitle_;
  Clock clock_;
  bool decoding_ = false;
  bool cancelRequested_ = false;
  bool closeRequested_ = false;
  std::optional<form::MousePress> lastPress_;
  PressTarget multiClickStart_ = PressTarget::kElsewhere;  // where the current multi-click began
};

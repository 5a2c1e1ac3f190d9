// SPDX-License-Identifier: MIT
// The main window in plain Win32: the controls of Form1.ui and what the
// window procedure does with them. It implements TFormView; what the commands
// do is TForm1's. The rest is in units of its own: dpi_layout (the form at
// the window's DPI), input_filter, menus (the key box's, the system menu's
// About, shortcuts, tips), open_dialog, save_dialog, message_box,
// progress_window, decode_note, window_placement, edit_text, dropped_files.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "ui/form/Unit1.h"
#include "ui/win32/decode_note.h"
#include "ui/win32/dpi_layout.h"
#include "ui/win32/input_filter.h"
#include "ui/win32/message_box.h"
#include "ui/win32/progress_window.h"

class Form1Window final : public TFormView {
 public:
  // The window class of the main window.
  static constexpr const wchar_t* kClassName = L"TForm1";

  // applicationTitle captions the error display (see TForm1).
  Form1Window(HINSTANCE instance, std::string applicationTitle);
  ~Form1Window() override;
  Form1Window(const Form1Window&) = delete;
  Form1Window& operator=(const Form1Window&) = delete;

  // Creates and shows the window with the focus in the key box; false (with
  // the last error set) when the system refuses.
  bool Create(int showCommand);
  // Handles a message for the window or its dialogs' keyboard navigation;
  // true when msg has been dealt with.
  bool PreTranslate(MSG& msg);
  // The form's commands (a file from the command line: TForm1::OpenFile).
  TForm1& Form() { return form_; }

  // The Form1Window that hwnd belongs to, found through GWLP_USERDATA of the
  // main window at the end of hwnd's owner chain; nullptr when hwnd is no
  // window of the calling thread's Form1Window. The thread's hooks find the
  // window this way.
  static Form1Window* Of(HWND hwnd);
  // True while a decode shows its progress window (ShowProgress to
  // HideProgress): the one rule of what may run meanwhile. The input filter
  // then drops the main window's input but its frame's; PreTranslate, which
  // the progress loop runs each message through, runs no shortcut and steers
  // the keyboard in the progress window; boxes go over the progress window.
  // TForm1::Click keeps its own rule for the commands.
  bool DecodeRunning() const { return progress_.IsOpen(); }
  // The input filter's verdict on msg, just taken from the queue: true when it is to be dropped.
  bool DropInput(const MSG& msg) { return input_.Drop(msg, hwnd_, DecodeRunning()); }
  // Places box, a window being activated, when it is the message box the window is opening.
  void PlaceBox(HWND box) { boxes_.Place(box); }

  // TFormView
  std::optional<std::string> ExecuteOpenDialog(const std::string& initialName) override;
  std::optional<std::string> ExecuteSaveDialog(const std::string& folder, const std::string& name) override;
  std::string DocumentsFolder() override;
  void ShowNote(const std::string& text) override;
  void SetCurrentFolder(const std::string& folder) override;
  void SetPathText(const std::string& text) override;
  std::string KeyText() override;
  void SetKeyText(const std::string& text) override;
  void ShowErrorBox(const std::string& caption, const std::string& text) override;
  void ShowInfoBox(const std::string& caption, const std::string& text) override;
  bool AskYesNo(const std::string& caption, const std::string& text) override;
  form::DoubleClickLimits DoubleClickLimits() override;
  bool ModalWindowOpen() override { return modalWindows_ > 0; }
  void ShowProgress(const std::string& label) override;
  bool UpdateProgress(int percent) override;
  void HideProgress() override;
  void CloseWindow() override;

 private:
  // Counts a modal window (ModalWindowOpen) while it lives; for a file
  // dialog, presses outside the main window are the dialog's meanwhile.
  struct Modal;

  static LRESULT CALLBACK MainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMain(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  // Returns the chosen path of a file dialog as the form takes it.
  template <typename Run>
  std::optional<std::string> RunFileDialog(Run run);
  // A message box owned by the window (the progress window while it is open), over it.
  int ShowBox(const std::string& caption, const std::string& text, UINT type);
  bool RegisterClasses();
  // The window at a new DPI: its frame at outer, the controls laid out anew.
  void ApplyDpi(UINT dpi, const RECT& outer);
  HWND Control(int id) const { return ::GetDlgItem(hwnd_, id); }

  HINSTANCE instance_;
  HWND hwnd_ = nullptr;
  DpiLayout layout_;
  HWND tooltip_ = nullptr;  // the tooltips of the key box and the buttons
  // While a menu, box or dialog of the window runs: no tooltip, no note.
  void QuietWhileModal(bool modal);
  HWND focus_ = nullptr;    // the control that had the focus when the window was deactivated
  int modalWindows_ = 0;

  TForm1 form_;
  InputFilter input_;
  MessageBoxes boxes_;
  DecodeNote note_;  // after a decode: what was written where
  ProgressWindow progress_;
};

// The error display for an error that escaped a message handler of form's
// window; when not even that can be shown, the message loop goes on regardless.
void ShowEscapedError(TForm1& form, std::string_view message) noexcept;

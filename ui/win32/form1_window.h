// SPDX-License-Identifier: MIT
// The main window in plain Win32: the controls of Form1.ui at their pixel
// positions, the open-file dialog, message boxes and the progress window.
// It implements TFormView; what the commands do is TForm1's.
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

class Form1Window final : public TFormView {
 public:
  // Window classes of the main and the progress window.
  static constexpr const wchar_t* kClassName = L"TForm1";
  static constexpr const wchar_t* kProgressClassName = L"TProgressForm";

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
  static LRESULT CALLBACK MainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK ProgressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMain(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleProgress(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  // Sees every message the thread takes from its queue, also in the modal
  // loops of dialogs and boxes, and turns the ones to drop into WM_NULL.
  static LRESULT CALLBACK GetMessageHook(int code, WPARAM wParam, LPARAM lParam);
  // True when msg, just taken from the queue, is to be dropped.
  bool DropInput(const MSG& msg);
  static UINT_PTR CALLBACK OpenDialogHook(HWND hook, UINT message, WPARAM wParam, LPARAM lParam);
  // The open-file dialog itself, subclassed to take names past MAX_PATH.
  static LRESULT CALLBACK OpenDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                         DWORD_PTR self);
  // A message box owned by the window (the progress window while it is open), over it.
  int ShowBox(const std::string& caption, const std::string& text, UINT type);
  static LRESULT CALLBACK MessageBoxHook(int code, WPARAM wParam, LPARAM lParam);
  bool RegisterClasses();
  // The window at a new DPI: its frame at outer, the controls laid out anew.
  void ApplyDpi(UINT dpi, const RECT& outer);
  HWND Control(int id) const { return ::GetDlgItem(hwnd_, id); }

  HINSTANCE instance_;
  HWND hwnd_ = nullptr;
  DpiLayout layout_;
  HWND tooltip_ = nullptr;  // the tooltips of the key box and the buttons
  HWND focus_ = nullptr;  // the control that had the focus when the window was deactivated
  int modalWindows_ = 0;
  HHOOK messageHook_ = nullptr;
  bool openDialogShown_ = false;  // the open-file or the save dialog runs
  bool dropRelease_ = false;      // the last press was dropped; so is its release
  std::wstring longChoice_;       // a name past MAX_PATH confirmed in the dialog

  DecodeNote note_;  // after a decode: what was written where

  HWND progress_ = nullptr;
  HWND progressBar_ = nullptr;
  bool progressCancelled_ = false;

  TForm1 form_;
};

// The error display for an error that escaped a message handler of form's
// window; when not even that can be shown, the message loop goes on regardless.
void ShowEscapedError(TForm1& form, std::string_view message) noexcept;

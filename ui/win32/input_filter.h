// SPDX-License-Identifier: MIT
// The window's input rules, applied to every message its thread takes from
// the queue: in the message loop, in the progress loop and in the modal
// loops of dialogs and boxes alike. While a decode runs the main window
// takes no input but its frame's; and a press that the form's press rule
// (TForm1::DropPress) rejects is dropped with its release. A dropped message
// becomes WM_NULL.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "ui/form/Unit1.h"

class InputFilter {
 public:
  // The rules for form's window, whose "Create File" button has the id createFileId.
  InputFilter(TForm1& form, int createFileId) : form_(form), createFileId_(createFileId) {}
  ~InputFilter();
  InputFilter(const InputFilter&) = delete;
  InputFilter& operator=(const InputFilter&) = delete;

  // Starts seeing the calling thread's messages; each one goes to the
  // DropInput of the Form1Window it concerns (Form1Window::Of).
  void Watch();
  // A file dialog (the open or the save dialog) runs while shown is true:
  // presses outside the main window are the dialog's.
  void SetFileDialogShown(bool shown) { fileDialogShown_ = shown; }
  // True when msg, just taken from the queue, is to be dropped. mainWindow is
  // the window's top-level window; decodeRunning, Form1Window::DecodeRunning.
  bool Drop(const MSG& msg, HWND mainWindow, bool decodeRunning);

 private:
  static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);

  TForm1& form_;
  int createFileId_;
  HHOOK hook_ = nullptr;
  bool fileDialogShown_ = false;
  bool dropRelease_ = false;  // the last press was dropped; so is its release
};

// SPDX-License-Identifier: MIT
// The progress window of a long decode: the file's name, a bar and Cancel,
// beside the main window so that the main window's caption buttons stay in
// reach. Cancel, Escape and its close box ask the decode to stop. When it
// appears and how often it is refreshed is the form's concern; what the main
// window may do meanwhile is Form1Window::DecodeRunning's.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <functional>
#include <string>

#include "ui/win32/dpi_layout.h"

class ProgressWindow {
 public:
  // The window class.
  static constexpr const wchar_t* kClassName = L"TProgressForm";

  ProgressWindow() = default;
  ~ProgressWindow();
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;

  // Registers the window class with like's icon, cursor and background; false when the system refuses.
  static bool Register(WNDCLASSEXW like);
  // Opens the window owned by owner and beside it, label above the bar, at
  // layout's DPI and in its font; false when the system refuses (the decode
  // goes on without it). Clears an earlier cancel request either way.
  bool Open(HWND owner, HINSTANCE instance, const std::wstring& label, const DpiLayout& layout);
  // Whether the window stands (from Open to Close).
  bool IsOpen() const { return window_ != nullptr; }
  // The window, or nullptr when it is not open.
  HWND Handle() const { return window_; }
  // Shows percent on the bar; -1 (not known) turns it into a marquee.
  void SetPercent(int percent);
  // Whether Cancel, Escape or the close box asked to stop since Open.
  bool CancelRequested() const { return cancelRequested_; }
  // Moves through its controls for msg as a dialog does (Tab, Escape,
  // Enter); true when msg was taken.
  bool Navigate(MSG& msg);
  // Gives its controls font (the window's DPI changed).
  void SetFont(HFONT font);
  // Destroys the window; the owner is activated again when it was active.
  void Close();

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  HWND owner_ = nullptr;
  HWND window_ = nullptr;
  HWND bar_ = nullptr;
  bool cancelRequested_ = false;
};

// The progress loop: handles the thread's pending messages, each one first
// offered to preTranslate (true: it has been dealt with); a WM_QUIT ends it
// and is posted again for the outer loop.
void HandlePendingMessages(const std::function<bool(MSG&)>& preTranslate);

// SPDX-License-Identifier: MIT
// The window's message boxes: each owned by a window of it, so that it is
// modal to that window (no click reaches it meanwhile), and placed over that
// window once, not in the middle of the screen; the user may move it after.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>

class MessageBoxes {
 public:
  // Shows a box of type (MB_ICONERROR | MB_OK…) owned by owner and over it,
  // inside the work area of areaOf; the button chosen (IDOK, IDYES…).
  int Show(HWND owner, HWND areaOf, const std::wstring& caption, const std::wstring& text, UINT type);
  // Places box, a window being activated, when it is the box Show is opening.
  void Place(HWND box);

 private:
  // Sees each window of the thread being activated while Show runs; it finds
  // the window's MessageBoxes through the box's owner (Form1Window::Of).
  static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);

  HWND owner_ = nullptr;   // the owner of the box being opened, until it is placed
  HWND areaOf_ = nullptr;  // the window whose screen the box stays on
};

// SPDX-License-Identifier: MIT
// The note that says where a decode wrote its output: a small tooltip-like
// static control inside the window, in the free room to the right of
// "Create File", shown for a while and then gone. A child of the window, not
// a window of its own: showing or hiding it moves no focus and closes no menu.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>

class DecodeNote {
 public:
  // Control id of the note among the window's children.
  static constexpr int kId = 110;

  // Creates the hidden note in window, beside the child anchor.
  void Create(HWND window, HWND anchor, HINSTANCE instance);
  // Shows text (shortened in the middle where the room is short; the whole
  // text stays its accessible name) for form::kNoteShownMs; empty hides it.
  void Show(const std::wstring& text);
  // Takes font and a new place after the window's layout changed.
  void LayOut(HFONT font, int gap);
  // Colours for WM_CTLCOLORSTATIC of control: the system's tooltip colours
  // for the note (nullptr for any other control).
  HBRUSH Colours(HWND control, HDC dc) const;
  HWND Handle() const { return note_; }

 private:
  static void CALLBACK Expire(HWND note, UINT, UINT_PTR id, DWORD);

  HWND window_ = nullptr;
  HWND anchor_ = nullptr;
  HWND note_ = nullptr;
  int gap_ = 6;
};

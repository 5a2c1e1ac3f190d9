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

  DecodeNote() = default;
  DecodeNote(const DecodeNote&) = delete;
  DecodeNote& operator=(const DecodeNote&) = delete;
  ~DecodeNote();

  // Creates the hidden note in window, beside the child anchor.
  void Create(HWND window, HWND anchor, HINSTANCE instance);
  // Shows text (UTF-8; its folder shortened where the room is short, the
  // whole text staying its accessible name) for form::kNoteShownMs; empty
  // hides it.
  void Show(const std::string& text);
  // Takes its place and font at the window's dpi after its layout changed.
  void LayOut(UINT dpi);
  // Draws the note for WM_DRAWITEM, in the system's tooltip colours; false
  // for another control's item.
  bool Draw(const DRAWITEMSTRUCT& item) const;
  HWND Handle() const { return note_; }

 private:
  static void CALLBACK Expire(HWND note, UINT, UINT_PTR id, DWORD);

  HWND window_ = nullptr;
  HWND anchor_ = nullptr;
  HWND note_ = nullptr;
  HFONT font_ = nullptr;  // the system's tooltip font at the window's DPI; owned
  std::string text_;
  UINT dpi_ = 96;
};

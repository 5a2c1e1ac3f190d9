// SPDX-License-Identifier: MIT
// The form at the window's DPI: the controls of Form1.ui, designed at 96 DPI,
// at their scaled places in the form's font drawn at its size (not
// stretched), and the window's frame around the designed client area. The
// DPI functions of newer Windows are looked up at run time, so the program
// still starts where they are missing.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <memory>
#include <type_traits>

// Sent when the window moved to a monitor of another DPI (or its scale
// changed); older SDKs lack it.
#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

// Deletes a font on every way out.
struct FontDeleter {
  void operator()(HFONT font) const { ::DeleteObject(font); }
};
using FontHandle = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;

// The DPI hwnd is shown at: its monitor's for a per-monitor-aware program,
// else the system's (also for hwnd nullptr).
UINT DpiOf(HWND hwnd);

// The outer frame for a client area of width x height at (left, top), with
// the frame the system draws at dpi around a window of style and exStyle.
RECT OuterRect(int left, int top, int width, int height, DWORD style, DWORD exStyle, UINT dpi);

// The outer frame around the form's designed client area scaled to dpi, at (left, top).
RECT DesignedFrame(int left, int top, DWORD style, DWORD exStyle, UINT dpi);

class DpiLayout {
 public:
  // The DPI in use; the form is designed at 96.
  UINT Dpi() const { return dpi_; }
  // Takes dpi for what is created or laid out from now on.
  void SetDpi(UINT dpi) { dpi_ = dpi; }
  // Pixels at 96 DPI in pixels at the DPI in use.
  int Scaled(int pixels) const;
  // The form's font at the DPI in use; nullptr before the controls exist.
  HFONT Font() const { return font_.get(); }
  // Creates the controls of Form1.ui in window and lays them out.
  void CreateControls(HWND window, HINSTANCE instance);
  // The form's font anew at the DPI in use, and every control of Form1.ui in
  // window at its scaled place (a label sized to its caption). Returns the
  // font it replaces, for the caller to drop once no other control uses it.
  FontHandle LayOut(HWND window);
  // Takes dpi for window, whose frame goes to outer, and lays it out anew
  // (LayOut); returns the font replaced.
  FontHandle Resize(HWND window, UINT dpi, const RECT& outer);

 private:
  UINT dpi_ = 96;
  FontHandle font_;
};

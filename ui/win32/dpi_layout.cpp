// SPDX-License-Identifier: MIT
#include "ui/win32/dpi_layout.h"

#include <string_view>

#include "form1_layout.h"  // generated from Form1.ui

namespace {

// A user32 function of newer Windows (10 1607) looked up at run time, so the
// program still starts where it is missing; nullptr there.
template <typename Function>
Function NewerUser32Function(const char* name) {
  const FARPROC found = ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), name);
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

// The extent of text in font, as a static control draws it.
SIZE TextExtent(HWND control, HFONT font, std::wstring_view text) {
  SIZE size{};
  HDC dc = ::GetDC(control);
  const HGDIOBJ old = ::SelectObject(dc, font);
  ::GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
  ::SelectObject(dc, old);
  ::ReleaseDC(control, dc);
  return size;
}

}  // namespace

UINT DpiOf(HWND hwnd) {
  static const auto getDpiForWindow = NewerUser32Function<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
  if (getDpiForWindow && hwnd) {
    if (const UINT dpi = getDpiForWindow(hwnd)) return dpi;
  }
  HDC screen = ::GetDC(nullptr);
  const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
  ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

RECT OuterRect(int left, int top, int width, int height, DWORD style, DWORD exStyle, UINT dpi) {
  static const auto adjustForDpi =
      NewerUser32Function<BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
  RECT rect{left, top, left + width, top + height};
  if (!adjustForDpi || !adjustForDpi(&rect, style, FALSE, exStyle, dpi))
    ::AdjustWindowRectEx(&rect, style, FALSE, exStyle);
  ::OffsetRect(&rect, left - rect.left, top - rect.top);
  return rect;
}

RECT DesignedFrame(int left, int top, DWORD style, DWORD exStyle, UINT dpi) {
  const int scale = static_cast<int>(dpi);
  return OuterRect(left, top, ::MulDiv(form1_layout::kClientWidth, scale, 96),
                   ::MulDiv(form1_layout::kClientHeight, scale, 96), style, exStyle, dpi);
}

int DpiLayout::Scaled(int pixels) const { return ::MulDiv(pixels, static_cast<int>(dpi_), 96); }

void DpiLayout::CreateControls(HWND window, HINSTANCE instance) {
  for (const form1_layout::Control& c : form1_layout::kControls) {
    DWORD style = WS_CHILD | WS_VISIBLE | (c.tabStop ? WS_TABSTOP : 0);
    DWORD exStyle = 0;
    const std::wstring_view cls = c.windowClass;
    if (cls == L"EDIT") {
      style |= ES_AUTOHSCROLL | (c.readOnly ? ES_READONLY : 0);
      exStyle |= WS_EX_CLIENTEDGE;
    } else if (cls == L"BUTTON") {
      style |= BS_PUSHBUTTON;
    } else {
      style |= SS_LEFT | SS_NOPREFIX;
    }
    ::CreateWindowExW(exStyle, c.windowClass, c.text, style, 0, 0, 0, 0, window,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), instance, nullptr);
  }
  LayOut(window);
}

FontHandle DpiLayout::LayOut(HWND window) {
  // The form's font at this DPI: drawn at its size, not stretched.
  FontHandle old(font_.release());
  font_.reset(::CreateFontW(-::MulDiv(form1_layout::kFontPoints, static_cast<int>(dpi_), 72), 0, 0, 0, FW_NORMAL,
                            FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                            DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, form1_layout::kFontFamily));
  for (const form1_layout::Control& c : form1_layout::kControls) {
    HWND control = ::GetDlgItem(window, c.id);
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), TRUE);
    int width = Scaled(c.width), height = Scaled(c.height);
    if (c.autoSize) {
      // As the designed label: as large as its caption in the font in use
      // (another face than the designed one may be wider), from its top-left corner.
      const SIZE text = TextExtent(control, font_.get(), c.text);
      width = text.cx;
      height = text.cy;
    }
    ::SetWindowPos(control, nullptr, Scaled(c.left), Scaled(c.top), width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return old;
}

FontHandle DpiLayout::Resize(HWND window, UINT dpi, const RECT& outer) {
  dpi_ = dpi;
  ::SetWindowPos(window, nullptr, outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  return LayOut(window);
}

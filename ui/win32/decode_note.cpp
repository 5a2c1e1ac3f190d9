// SPDX-License-Identifier: MIT
#include "ui/win32/decode_note.h"

#include <algorithm>

#include "platform/win32_text.h"
#include "ui/form/form_rules.h"

namespace {
constexpr UINT_PTR kExpireTimerId = 1;
constexpr int kGap = 6;      // from "Create File" and from the window's edge, at 96 DPI
constexpr int kPadding = 4;  // around the text, inside the frame, at 96 DPI

// The font the system draws tooltips and status bars in, at dpi: unlike
// the form's bitmap face it has the letters of any path's script.
HFONT TooltipFont(UINT dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (!::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return nullptr;
  HDC screen = ::GetDC(nullptr);
  const int systemDpi = ::GetDeviceCaps(screen, LOGPIXELSY);
  ::ReleaseDC(nullptr, screen);
  LOGFONTW font = metrics.lfStatusFont;
  if (systemDpi > 0) font.lfHeight = ::MulDiv(font.lfHeight, static_cast<int>(dpi), systemDpi);
  return ::CreateFontIndirectW(&font);
}
}  // namespace

DecodeNote::~DecodeNote() {
  if (font_) ::DeleteObject(font_);
}

void DecodeNote::Create(HWND window, HWND anchor, HINSTANCE instance) {
  window_ = window;
  anchor_ = anchor;
  // Not a tab stop and never focused; SS_NOTIFY off: no clicks. Drawn by
  // the window (SS_OWNERDRAW), which shortens the folder where the room is
  // short, while its text, which a screen reader reads, stays whole.
  note_ = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | SS_OWNERDRAW, 0, 0, 0, 0, window,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(kId)), instance, nullptr);
}

void DecodeNote::LayOut(UINT dpi) {
  if (!note_) return;
  dpi_ = dpi;
  if (font_) ::DeleteObject(font_);
  font_ = TooltipFont(dpi);
  ::SendMessageW(note_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  const int gap = ::MulDiv(kGap, static_cast<int>(dpi), 96);
  RECT beside{};
  ::GetWindowRect(anchor_, &beside);
  ::MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&beside), 2);
  RECT client{};
  ::GetClientRect(window_, &client);
  const int left = beside.right + gap;
  const int width = std::max(0, static_cast<int>(client.right) - left - gap);
  ::SetWindowPos(note_, HWND_TOP, left, beside.top, width, beside.bottom - beside.top, SWP_NOACTIVATE);
}

void DecodeNote::Show(const std::string& text) {
  if (!note_) return;
  ::KillTimer(note_, kExpireTimerId);
  text_ = text;
  if (text.empty()) {
    ::ShowWindow(note_, SW_HIDE);
    return;
  }
  ::SetWindowTextW(note_, decoding::win32::Widen(text).c_str());
  ::SetWindowPos(note_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  ::InvalidateRect(note_, nullptr, TRUE);
  // A screen reader reads a shown static control by its text.
  ::NotifyWinEvent(EVENT_OBJECT_SHOW, note_, OBJID_WINDOW, CHILDID_SELF);
  ::NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, note_, OBJID_WINDOW, CHILDID_SELF);
  ::NotifyWinEvent(EVENT_SYSTEM_ALERT, note_, OBJID_WINDOW, CHILDID_SELF);
  ::SetTimer(note_, kExpireTimerId, form::kNoteShownMs, &Expire);
}

void CALLBACK DecodeNote::Expire(HWND note, UINT, UINT_PTR id, DWORD) {
  ::KillTimer(note, id);
  ::ShowWindow(note, SW_HIDE);
}

bool DecodeNote::Draw(const DRAWITEMSTRUCT& item) const {
  if (!note_ || item.hwndItem != note_) return false;
  HDC dc = item.hDC;
  RECT box = item.rcItem;
  ::FillRect(dc, &box, ::GetSysColorBrush(COLOR_INFOBK));
  ::FrameRect(dc, &box, ::GetSysColorBrush(COLOR_INFOTEXT));
  const HGDIOBJ old = ::SelectObject(dc, font_ ? font_ : ::GetStockObject(DEFAULT_GUI_FONT));
  ::SetTextColor(dc, ::GetSysColor(COLOR_INFOTEXT));
  ::SetBkMode(dc, TRANSPARENT);
  const int padding = ::MulDiv(kPadding, static_cast<int>(dpi_), 96);
  ::InflateRect(&box, -padding, 0);
  const int room = box.right - box.left;
  const std::wstring shown = decoding::win32::Widen(form::FittedNoteText(text_, [&](std::string_view text) {
    const std::wstring wide = decoding::win32::Widen(text);
    SIZE size{};
    ::GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
    return size.cx <= room;
  }));
  ::DrawTextW(dc, shown.c_str(), static_cast<int>(shown.size()), &box, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  ::SelectObject(dc, old);
  return true;
}

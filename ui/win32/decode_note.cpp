// SPDX-License-Identifier: MIT
#include "ui/win32/decode_note.h"

#include <algorithm>

#include "ui/form/form_rules.h"

namespace {
constexpr UINT_PTR kExpireTimerId = 1;
}  // namespace

void DecodeNote::Create(HWND window, HWND anchor, HINSTANCE instance) {
  window_ = window;
  anchor_ = anchor;
  // Not a tab stop and never focused; SS_PATHELLIPSIS shortens the folder,
  // not the file's name, where the room is short; SS_NOTIFY off: no clicks.
  note_ = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_BORDER | SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS |
                                                   SS_CENTERIMAGE,
                            0, 0, 0, 0, window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kId)), instance,
                            nullptr);
}

void DecodeNote::LayOut(HFONT font, int gap) {
  if (!note_) return;
  gap_ = gap;
  ::SendMessageW(note_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  RECT beside{};
  ::GetWindowRect(anchor_, &beside);
  ::MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&beside), 2);
  RECT client{};
  ::GetClientRect(window_, &client);
  const int left = beside.right + gap_;
  const int width = std::max(0, static_cast<int>(client.right) - left - gap_);
  ::SetWindowPos(note_, HWND_TOP, left, beside.top, width, beside.bottom - beside.top, SWP_NOACTIVATE);
}

void DecodeNote::Show(const std::wstring& text) {
  if (!note_) return;
  ::KillTimer(note_, kExpireTimerId);
  if (text.empty()) {
    ::ShowWindow(note_, SW_HIDE);
    return;
  }
  // A space on each side, as a tooltip's padding.
  ::SetWindowTextW(note_, (L" " + text).c_str());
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

HBRUSH DecodeNote::Colours(HWND control, HDC dc) const {
  if (!note_ || control != note_) return nullptr;
  ::SetTextColor(dc, ::GetSysColor(COLOR_INFOTEXT));
  ::SetBkColor(dc, ::GetSysColor(COLOR_INFOBK));
  return ::GetSysColorBrush(COLOR_INFOBK);
}

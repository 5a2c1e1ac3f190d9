// SPDX-License-Identifier: MIT
#include "driver/windows.h"

namespace form1_driver {
namespace {

struct WindowSearch {
  DWORD pid;
  std::vector<HWND> found;
};

// A named CALLBACK: a lambda has the wrong calling convention on 32-bit Windows.
BOOL CALLBACK CollectVisibleWindow(HWND hwnd, LPARAM param) {
  auto* search = reinterpret_cast<WindowSearch*>(param);
  DWORD owner = 0;
  ::GetWindowThreadProcessId(hwnd, &owner);
  if (owner == search->pid && ::IsWindowVisible(hwnd)) search->found.push_back(hwnd);
  return TRUE;
}

}  // namespace

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[256] = {};
  ::GetClassNameW(hwnd, name, 256);
  return name;
}

// A control's text, asked of its own process.
std::wstring TextOf(HWND hwnd) {
  DWORD_PTR length = 0;
  if (!::SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 10000, &length)) return L"<no answer>";
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  ::SendMessageTimeoutW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_NORMAL, 10000,
                        &copied);
  text.resize(copied);
  return text;
}

void SetText(HWND hwnd, const std::wstring& text) {
  DWORD_PTR result = 0;
  ::SendMessageTimeoutW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_NORMAL, 10000, &result);
}

// Posted, not sent: a sent click would block while the command's modal window is open.
void Click(HWND button) { ::PostMessageW(button, BM_CLICK, 0, 0); }

// Returns once the window's thread is back in a message loop.
void Sync(HWND hwnd) {
  DWORD_PTR result = 0;
  ::SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &result);
}

std::vector<HWND> VisibleTopWindows(DWORD pid) {
  WindowSearch search{pid, {}};
  ::EnumWindows(&CollectVisibleWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND FindTop(DWORD pid, const std::function<bool(HWND)>& pred) {
  for (HWND hwnd : VisibleTopWindows(pid))
    if (pred(hwnd)) return hwnd;
  return nullptr;
}

RECT WindowRectOf(HWND hwnd) {
  RECT r{};
  ::GetWindowRect(hwnd, &r);
  return r;
}

bool Overlap(const RECT& a, const RECT& b) {
  RECT both{};
  return ::IntersectRect(&both, &a, &b) != FALSE;
}

RECT WorkAreaOf(HWND hwnd) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ::GetMonitorInfoW(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &monitor);
  return monitor.rcWork;
}

bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// The centre of a window on the screen.
POINT CentreOf(HWND hwnd) {
  const RECT r = WindowRectOf(hwnd);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// A point of hwnd's frame where it answers hit (HTCLOSE, HTMINBUTTON), or {-1, -1}.
POINT FramePoint(HWND hwnd, LRESULT hit) {
  const RECT r = WindowRectOf(hwnd);
  for (int y = r.top; y < r.top + 40 && y < r.bottom; y += 2) {
    for (int x = r.right - 1; x > r.left; x -= 2) {
      DWORD_PTR answer = 0;
      ::SendMessageTimeoutW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(x, y), SMTO_NORMAL, 5000, &answer);
      if (static_cast<LRESULT>(answer) == hit) return {x, y};
    }
  }
  return {-1, -1};
}

std::wstring RectText(const RECT& r) {
  return std::to_wstring(r.left) + L"," + std::to_wstring(r.top) + L" " + std::to_wstring(r.right - r.left) + L"x" +
         std::to_wstring(r.bottom - r.top);
}

RECT ClientRectOf(HWND parent, HWND child) {
  RECT r{};
  ::GetWindowRect(child, &r);
  ::MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

}  // namespace form1_driver

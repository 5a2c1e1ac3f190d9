// SPDX-License-Identifier: MIT
#include "ui/win32/window_placement.h"

namespace {

// Reads window and monitor rectangles from the system, hands them to the form's placement
// functions as form::Rect, and moves the window to the corner they return, leaving its size,
// stacking order and activation unchanged.
form::Rect ToForm(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// Moves hwnd's top-left corner to corner.
void MoveTo(HWND hwnd, form::Point corner) {
  ::SetWindowPos(hwnd, nullptr, corner.x, corner.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

RECT WindowRect(HWND hwnd) {
  RECT r{};
  ::GetWindowRect(hwnd, &r);
  return r;
}

RECT WorkAreaOf(HWND hwnd) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  // The nearest monitor is used even when the window lies off every screen. If its data cannot be
  // read, the primary monitor's work area stands in.
  if (::GetMonitorInfoW(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &monitor)) return monitor.rcWork;
  RECT area{};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  return area;
}

form::Point CornerBeside(int width, int height, HWND owner) {
  return form::PlaceBeside(width, height, ToForm(WindowRect(owner)), ToForm(WorkAreaOf(owner)));
}

void MoveBeside(HWND window, HWND owner) {
  const RECT frame = WindowRect(window);
  MoveTo(window, CornerBeside(frame.right - frame.left, frame.bottom - frame.top, owner));
}

void MoveOver(HWND window, HWND owner, HWND areaOf) {
  const RECT frame = WindowRect(window);
  MoveTo(window, form::PlaceOver(frame.right - frame.left, frame.bottom - frame.top, ToForm(WindowRect(owner)),
                                 ToForm(WorkAreaOf(areaOf))));
}

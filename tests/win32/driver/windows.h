// SPDX-License-Identifier: MIT
// Finding another process's windows and reading and placing them.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "driver/system.h"

namespace form1_driver {

// The window class name of hwnd.
std::wstring ClassOf(HWND hwnd);
// A control's text, asked of its own process ("<no answer>" when it hangs).
std::wstring TextOf(HWND hwnd);
// Sets a control's text through its own process.
void SetText(HWND hwnd, const std::wstring& text);
// Clicks a button with a posted BM_CLICK.
void Click(HWND button);
// Returns once hwnd's thread is back in a message loop.
void Sync(HWND hwnd);
// The visible top-level windows of process pid.
std::vector<HWND> VisibleTopWindows(DWORD pid);
// The first visible top-level window of pid that pred accepts, or nullptr.
HWND FindTop(DWORD pid, const std::function<bool(HWND)>& pred);

// hwnd's rectangle on the screen.
RECT WindowRectOf(HWND hwnd);
// True when the rectangles share a point.
bool Overlap(const RECT& a, const RECT& b);
// The work area of the monitor hwnd is on.
RECT WorkAreaOf(HWND hwnd);
// True when inner lies wholly within outer.
bool Inside(const RECT& inner, const RECT& outer);
// The centre of a window on the screen.
POINT CentreOf(HWND hwnd);
// A point of hwnd's frame where it answers hit (HTCLOSE, HTMINBUTTON), or {-1, -1}.
POINT FramePoint(HWND hwnd, LRESULT hit);
// "left,top widthxheight" of a rectangle.
std::wstring RectText(const RECT& r);
// child's rectangle in parent's client area.
RECT ClientRectOf(HWND parent, HWND child);

}  // namespace form1_driver

// SPDX-License-Identifier: MIT
#include "ui/win32/progress_window.h"

#include <commctrl.h>

#include "ui/win32/window_placement.h"
#include "form1_layout.h"  // generated from Form1.ui: the caption

namespace {

// The window's client size and its controls, at 96 DPI.
constexpr int kWidth = 320, kHeight = 96;
constexpr int kLabelId = 201, kBarId = 202;

}  // namespace

// DestroyWindow sends its last messages to Proc before it returns, while the members that Handle
// touches still exist. A window that already went with its owner has left window_ null and is
// skipped.
ProgressWindow::~ProgressWindow() {
  if (window_) ::DestroyWindow(window_);
}

bool ProgressWindow::Register(WNDCLASSEXW like) {
  like.lpfnWndProc = &Proc;
  like.lpszClassName = kClassName;
  return ::RegisterClassExW(&like) != 0;
}

// Clears the cancel flag before anything can fail. When creation fails window_ stays null, and
// Navigate, SetFont and Close then do nothing.
bool ProgressWindow::Open(HWND owner, HINSTANCE instance, const std::wstring& label, const DpiLayout& layout) {
  cancelRequested_ = false;
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  const DWORD exStyle = WS_EX_DLGMODALFRAME;
  const int width = layout.Scaled(kWidth), height = layout.Scaled(kHeight);
  // Beside the main window, so that its caption buttons (close cancels the
  // decode, minimize) stay in reach.
  const RECT size = OuterRect(0, 0, width, height, style, exStyle, layout.Dpi());
  // The corner depends on the outer size, so the frame is first measured at the origin.
  const form::Point corner = CornerBeside(size.right - size.left, size.bottom - size.top, owner);
  const RECT outer = OuterRect(corner.x, corner.y, width, height, style, exStyle, layout.Dpi());
  // The last argument reaches Proc as lpCreateParams in WM_NCCREATE. window_ is assigned only once
  // this call returns, so code handling messages during creation has to use the hwnd it is given.
  window_ = ::CreateWindowExW(exStyle, kClassName, form1_layout::kCaption, style, outer.left, outer.top,
                              outer.right - outer.left, outer.bottom - outer.top, owner, nullptr, instance, this);
  if (!window_) return false;
  owner_ = owner;

  // Takes positions and sizes in 96 DPI units and scales them here. In the 320 wide client area
  // the label and the bar span 12 to 308, and Cancel ends at the same edge: 233 + 75 = 308.
  auto child = [&](const wchar_t* cls, const wchar_t* text, DWORD childStyle, int id, int x, int y, int w, int h) {
    HWND control = ::CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | childStyle, layout.Scaled(x),
                                     layout.Scaled(y), layout.Scaled(w), layout.Scaled(h), window_,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(layout.Font()), FALSE);
    return control;
  };
  child(L"STATIC", label.c_str(), SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, kLabelId, 12, 12, 296, 16);
  bar_ = child(PROGRESS_CLASSW, L"", 0, kBarId, 12, 34, 296, 18);
  ::SendMessageW(bar_, PBM_SETRANGE32, 0, 100);
  // IsDialogMessageW turns Escape into a WM_COMMAND with IDCANCEL, so this id brings the key and
  // the button to the same branch of Handle.
  HWND cancel = child(L"BUTTON", L"Cancel", WS_TABSTOP | BS_DEFPUSHBUTTON, IDCANCEL, 233, 62, 75, 25);
  ::ShowWindow(window_, SW_SHOW);
  ::SetFocus(cancel);
  return true;
}

void ProgressWindow::SetPercent(int percent) {
  if (!bar_) return;
  const bool marquee = percent < 0;
  const LONG_PTR style = ::GetWindowLongPtrW(bar_, GWL_STYLE);
  // The style is switched only when the mode changes, so repeated calls with -1 leave a running
  // marquee alone. Going from -1 to 40 removes PBS_MARQUEE, stops the animation and then sets
  // position 40.
  if (marquee != ((style & PBS_MARQUEE) != 0)) {
    ::SetWindowLongPtrW(bar_, GWL_STYLE, marquee ? style | PBS_MARQUEE : style & ~PBS_MARQUEE);
    ::SendMessageW(bar_, PBM_SETMARQUEE, marquee, 0);
  }
  if (!marquee) ::SendMessageW(bar_, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
}

bool ProgressWindow::Navigate(MSG& msg) { return window_ && ::IsDialogMessageW(window_, &msg); }

void ProgressWindow::SetFont(HFONT font) {
  if (!window_) return;
  for (HWND child = ::GetWindow(window_, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
    ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

void ProgressWindow::Close() {
  if (!window_) return;
  // Asked before DestroyWindow, after which the window can no longer be the active one.
  // WM_NCDESTROY arrives inside that call and clears window_ and bar_, but leaves owner_ for the
  // reactivation.
  const bool wasActive = ::GetActiveWindow() == window_;
  ::DestroyWindow(window_);
  if (wasActive && owner_ && ::IsWindow(owner_)) ::SetActiveWindow(owner_);
  window_ = bar_ = owner_ = nullptr;
}

LRESULT CALLBACK ProgressWindow::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<ProgressWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  // Null for messages sent before WM_NCCREATE or after WM_NCDESTROY, which get the default
  // handling.
  auto* self = reinterpret_cast<ProgressWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  return self ? self->Handle(hwnd, message, wParam, lParam) : ::DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT ProgressWindow::Handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL) {  // the button, or Escape
        cancelRequested_ = true;
        ::EnableWindow(::GetDlgItem(hwnd, IDCANCEL), FALSE);
        return 0;
      }
      break;
    case WM_CLOSE:  // the close box also means "stop"
      cancelRequested_ = true;
      // Returning here keeps DefWindowProcW from destroying the window; it stays up until Close.
      return 0;
    case WM_CTLCOLORSTATIC:
      ::SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
      return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
    case WM_NCDESTROY:
      // Also when it goes with its owner: the object then holds no stale handle.
      ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      if (hwnd == window_) window_ = bar_ = nullptr;
      break;
  }
  return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

void HandlePendingMessages(const std::function<bool(MSG&)>& preTranslate) {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      // Peeking on would fetch the reposted WM_QUIT again, without end.
      break;
    }
    if (preTranslate(msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

// SPDX-License-Identifier: MIT
#include "ui/win32/input_filter.h"

#include <cstdint>

#include "ui/win32/form1_window.h"

namespace {

// What a mouse message does to a button.
enum class Button { kOther, kPress, kRelease };

Button ButtonOf(UINT message) {
  switch (message) {
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN: case WM_MBUTTONDBLCLK: case WM_XBUTTONDOWN: case WM_XBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN: case WM_NCLBUTTONDBLCLK: case WM_NCRBUTTONDOWN: case WM_NCRBUTTONDBLCLK:
    case WM_NCMBUTTONDOWN: case WM_NCMBUTTONDBLCLK: case WM_NCXBUTTONDOWN: case WM_NCXBUTTONDBLCLK:
      return Button::kPress;
    case WM_LBUTTONUP: case WM_RBUTTONUP: case WM_MBUTTONUP: case WM_XBUTTONUP:
    case WM_NCLBUTTONUP: case WM_NCRBUTTONUP: case WM_NCMBUTTONUP: case WM_NCXBUTTONUP:
      return Button::kRelease;
    default:
      return Button::kOther;
  }
}

bool IsPress(UINT message) { return ButtonOf(message) == Button::kPress; }

// The input the main window does not take while a decode runs: presses in
// its client area, the wheel and the keyboard. Its frame still works: the
// close box (which cancels the decode), minimize, move; and Alt+F4. Releases
// and moves pass: the frame's own button tracking waits for them.
bool TakenFromWindowDuringDecode(UINT message) {
  const bool clientPress = IsPress(message) && (message < WM_NCMOUSEMOVE || message > WM_NCXBUTTONDBLCLK);
  return clientPress || message == WM_MOUSEWHEEL || message == WM_KEYDOWN || message == WM_KEYUP ||
         message == WM_CHAR || message == WM_DEADCHAR;
}

// Stops at the first top-level window of the thread that is a Form1Window's.
BOOL CALLBACK FindForm1Window(HWND hwnd, LPARAM found) {
  *reinterpret_cast<Form1Window**>(found) = Form1Window::Of(hwnd);
  return *reinterpret_cast<Form1Window**>(found) == nullptr;
}

// The Form1Window that a message to target concerns: the one target belongs
// to, else the thread's (a list dropped down from a dialog may have no owner).
Form1Window* WindowFor(HWND target) {
  if (Form1Window* window = Form1Window::Of(target)) return window;
  Form1Window* found = nullptr;
  ::EnumThreadWindows(::GetCurrentThreadId(), &FindForm1Window, reinterpret_cast<LPARAM>(&found));
  return found;
}

}  // namespace

InputFilter::~InputFilter() {
  if (hook_) ::UnhookWindowsHookEx(hook_);
}

void InputFilter::Watch() {
  if (!hook_) hook_ = ::SetWindowsHookExW(WH_GETMESSAGE, &Hook, nullptr, ::GetCurrentThreadId());
}

LRESULT CALLBACK InputFilter::Hook(int code, WPARAM wParam, LPARAM lParam) {
  MSG* msg = code == HC_ACTION && wParam == PM_REMOVE ? reinterpret_cast<MSG*>(lParam) : nullptr;
  // Only input may be dropped; the rest passes without a look for its window.
  if (msg && (ButtonOf(msg->message) != Button::kOther || TakenFromWindowDuringDecode(msg->message))) {
    // Nothing may unwind through the system's frames; an input rule that
    // fails lets the message through.
    try {
      if (Form1Window* window = WindowFor(msg->hwnd); window && window->DropInput(*msg)) msg->message = WM_NULL;
    } catch (...) {
    }
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);  // its hook argument is ignored
}

bool InputFilter::Drop(const MSG& msg, HWND mainWindow, bool decodeRunning) {
  const UINT message = msg.message;
  const bool toMainWindow = mainWindow && msg.hwnd && ::GetAncestor(msg.hwnd, GA_ROOT) == mainWindow;
  if (decodeRunning && toMainWindow && TakenFromWindowDuringDecode(message)) return true;
  if (IsPress(message)) {
    TForm1::PressTarget target = TForm1::PressTarget::kElsewhere;
    if (msg.hwnd && msg.hwnd == ::GetDlgItem(mainWindow, createFileId_)) {
      target = TForm1::PressTarget::kCreateFile;
    } else if (fileDialogShown_ && !toMainWindow) {
      target = TForm1::PressTarget::kOpenDialog;  // the dialog, or a list that drops down from it
    }
    dropRelease_ = form_.DropPress({static_cast<std::int64_t>(msg.time), msg.pt.x, msg.pt.y}, target);
    return dropRelease_;
  }
  if (ButtonOf(message) == Button::kRelease && dropRelease_) {
    dropRelease_ = false;
    return true;
  }
  return false;
}

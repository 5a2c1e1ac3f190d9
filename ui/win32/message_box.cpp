// SPDX-License-Identifier: MIT
#include "ui/win32/message_box.h"

#include "ui/win32/form1_window.h"
#include "ui/win32/window_placement.h"

int MessageBoxes::Show(HWND owner, HWND areaOf, const std::wstring& caption, const std::wstring& text, UINT type) {
  owner_ = owner;
  areaOf_ = areaOf;
  HHOOK hook = ::SetWindowsHookExW(WH_CBT, &Hook, nullptr, ::GetCurrentThreadId());
  const int answer = ::MessageBoxW(owner, text.c_str(), caption.c_str(), type);
  if (hook) ::UnhookWindowsHookEx(hook);
  owner_ = nullptr;  // the box is gone, placed or not
  return answer;
}

void MessageBoxes::Place(HWND box) {
  if (!owner_ || ::GetWindow(box, GW_OWNER) != owner_) return;
  MoveOver(box, owner_, areaOf_);
  owner_ = nullptr;  // placed once; the user may move it
}

LRESULT CALLBACK MessageBoxes::Hook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE) {
    HWND box = reinterpret_cast<HWND>(wParam);
    if (Form1Window* window = Form1Window::Of(::GetWindow(box, GW_OWNER))) window->PlaceBox(box);
  }
  // CallNextHookEx ignores its hook argument: no handle needs to be kept where the hook could find it.
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

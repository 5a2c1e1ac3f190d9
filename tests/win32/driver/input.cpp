// SPDX-License-Identifier: MIT
#include "driver/input.h"

#include "driver/check.h"
#include "driver/windows.h"

namespace form1_driver {

// A mouse button pressed and let go on a window as the system would deliver
// it, posted: the pointer stays where it is, so the message's position is
// the pointer's. double_ makes the press the second of a double-click.
void PostClick(HWND hwnd, bool double_) {
  const LPARAM at = MAKELPARAM(4, 4);
  ::PostMessageW(hwnd, double_ ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, MK_LBUTTON, at);
  ::PostMessageW(hwnd, WM_LBUTTONUP, 0, at);
}

// A real click (through the system's input queue) at a screen point.
void RealClick(POINT at) {
  ::SetCursorPos(at.x, at.y);
  INPUT input[2] = {};
  input[0].type = input[1].type = INPUT_MOUSE;
  input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  ::SendInput(2, input, sizeof(INPUT));
}

// Ctrl + a letter key, typed through the system's input queue.
void RealCtrlKey(WORD key) {
  INPUT input[4] = {};
  for (INPUT& i : input) i.type = INPUT_KEYBOARD;
  input[0].ki.wVk = VK_CONTROL;
  input[1].ki.wVk = key;
  input[2].ki.wVk = key;
  input[2].ki.dwFlags = KEYEVENTF_KEYUP;
  input[3].ki.wVk = VK_CONTROL;
  input[3].ki.dwFlags = KEYEVENTF_KEYUP;
  ::SendInput(4, input, sizeof(INPUT));
}

// Keys pressed together (each down in order, then up in reverse), through
// the system's input queue: {VK_CONTROL, VK_SHIFT, 'S'} is Ctrl+Shift+S.
void RealKeys(const std::vector<WORD>& keys) {
  std::vector<INPUT> input(keys.size() * 2);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    input[i].type = input[input.size() - 1 - i].type = INPUT_KEYBOARD;
    input[i].ki.wVk = input[input.size() - 1 - i].ki.wVk = keys[i];
    input[input.size() - 1 - i].ki.dwFlags = KEYEVENTF_KEYUP;
  }
  ::SendInput(static_cast<UINT>(input.size()), input.data(), sizeof(INPUT));
}

// The text of the tooltip shown once the pointer rests on control, or empty
// when none shows within 10 s.
std::wstring TooltipOver(DWORD pid, HWND control) {
  // Away first, until the last tooltip has gone.
  ::SetCursorPos(0, 0);
  WaitFor([&] { return FindTop(pid, [](HWND h) { return ClassOf(h) == L"tooltips_class32"; }) == nullptr; }, 10000);
  const POINT centre = CentreOf(control);
  ::SetCursorPos(centre.x - 3, centre.y);
  ::SetCursorPos(centre.x, centre.y);  // a move over it starts the tooltip's timer
  std::wstring text;
  WaitFor([&] {
    HWND tip = FindTop(pid, [](HWND h) { return ClassOf(h) == L"tooltips_class32"; });
    if (tip) text = TextOf(tip);
    return !text.empty();
  }, 10000);
  return text;
}

// Gives the path box a distinct text limit with a posted message and waits
// until it has it: every message posted to the window's thread before has
// then been handled. (The limit is far above any path and does not bind
// the text the window sets.)
void Drain(HWND pathBox) {
  static LPARAM marker = 0;
  marker = marker % 7 + 1;
  const WPARAM limit = 1000000 + static_cast<WPARAM>(marker);
  ::PostMessageW(pathBox, EM_SETLIMITTEXT, limit, 0);
  Check(WaitFor([&] {
          DWORD_PTR now = 0;
          ::SendMessageTimeoutW(pathBox, EM_GETLIMITTEXT, 0, 0, SMTO_NORMAL, 5000, &now);
          return now == limit;
        }),
        "the window handled the messages posted before");
}

}  // namespace form1_driver

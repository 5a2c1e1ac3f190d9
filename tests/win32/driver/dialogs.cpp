// SPDX-License-Identifier: MIT
#include "driver/dialogs.h"

#include "driver/windows.h"

namespace form1_driver {
namespace {

// Stops at the first visible edit control that takes typing, kept in *param.
// A named CALLBACK, as CollectVisibleWindow.
BOOL CALLBACK FindTypingEdit(HWND child, LPARAM param) {
  if (ClassOf(child) != L"Edit" || !::IsWindowVisible(child) || (::GetWindowLongPtrW(child, GWL_STYLE) & ES_READONLY))
    return TRUE;
  *reinterpret_cast<HWND*>(param) = child;
  return FALSE;
}

}  // namespace

// The file-name box of an open-file dialog, or nullptr for another window.
HWND FileNameBox(HWND dialog) {
  if (ClassOf(dialog) != L"#32770") return nullptr;
  if (HWND combo = ::GetDlgItem(dialog, 0x47C)) {  // cmb13
    HWND edit = ::FindWindowExW(combo, nullptr, L"Edit", nullptr);
    return edit ? edit : combo;
  }
  return ::GetDlgItem(dialog, 0x480);  // edt1
}

// The name box of a save dialog, the system's modern one or the common one:
// its first edit control that takes typing.
HWND SaveNameBox(HWND dialog) {
  if (ClassOf(dialog) != L"#32770") return nullptr;
  if (HWND box = FileNameBox(dialog)) return box;
  HWND found = nullptr;
  ::EnumChildWindows(dialog, &FindTypingEdit, reinterpret_cast<LPARAM>(&found));
  return found;
}

bool IsModernFileDialog(HWND dialog) {
  const bool browser = ::FindWindowExW(dialog, nullptr, L"ExplorerBrowserControl", nullptr) ||
                       ::FindWindowExW(dialog, nullptr, L"DUIViewWndClassName", nullptr);
  return browser && !::GetDlgItem(dialog, 0x471);
}

std::wstring ChildrenOf(HWND dialog) {
  std::wstring text;
  for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
    text += ClassOf(child) + L"#" + std::to_wstring(::GetDlgCtrlID(child)) + L" ";
  return text;
}

bool IsMessageBox(HWND hwnd) { return ClassOf(hwnd) == L"#32770" && !SaveNameBox(hwnd); }

// The message text of a message box: its static control with text.
std::wstring MessageBoxText(HWND box) {
  for (HWND child = ::GetWindow(box, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (ClassOf(child) != L"Static") continue;
    std::wstring text = TextOf(child);
    if (!text.empty()) return text;
  }
  return {};
}

}  // namespace form1_driver

// SPDX-License-Identifier: MIT
#include "ui/win32/edit_text.h"

std::wstring WindowText(HWND hwnd) {
  // The reported length may exceed the real one and excludes the null; the count GetWindowTextW
  // returns then trims the string to what was copied.
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

void ReplaceEditText(HWND edit, const std::wstring& text) {
  ::SendMessageW(edit, EM_SETSEL, 0, -1);
  ::SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
}

void ShowTextToItsEnd(HWND edit, const std::wstring& text) {
  ::SetWindowTextW(edit, text.c_str());
  // An empty selection at the end puts the caret there, which EM_SCROLLCARET then brings into
  // view.
  const LPARAM end = ::GetWindowTextLengthW(edit);
  ::SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(end), end);
  ::SendMessageW(edit, EM_SCROLLCARET, 0, 0);
}

// SPDX-License-Identifier: MIT
#include "ui/win32/menus.h"

#include <commctrl.h>
#include <windowsx.h>

#include <string>
#include <string_view>
#include <utility>

#include "platform/win32_text.h"
#include "rules/messages.h"
#include "ui/form/form_rules.h"
#include "ui/win32/form1_window.h"
#include "form1_layout.h"  // generated from Form1.ui

using decoding::win32::Widen;

namespace {

// The key box's menu entries.
enum KeyMenuCommand : UINT { kUndo = 1, kCut, kCopy, kPaste, kDelete, kSelectAll, kGuessKey, kDecodeTo, kAbout };
constexpr UINT_PTR kKeyBoxSubclassId = 1;

// Destroys a menu on every way out.
struct MenuHandle {
  HMENU menu;
  ~MenuHandle() {
    if (menu) ::DestroyMenu(menu);
  }
};

// "About xordecode…" with B underlined, in both menus: A is "Select All"'s
// in the key box's menu, and Wine's "About Wine" in the system menu.
std::wstring AboutMenuText() {
  std::wstring text = Widen(form::kAboutMenuText);
  text.insert(1, L"&");
  return text;
}

// A menu entry with its shortcut beside it, as Windows menus show them.
std::wstring MenuText(std::string_view text, std::string_view shortcut) {
  return Widen(text) + L"\t" + Widen(shortcut);
}

void ShowKeyMenu(HWND edit, LPARAM where, TForm1& form) {
  const MenuHandle menu{::CreatePopupMenu()};
  if (!menu.menu) return;
  DWORD start = 0, end = 0;
  ::SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  const bool selection = start != end;
  auto item = [&](UINT id, const wchar_t* text, bool enabled) {
    ::AppendMenuW(menu.menu, MF_STRING | (enabled ? MF_ENABLED : MF_GRAYED), id, text);
  };
  auto separator = [&] { ::AppendMenuW(menu.menu, MF_SEPARATOR, 0, nullptr); };
  item(kUndo, L"&Undo", ::SendMessageW(edit, EM_CANUNDO, 0, 0) != 0);
  separator();
  item(kCut, L"Cu&t", selection);
  item(kCopy, L"&Copy", selection);
  item(kPaste, L"&Paste", ::IsClipboardFormatAvailable(CF_UNICODETEXT) != 0);
  item(kDelete, L"&Delete", selection);
  separator();
  item(kSelectAll, L"Select &All", ::GetWindowTextLengthW(edit) > 0);
  separator();
  item(kGuessKey, MenuText(form::kGuessKeyMenuText, form::kGuessKeyShortcut).c_str(), TForm1::GuessKeyEnabled());
  item(kDecodeTo, MenuText(form::kDecodeToMenuText, form::kDecodeToShortcut).c_str(), true);
  separator();
  item(kAbout, AboutMenuText().c_str(), true);

  // From the keyboard (Shift+F10, the menu key) the menu opens below the box.
  POINT at{GET_X_LPARAM(where), GET_Y_LPARAM(where)};
  if (where == -1) {
    RECT box{};
    ::GetWindowRect(edit, &box);
    at = {box.left, box.bottom};
  }
  ::SetFocus(edit);
  // The window is told of the menu's loop (WM_ENTERMENULOOP), as of any
  // menu's; the chosen entry comes back here, not as WM_COMMAND.
  const UINT chosen = static_cast<UINT>(
      ::TrackPopupMenu(menu.menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, ::GetParent(edit), nullptr));
  switch (chosen) {
    case kUndo: ::SendMessageW(edit, WM_UNDO, 0, 0); break;
    case kCut: ::SendMessageW(edit, WM_CUT, 0, 0); break;
    case kCopy: ::SendMessageW(edit, WM_COPY, 0, 0); break;
    case kPaste: ::SendMessageW(edit, WM_PASTE, 0, 0); break;
    case kDelete: ::SendMessageW(edit, WM_CLEAR, 0, 0); break;
    case kSelectAll: ::SendMessageW(edit, EM_SETSEL, 0, -1); break;
    case kGuessKey: form.Click(&TForm1::GuessKeyClick); break;
    case kDecodeTo: form.Click(&TForm1::DecodeToClick); break;
    case kAbout: form.Click(&TForm1::AboutClick); break;
    default: break;  // dismissed
  }
}

LRESULT CALLBACK KeyBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR form) {
  switch (message) {
    case WM_CONTEXTMENU:
      // As in the window procedure: nothing may unwind through the system's frames.
      try {
        ShowKeyMenu(hwnd, lParam, *reinterpret_cast<TForm1*>(form));
      } catch (...) {
        ShowEscapedError(*reinterpret_cast<TForm1*>(form), decoding::CaughtExceptionText());
      }
      return 0;
    case WM_NCDESTROY:
      ::RemoveWindowSubclass(hwnd, &KeyBoxProc, kKeyBoxSubclassId);
      break;
  }
  return ::DefSubclassProc(hwnd, message, wParam, lParam);
}

}  // namespace

void AddAboutToSystemMenu(HWND window) {
  // "About xordecode…" also where a Windows user looks for it.
  if (HMENU system = ::GetSystemMenu(window, FALSE)) {
    ::AppendMenuW(system, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(system, MF_STRING, kSystemMenuAbout, AboutMenuText().c_str());
  }
}

HWND AddTooltips(HWND window, HINSTANCE instance) {
  HWND tooltip = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window, nullptr,
                                   instance, nullptr);
  const std::pair<int, std::string_view> tips[] = {{form1_layout::kEdit1Id, form::kKeyBoxTip},
                                                   {form1_layout::kButton2Id, form::kChooseTip},
                                                   {form1_layout::kButton1Id, form::kCreateFileTip}};
  for (const auto& [id, tip] : tips) {
    std::wstring text = Widen(tip);  // copied by the tooltip
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = window;
    tool.uId = reinterpret_cast<UINT_PTR>(::GetDlgItem(window, id));
    tool.lpszText = text.data();
    ::SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
  return tooltip;
}

void AttachKeyBoxMenu(HWND edit, TForm1& form) {
  ::SetWindowSubclass(edit, &KeyBoxProc, kKeyBoxSubclassId, reinterpret_cast<DWORD_PTR>(&form));
}

FormCommand ShortcutCommand(const MSG& msg, HWND window) {
  if (msg.message != WM_KEYDOWN || !window || !msg.hwnd || ::GetAncestor(msg.hwnd, GA_ROOT) != window ||
      !(::GetKeyState(VK_CONTROL) & 0x8000) || (::GetKeyState(VK_MENU) & 0x8000))
    return nullptr;
  const bool shift = (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
  if (!shift && msg.wParam == 'O') return &TForm1::Button2Click;
  if (!shift && msg.wParam == 'G') return &TForm1::GuessKeyClick;
  if (shift && msg.wParam == 'S') return &TForm1::DecodeToClick;
  return nullptr;
}

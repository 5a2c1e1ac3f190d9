#include "ui/win32/form1_window.h"

#include <commctrl.h>
#include <commdlg.h>
#include <windowsx.h>

#include <vector>

#include "platform/win32_text.h"
#include "rules/messages.h"
#include "ui/form/form_rules.h"
#include "form1_layout.h"  // generated from Form1.ui

using decoding::win32::Narrow;
using decoding::win32::Widen;

namespace {

// The progress window's client size and its controls.
constexpr int kProgressWidth = 320, kProgressHeight = 96;
constexpr int kProgressLabelId = 201, kProgressBarId = 202;

// The key box's menu entries.
enum KeyMenuCommand : UINT { kUndo = 1, kCut, kCopy, kPaste, kDelete, kSelectAll, kGuessKey };
constexpr UINT_PTR kKeyBoxSubclassId = 1;

// Destroys a menu on every way out.
struct MenuHandle {
  HMENU menu;
  ~MenuHandle() {
    if (menu) ::DestroyMenu(menu);
  }
};

std::string ApplicationTitleOfThisProgram() {
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  auto lower = [](std::string_view text) {
    std::wstring wide = Widen(text);
    if (!wide.empty()) ::CharLowerBuffW(wide.data(), static_cast<DWORD>(wide.size()));
    return Narrow(wide);
  };
  return form::ApplicationTitle(Narrow(std::wstring_view(path.data(), path.size())), lower);
}

std::wstring WindowText(HWND hwnd) {
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

// Outer rectangle for a client area of width x height at (left, top).
RECT OuterRect(int left, int top, int width, int height, DWORD style, DWORD exStyle) {
  RECT rect{left, top, left + width, top + height};
  ::AdjustWindowRectEx(&rect, style, FALSE, exStyle);
  ::OffsetRect(&rect, left - rect.left, top - rect.top);
  return rect;
}

}  // namespace

Form1Window::Form1Window(HINSTANCE instance)
    : instance_(instance), form_(*this, ApplicationTitleOfThisProgram()) {}

Form1Window::~Form1Window() {
  if (progress_) ::DestroyWindow(progress_);
  if (hwnd_) ::DestroyWindow(hwnd_);
  if (font_) ::DeleteObject(font_);
}

bool Form1Window::RegisterClasses() {
  WNDCLASSEXW main{};
  main.cbSize = sizeof main;
  main.lpfnWndProc = &MainProc;
  main.hInstance = instance_;
  main.hIcon = ::LoadIconW(instance_, L"MAINICON");
  main.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  main.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  main.lpszClassName = kClassName;
  WNDCLASSEXW progress = main;
  progress.lpfnWndProc = &ProgressProc;
  progress.lpszClassName = kProgressClassName;
  return ::RegisterClassExW(&main) != 0 && ::RegisterClassExW(&progress) != 0;
}

bool Form1Window::Create(int showCommand) {
  if (!RegisterClasses()) return false;
  const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  // The form fixes the client area; the frame around it is the system's.
  const RECT outer = OuterRect(form1_layout::kLeft, form1_layout::kTop, form1_layout::kClientWidth,
                               form1_layout::kClientHeight, style, 0);
  hwnd_ = ::CreateWindowExW(0, kClassName, form1_layout::kCaption, style, outer.left, outer.top,
                            outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr, instance_, this);
  if (!hwnd_) return false;

  HDC screen = ::GetDC(nullptr);
  const int height = -::MulDiv(form1_layout::kFontPoints, ::GetDeviceCaps(screen, LOGPIXELSY), 72);
  ::ReleaseDC(nullptr, screen);
  font_ = ::CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, form1_layout::kFontFamily);
  CreateControls();

  focus_ = Control(form1_layout::kEdit1Id);
  ::SetWindowSubclass(focus_, &KeyBoxProc, kKeyBoxSubclassId, reinterpret_cast<DWORD_PTR>(this));
  ::ShowWindow(hwnd_, showCommand);
  ::UpdateWindow(hwnd_);
  ::SetFocus(focus_);
  return true;
}

void Form1Window::CreateControls() {
  for (const form1_layout::Control& c : form1_layout::kControls) {
    DWORD style = WS_CHILD | WS_VISIBLE | (c.tabStop ? WS_TABSTOP : 0);
    DWORD exStyle = 0;
    const std::wstring_view cls = c.windowClass;
    if (cls == L"EDIT") {
      style |= ES_AUTOHSCROLL | (c.readOnly ? ES_READONLY : 0);
      exStyle |= WS_EX_CLIENTEDGE;
    } else if (cls == L"BUTTON") {
      style |= BS_PUSHBUTTON;
    } else {
      style |= SS_LEFT | SS_NOPREFIX;
    }
    HWND control = ::CreateWindowExW(exStyle, c.windowClass, c.text, style, c.left, c.top, c.width, c.height, hwnd_,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), instance_, nullptr);
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  }
}

bool Form1Window::PreTranslate(MSG& msg) {
  // Tab and Escape move through the controls as in a dialog.
  if (progress_ && ::IsDialogMessageW(progress_, &msg)) return true;
  return hwnd_ && ::IsDialogMessageW(hwnd_, &msg);
}

LRESULT CALLBACK Form1Window::MainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<Form1Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    self->hwnd_ = hwnd;
  }
  auto* self = reinterpret_cast<Form1Window*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return ::DefWindowProcW(hwnd, message, wParam, lParam);
  // No exception may unwind through the system's frames: what the form does
  // not show itself is shown here, and the message loop goes on.
  try {
    return self->HandleMain(hwnd, message, wParam, lParam);
  } catch (...) {
    self->ShowEscapedError(decoding::CaughtExceptionText());
  }
  return 0;
}

void Form1Window::ShowEscapedError(std::string_view message) noexcept {
  try {
    form_.ShowRaisedError(message);
  } catch (...) {
    // Not even a box could be shown; the message loop goes on regardless.
  }
}

LRESULT Form1Window::HandleMain(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED) {
        if (LOWORD(wParam) == form1_layout::kButton1Id) form_.Click(&TForm1::Button1Click);
        if (LOWORD(wParam) == form1_layout::kButton2Id) form_.Click(&TForm1::Button2Click);
        return 0;
      }
      break;
    case WM_ACTIVATE:
      // Keep the focus on the control that had it before a box or dialog.
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = ::GetFocus();
        if (focus && ::IsChild(hwnd_, focus)) focus_ = focus;
      } else if (focus_) {
        ::SetFocus(focus_);
        return 0;
      }
      break;
    case WM_CTLCOLORSTATIC:
      // The read-only path box stays white like an editable one, as in the form.
      if (reinterpret_cast<HWND>(lParam) == Control(form1_layout::kEdit2Id)) {
        ::SetBkColor(reinterpret_cast<HDC>(wParam), ::GetSysColor(COLOR_WINDOW));
        return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_WINDOW));
      }
      break;
    case WM_CLOSE:
      if (form_.CloseQuery()) ::DestroyWindow(hwnd);
      return 0;  // during a decode: cancelled, the form closes the window once it stops
    case WM_DESTROY:
      hwnd_ = nullptr;
      ::PostQuitMessage(0);
      return 0;
  }
  return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK Form1Window::KeyBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                         DWORD_PTR self) {
  switch (message) {
    case WM_CONTEXTMENU:
      // As in MainProc: nothing may unwind through the system's frames.
      try {
        reinterpret_cast<Form1Window*>(self)->ShowKeyMenu(hwnd, lParam);
      } catch (...) {
        reinterpret_cast<Form1Window*>(self)->ShowEscapedError(decoding::CaughtExceptionText());
      }
      return 0;
    case WM_NCDESTROY:
      ::RemoveWindowSubclass(hwnd, &KeyBoxProc, kKeyBoxSubclassId);
      break;
  }
  return ::DefSubclassProc(hwnd, message, wParam, lParam);
}

void Form1Window::ShowKeyMenu(HWND edit, LPARAM where) {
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
  item(kGuessKey, L"&Guess key", TForm1::GuessKeyEnabled());

  // From the keyboard (Shift+F10, the menu key) the menu opens below the box.
  POINT at{GET_X_LPARAM(where), GET_Y_LPARAM(where)};
  if (where == -1) {
    RECT box{};
    ::GetWindowRect(edit, &box);
    at = {box.left, box.bottom};
  }
  ::SetFocus(edit);
  const UINT chosen = static_cast<UINT>(
      ::TrackPopupMenu(menu.menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, 0, hwnd_, nullptr));
  switch (chosen) {
    case kUndo: ::SendMessageW(edit, WM_UNDO, 0, 0); break;
    case kCut: ::SendMessageW(edit, WM_CUT, 0, 0); break;
    case kCopy: ::SendMessageW(edit, WM_COPY, 0, 0); break;
    case kPaste: ::SendMessageW(edit, WM_PASTE, 0, 0); break;
    case kDelete: ::SendMessageW(edit, WM_CLEAR, 0, 0); break;
    case kSelectAll: ::SendMessageW(edit, EM_SETSEL, 0, -1); break;
    case kGuessKey: form_.Click(&TForm1::GuessKeyClick); break;
    default: break;  // dismissed
  }
}

std::optional<std::string> Form1Window::ExecuteOpenDialog(const std::string& initialName) {
  std::vector<wchar_t> file(MAX_PATH, L'\0');
  const std::wstring initial = Widen(initialName);
  if (initial.size() < file.size()) initial.copy(file.data(), initial.size());

  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = hwnd_;
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  // No filter, title or initial folder; a typed name of a missing file is
  // accepted; the current directory follows the choice.
  dialog.Flags = OFN_HIDEREADONLY | OFN_ENABLESIZING;
  ++modalWindows_;
  const BOOL confirmed = ::GetOpenFileNameW(&dialog);
  --modalWindows_;
  if (!confirmed) return std::nullopt;
  return Narrow(file.data());
}

void Form1Window::SetCurrentFolder(const std::string& folder) {
  ::SetCurrentDirectoryW(Widen(folder).c_str());
}

void Form1Window::SetPathText(const std::string& text) {
  ::SetWindowTextW(Control(form1_layout::kEdit2Id), Widen(text).c_str());
}

std::string Form1Window::KeyText() { return Narrow(WindowText(Control(form1_layout::kEdit1Id))); }

void Form1Window::SetKeyText(const std::string& text) {
  ::SetWindowTextW(Control(form1_layout::kEdit1Id), Widen(text).c_str());
}

void Form1Window::ShowErrorBox(const std::string& caption, const std::string& text) {
  // Owned by the window, so it is modal to it: no click reaches the window meanwhile.
  ++modalWindows_;
  ::MessageBoxW(progress_ ? progress_ : hwnd_, Widen(text).c_str(), Widen(caption).c_str(), MB_ICONERROR | MB_OK);
  --modalWindows_;
}

void Form1Window::ShowInfoBox(const std::string& caption, const std::string& text) {
  ++modalWindows_;
  ::MessageBoxW(hwnd_, Widen(text).c_str(), Widen(caption).c_str(), MB_ICONINFORMATION | MB_OK);
  --modalWindows_;
}

void Form1Window::ShowProgress(const std::string& label) {
  progressCancelled_ = false;
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  const DWORD exStyle = WS_EX_DLGMODALFRAME;
  RECT owner{};
  ::GetWindowRect(hwnd_, &owner);
  const int left = (owner.left + owner.right - kProgressWidth) / 2;
  const int top = (owner.top + owner.bottom - kProgressHeight) / 2;
  const RECT outer = OuterRect(left, top, kProgressWidth, kProgressHeight, style, exStyle);
  progress_ = ::CreateWindowExW(exStyle, kProgressClassName, form1_layout::kCaption, style, outer.left, outer.top,
                                outer.right - outer.left, outer.bottom - outer.top, hwnd_, nullptr, instance_, this);
  if (!progress_) return;  // the decode goes on without a progress window

  auto child = [&](const wchar_t* cls, const wchar_t* text, DWORD childStyle, int id, int x, int y, int w, int h) {
    HWND control = ::CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | childStyle, x, y, w, h, progress_,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    return control;
  };
  child(L"STATIC", Widen(label).c_str(), SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, kProgressLabelId, 12, 12, 296, 16);
  progressBar_ = child(PROGRESS_CLASSW, L"", 0, kProgressBarId, 12, 34, 296, 18);
  ::SendMessageW(progressBar_, PBM_SETRANGE32, 0, 100);
  HWND cancel = child(L"BUTTON", L"Cancel", WS_TABSTOP | BS_DEFPUSHBUTTON, IDCANCEL, 233, 62, 75, 25);

  // Modal: the main window takes no clicks until the decode has ended.
  ++modalWindows_;
  ::EnableWindow(hwnd_, FALSE);
  ::ShowWindow(progress_, SW_SHOW);
  ::SetFocus(cancel);
}

bool Form1Window::UpdateProgress(int percent) {
  if (progressBar_) {
    const bool marquee = percent < 0;
    const LONG_PTR style = ::GetWindowLongPtrW(progressBar_, GWL_STYLE);
    if (marquee != ((style & PBS_MARQUEE) != 0)) {
      ::SetWindowLongPtrW(progressBar_, GWL_STYLE, marquee ? style | PBS_MARQUEE : style & ~PBS_MARQUEE);
      ::SendMessageW(progressBar_, PBM_SETMARQUEE, marquee, 0);
    }
    if (!marquee) ::SendMessageW(progressBar_, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
  }
  // Keeps both windows painted and lets Cancel and a close request through.
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (PreTranslate(msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  return !progressCancelled_;
}

void Form1Window::HideProgress() {
  if (!progress_) return;
  // Enabled first, so that the system hands the activation back to it.
  ::EnableWindow(hwnd_, TRUE);
  ::DestroyWindow(progress_);
  progress_ = progressBar_ = nullptr;
  --modalWindows_;
}

void Form1Window::CloseWindow() {
  if (hwnd_) ::DestroyWindow(hwnd_);
}

LRESULT CALLBACK Form1Window::ProgressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<Form1Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<Form1Window*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  return self ? self->HandleProgress(hwnd, message, wParam, lParam) : ::DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT Form1Window::HandleProgress(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL) {  // the button, or Escape
        progressCancelled_ = true;
        ::EnableWindow(::GetDlgItem(hwnd, IDCANCEL), FALSE);
        return 0;
      }
      break;
    case WM_CLOSE:  // the close box also means "stop"
      progressCancelled_ = true;
      return 0;
    case WM_CTLCOLORSTATIC:
      ::SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
      return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
  }
  return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

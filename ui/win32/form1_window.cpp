// SPDX-License-Identifier: MIT
#include "ui/win32/form1_window.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <windowsx.h>

#include <string_view>
#include <utility>
#include <vector>

#include "platform/win32_text.h"
#include "rules/messages.h"
#include "ui/form/form_rules.h"
#include "ui/form/window_placement.h"
#include "ui/win32/last_folder.h"
#include "ui/win32/save_dialog.h"
#include "form1_layout.h"  // generated from Form1.ui

using decoding::win32::Narrow;
using decoding::win32::Widen;

namespace {

// The progress window's client size and its controls.
constexpr int kProgressWidth = 320, kProgressHeight = 96;
constexpr int kProgressLabelId = 201, kProgressBarId = 202;

// The key box's menu entries.
enum KeyMenuCommand : UINT { kUndo = 1, kCut, kCopy, kPaste, kDelete, kSelectAll, kGuessKey, kDecodeTo, kAbout };

// "About xordecode…" in the system menu: below SC_SIZE's range, low four bits clear.
constexpr UINT kSystemMenuAbout = 0x0010;
constexpr UINT_PTR kKeyBoxSubclassId = 1;
constexpr UINT_PTR kOpenDialogSubclassId = 2;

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

std::wstring WindowText(HWND hwnd) {
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

// One window per process: the thread's hooks find it here.
Form1Window* gWindow = nullptr;
// The owner a message box being opened goes over, for MessageBoxHook.
HWND gBoxOwner = nullptr;
HHOOK gBoxHook = nullptr;

// Room for any path Windows can name (the long-path limit), not MAX_PATH.
constexpr std::size_t kPathBufferChars = 32768;

form::Rect ToForm(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

RECT WindowRect(HWND hwnd) {
  RECT r{};
  ::GetWindowRect(hwnd, &r);
  return r;
}

// Moves hwnd's top-left corner to corner.
void MoveTo(HWND hwnd, form::Point corner) {
  ::SetWindowPos(hwnd, nullptr, corner.x, corner.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool IsPress(UINT message) {
  switch (message) {
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN: case WM_MBUTTONDBLCLK: case WM_XBUTTONDOWN: case WM_XBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN: case WM_NCLBUTTONDBLCLK: case WM_NCRBUTTONDOWN: case WM_NCRBUTTONDBLCLK:
    case WM_NCMBUTTONDOWN: case WM_NCMBUTTONDBLCLK: case WM_NCXBUTTONDOWN: case WM_NCXBUTTONDBLCLK:
      return true;
    default:
      return false;
  }
}

bool IsRelease(UINT message) {
  switch (message) {
    case WM_LBUTTONUP: case WM_RBUTTONUP: case WM_MBUTTONUP: case WM_XBUTTONUP:
    case WM_NCLBUTTONUP: case WM_NCRBUTTONUP: case WM_NCMBUTTONUP: case WM_NCXBUTTONUP:
      return true;
    default:
      return false;
  }
}

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

// A user32 function of newer Windows (10 1607) looked up at run time, so the
// program still starts where it is missing; nullptr there.
template <typename Function>
Function NewerUser32Function(const char* name) {
  const FARPROC found = ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), name);
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

// The DPI the window is shown at: its monitor's for a per-monitor-aware
// program, else the system's.
UINT DpiOf(HWND hwnd) {
  static const auto getDpiForWindow = NewerUser32Function<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
  if (getDpiForWindow && hwnd) {
    if (const UINT dpi = getDpiForWindow(hwnd)) return dpi;
  }
  HDC screen = ::GetDC(nullptr);
  const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
  ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

// Outer rectangle for a client area of width x height at (left, top), with
// the frame the system draws at dpi.
RECT OuterRect(int left, int top, int width, int height, DWORD style, DWORD exStyle, UINT dpi) {
  static const auto adjustForDpi =
      NewerUser32Function<BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
  RECT rect{left, top, left + width, top + height};
  if (!adjustForDpi || !adjustForDpi(&rect, style, FALSE, exStyle, dpi))
    ::AdjustWindowRectEx(&rect, style, FALSE, exStyle);
  ::OffsetRect(&rect, left - rect.left, top - rect.top);
  return rect;
}

// The extent of text in font, as a static control draws it.
SIZE TextExtent(HWND control, HFONT font, std::wstring_view text) {
  SIZE size{};
  HDC dc = ::GetDC(control);
  const HGDIOBJ old = ::SelectObject(dc, font);
  ::GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
  ::SelectObject(dc, old);
  ::ReleaseDC(control, dc);
  return size;
}

}  // namespace

Form1Window::Form1Window(HINSTANCE instance)
    : instance_(instance), form_(*this, ApplicationTitleOfThisProgram()) {}

Form1Window::~Form1Window() {
  if (messageHook_) ::UnhookWindowsHookEx(messageHook_);
  if (gWindow == this) gWindow = nullptr;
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
  // The form fixes the client area (in pixels at 96 DPI, scaled to the
  // screen's); the frame around it is the system's. Its place is not scaled.
  dpi_ = DpiOf(nullptr);
  const RECT outer = OuterRect(form1_layout::kLeft, form1_layout::kTop, Scaled(form1_layout::kClientWidth),
                               Scaled(form1_layout::kClientHeight), style, 0, dpi_);
  hwnd_ = ::CreateWindowExW(0, kClassName, form1_layout::kCaption, style, outer.left, outer.top,
                            outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr, instance_, this);
  if (!hwnd_) return false;

  CreateControls();
  note_.Create(hwnd_, Control(form1_layout::kButton1Id), instance_);
  note_.LayOut(dpi_);
  // On a monitor of another DPI than the system's, the window's own.
  if (const UINT dpi = DpiOf(hwnd_); dpi != dpi_) {
    const RECT at = WindowRect(hwnd_);
    const RECT resized = OuterRect(at.left, at.top, ::MulDiv(form1_layout::kClientWidth, static_cast<int>(dpi), 96),
                                   ::MulDiv(form1_layout::kClientHeight, static_cast<int>(dpi), 96), style, 0, dpi);
    ApplyDpi(dpi, resized);
  }

  gWindow = this;
  messageHook_ = ::SetWindowsHookExW(WH_GETMESSAGE, &GetMessageHook, nullptr, ::GetCurrentThreadId());

  // Tooltips: where "Guess key" is, and the shortcuts no caption shows.
  tooltip_ = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr, instance_,
                               nullptr);
  const std::pair<int, std::string_view> tips[] = {{form1_layout::kEdit1Id, form::kKeyBoxTip},
                                                   {form1_layout::kButton2Id, form::kChooseTip},
                                                   {form1_layout::kButton1Id, form::kCreateFileTip}};
  for (const auto& [id, tip] : tips) {
    std::wstring text = Widen(tip);  // copied by the tooltip
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = hwnd_;
    tool.uId = reinterpret_cast<UINT_PTR>(Control(id));
    tool.lpszText = text.data();
    ::SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }

  // "About xordecode…" also where a Windows user looks for it: the system menu.
  if (HMENU system = ::GetSystemMenu(hwnd_, FALSE)) {
    ::AppendMenuW(system, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(system, MF_STRING, kSystemMenuAbout, AboutMenuText().c_str());
  }

  // Files dropped anywhere on the window, the boxes included, come here.
  ::DragAcceptFiles(hwnd_, TRUE);

  focus_ = Control(form1_layout::kEdit1Id);
  ::SetWindowSubclass(focus_, &KeyBoxProc, kKeyBoxSubclassId, reinterpret_cast<DWORD_PTR>(this));
  ::ShowWindow(hwnd_, showCommand);
  ::UpdateWindow(hwnd_);
  ::SetFocus(focus_);
  return true;
}

int Form1Window::Scaled(int pixels) const { return ::MulDiv(pixels, static_cast<int>(dpi_), 96); }

void Form1Window::LayOutControls() {
  // The form's font at this DPI: drawn at its size, not stretched.
  HFONT old = font_;
  font_ = ::CreateFontW(-::MulDiv(form1_layout::kFontPoints, static_cast<int>(dpi_), 72), 0, 0, 0, FW_NORMAL, FALSE,
                        FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                        DEFAULT_PITCH | FF_DONTCARE, form1_layout::kFontFamily);
  for (const form1_layout::Control& c : form1_layout::kControls) {
    HWND control = Control(c.id);
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    int width = Scaled(c.width), height = Scaled(c.height);
    if (c.autoSize) {
      // As the designed label: as large as its caption in the font in use
      // (another face than the designed one may be wider), from its top-left corner.
      const SIZE text = TextExtent(control, font_, c.text);
      width = text.cx;
      height = text.cy;
    }
    ::SetWindowPos(control, nullptr, Scaled(c.left), Scaled(c.top), width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  note_.LayOut(dpi_);
  if (progress_) {
    for (HWND child = ::GetWindow(progress_, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
      ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
  }
  if (old) ::DeleteObject(old);
}

void Form1Window::ApplyDpi(UINT dpi, const RECT& outer) {
  dpi_ = dpi;
  ::SetWindowPos(hwnd_, nullptr, outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  LayOutControls();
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
    ::CreateWindowExW(exStyle, c.windowClass, c.text, style, 0, 0, 0, 0, hwnd_,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), instance_, nullptr);
  }
  LayOutControls();
}

bool Form1Window::PreTranslate(MSG& msg) {
  // Ctrl+O is "...", Ctrl+G "Guess key", Ctrl+Shift+S "Decode to…", anywhere in the window.
  if (msg.message == WM_KEYDOWN && hwnd_ && !progress_ && msg.hwnd && ::GetAncestor(msg.hwnd, GA_ROOT) == hwnd_ &&
      (::GetKeyState(VK_CONTROL) & 0x8000) && !(::GetKeyState(VK_MENU) & 0x8000)) {
    const bool shift = (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
    void (TForm1::*command)() = nullptr;
    if (!shift && msg.wParam == 'O') command = &TForm1::Button2Click;
    if (!shift && msg.wParam == 'G') command = &TForm1::GuessKeyClick;
    if (shift && msg.wParam == 'S') command = &TForm1::DecodeToClick;
    if (command) {
      form_.Click(command);
      return true;
    }
  }
  // Tab and Escape move through the controls as in a dialog.
  if (progress_ && ::IsDialogMessageW(progress_, &msg)) return true;
  return hwnd_ && ::IsDialogMessageW(hwnd_, &msg);
}

LRESULT CALLBACK Form1Window::GetMessageHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && wParam == PM_REMOVE && gWindow) {
    MSG* msg = reinterpret_cast<MSG*>(lParam);
    // Nothing may unwind through the system's frames; an input rule that
    // fails lets the message through.
    try {
      if (gWindow->DropInput(*msg)) msg->message = WM_NULL;
    } catch (...) {
    }
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

bool Form1Window::DropInput(const MSG& msg) {
  const UINT message = msg.message;
  const bool toMainWindow = hwnd_ && msg.hwnd && ::GetAncestor(msg.hwnd, GA_ROOT) == hwnd_;
  // During a decode the window takes no input, but its frame still works:
  // the close box (which cancels the decode), minimize, move; and Alt+F4.
  // Releases and moves pass: the frame's own button tracking waits for them.
  const bool clientPress = IsPress(message) && (message < WM_NCMOUSEMOVE || message > WM_NCXBUTTONDBLCLK);
  if (progress_ && toMainWindow &&
      (clientPress || message == WM_MOUSEWHEEL || message == WM_KEYDOWN || message == WM_KEYUP ||
       message == WM_CHAR || message == WM_DEADCHAR))
    return true;
  if (IsPress(message)) {
    TForm1::PressTarget target = TForm1::PressTarget::kElsewhere;
    if (msg.hwnd && msg.hwnd == Control(form1_layout::kButton1Id)) {
      target = TForm1::PressTarget::kCreateFile;
    } else if (openDialogShown_ && !toMainWindow) {
      target = TForm1::PressTarget::kOpenDialog;  // the dialog, or a list that drops down from it
    }
    dropRelease_ = form_.DropPress({static_cast<std::int64_t>(msg.time), msg.pt.x, msg.pt.y}, target);
    return dropRelease_;
  }
  if (IsRelease(message) && dropRelease_) {
    dropRelease_ = false;
    return true;
  }
  return false;
}

form::DoubleClickLimits Form1Window::DoubleClickLimits() {
  // The system's rectangle is centred on the first press.
  return {static_cast<std::int64_t>(::GetDoubleClickTime()), ::GetSystemMetrics(SM_CXDOUBLECLK) / 2,
          ::GetSystemMetrics(SM_CYDOUBLECLK) / 2};
}

RECT Form1Window::WorkArea() const {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (::GetMonitorInfoW(::MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &monitor)) return monitor.rcWork;
  RECT area{};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  return area;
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
    case WM_SIZE:
      note_.LayOut(dpi_);
      break;
    case WM_DRAWITEM:
      if (note_.Draw(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam))) return TRUE;
      break;
    case WM_CTLCOLORSTATIC:
      // The read-only path box stays white like an editable one, as in the form.
      if (reinterpret_cast<HWND>(lParam) == Control(form1_layout::kEdit2Id)) {
        ::SetBkColor(reinterpret_cast<HDC>(wParam), ::GetSysColor(COLOR_WINDOW));
        return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_WINDOW));
      }
      break;
    case WM_GETMINMAXINFO: {
      // The designed client area is the smallest: less would hide the key box and the buttons.
      const RECT outer = OuterRect(0, 0, Scaled(form1_layout::kClientWidth), Scaled(form1_layout::kClientHeight),
                                   static_cast<DWORD>(::GetWindowLongPtrW(hwnd, GWL_STYLE)),
                                   static_cast<DWORD>(::GetWindowLongPtrW(hwnd, GWL_EXSTYLE)), dpi_);
      reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {outer.right - outer.left, outer.bottom - outer.top};
      return 0;
    }
    case WM_DROPFILES: {
      // The dropped names in order; the form takes the first, unless it is a
      // folder or a decode or box is busy.
      const auto drop = reinterpret_cast<HDROP>(wParam);
      std::vector<std::string> files;
      const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
      for (UINT i = 0; i < count; ++i) {
        std::wstring name(::DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
        name.resize(::DragQueryFileW(drop, i, name.data(), static_cast<UINT>(name.size())));
        files.push_back(Narrow(name));
      }
      ::DragFinish(drop);
      if (form_.DropFiles(files)) ::SetForegroundWindow(hwnd);
      return 0;
    }
    case WM_DPICHANGED:
      // Moved to a monitor of another DPI (or its scale changed): the size
      // the system suggests, and the layout and font at the new DPI.
      ApplyDpi(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == kSystemMenuAbout) {
        form_.Click(&TForm1::AboutClick);
        return 0;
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
    case kDecodeTo: form_.Click(&TForm1::DecodeToClick); break;
    case kAbout: form_.Click(&TForm1::AboutClick); break;
    default: break;  // dismissed
  }
}

std::optional<std::string> Form1Window::ExecuteOpenDialog(const std::string& initialName) {
  std::vector<wchar_t> file(kPathBufferChars, L'\0');
  const std::wstring initial = Widen(initialName);
  if (initial.size() < file.size()) initial.copy(file.data(), initial.size());

  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = hwnd_;
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  // No filter or title; a typed name of a missing file is accepted; the
  // current directory follows the choice. The hook only places the dialog.
  // Before anything is chosen in this run it starts in the folder of the
  // last run's choice, or in Documents: not in the program's folder, where a
  // Start-menu entry starts it.
  std::wstring startFolder;
  if (initialName.empty()) {
    startFolder = RememberedFolder();
    if (startFolder.empty()) startFolder = UserDocumentsFolder();
  }
  if (!startFolder.empty()) dialog.lpstrInitialDir = startFolder.c_str();
  dialog.Flags = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER | OFN_ENABLEHOOK;
  dialog.lpfnHook = &OpenDialogHook;
  dialog.lCustData = reinterpret_cast<LPARAM>(this);
  ++modalWindows_;
  openDialogShown_ = true;
  longChoice_.clear();
  const BOOL confirmed = ::GetOpenFileNameW(&dialog);
  openDialogShown_ = false;
  --modalWindows_;
  if (!longChoice_.empty()) return Narrow(longChoice_);
  if (!confirmed) return std::nullopt;
  return Narrow(file.data());
}

LRESULT CALLBACK Form1Window::OpenDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                            DWORD_PTR self) {
  if (message == WM_COMMAND && LOWORD(wParam) == IDOK && HIWORD(wParam) == BN_CLICKED) {
    // The dialog's own confirmation copies the full name into a MAX_PATH
    // buffer (Wine's overruns it and crashes; Windows refuses the name). A
    // full path that long is taken here instead, as the dialog would take it.
    HWND nameBox = ::GetDlgItem(dialog, 0x47C);  // cmb13, the name box
    if (!nameBox) nameBox = ::GetDlgItem(dialog, 0x480);  // edt1 in older dialogs
    const std::wstring name = nameBox ? WindowText(nameBox) : std::wstring();
    const bool absolute = (name.size() > 2 && name[1] == L':' && (name[2] == L'\\' || name[2] == L'/')) ||
                          name.rfind(L"\\\\", 0) == 0;
    if (absolute && name.size() >= MAX_PATH && name.find_first_of(L"*?\"<>|") == std::wstring::npos) {
      const DWORD attributes = ::GetFileAttributesW((L"\\\\?\\" + name).c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        reinterpret_cast<Form1Window*>(self)->longChoice_ = name;
        ::EndDialog(dialog, IDCANCEL);
        return 0;
      }
    }
  }
  if (message == WM_NCDESTROY) ::RemoveWindowSubclass(dialog, &OpenDialogProc, kOpenDialogSubclassId);
  return ::DefSubclassProc(dialog, message, wParam, lParam);
}

UINT_PTR CALLBACK Form1Window::OpenDialogHook(HWND hook, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    ::SetWindowLongPtrW(hook, DWLP_USER, reinterpret_cast<const OPENFILENAMEW*>(lParam)->lCustData);
    return 0;
  }
  if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == CDN_INITDONE) {
    auto* self = reinterpret_cast<Form1Window*>(::GetWindowLongPtrW(hook, DWLP_USER));
    // Beside the window rather than over it: centred, its "Create New
    // Folder" button and file list would lie under the buttons that opened it.
    HWND dialog = ::GetParent(hook);
    if (self && dialog) {
      ::SetWindowSubclass(dialog, &OpenDialogProc, kOpenDialogSubclassId, reinterpret_cast<DWORD_PTR>(self));
      const RECT frame = WindowRect(dialog);
      MoveTo(dialog, form::PlaceBeside(frame.right - frame.left, frame.bottom - frame.top,
                                       ToForm(WindowRect(self->hwnd_)), ToForm(self->WorkArea())));
    }
  }
  return 0;
}

std::optional<std::string> Form1Window::ExecuteSaveDialog(const std::string& folder, const std::string& name) {
  ++modalWindows_;
  openDialogShown_ = true;  // the same rule for stray clicks as the open dialog's
  const auto chosen = RunSaveDialog(hwnd_, Widen(form::kSaveDialogCaption), Widen(folder), Widen(name));
  openDialogShown_ = false;
  --modalWindows_;
  if (!chosen) return std::nullopt;
  return Narrow(*chosen);
}

std::string Form1Window::DocumentsFolder() { return Narrow(UserDocumentsFolder()); }

void Form1Window::ShowNote(const std::string& text) { note_.Show(text); }

void Form1Window::SetCurrentFolder(const std::string& folder) {
  const std::wstring wide = Widen(folder);
  ::SetCurrentDirectoryW(wide.c_str());
  RememberFolder(wide);
}

void Form1Window::SetPathText(const std::string& text) {
  HWND edit = Control(form1_layout::kEdit2Id);
  ::SetWindowTextW(edit, Widen(text).c_str());
  // A path longer than the box shows its end, the file's name, rather than its start.
  const LPARAM end = ::GetWindowTextLengthW(edit);
  ::SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(end), end);
  ::SendMessageW(edit, EM_SCROLLCARET, 0, 0);
}

std::string Form1Window::KeyText() { return Narrow(WindowText(Control(form1_layout::kEdit1Id))); }

void Form1Window::SetKeyText(const std::string& text) {
  // Replaced as a typed edit would be (WM_SETTEXT would forget the undo).
  HWND edit = Control(form1_layout::kEdit1Id);
  ::SendMessageW(edit, EM_SETSEL, 0, -1);
  ::SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(Widen(text).c_str()));
}

int Form1Window::ShowBox(const std::string& caption, const std::string& text, UINT type) {
  // Owned by the window, so it is modal to it: no click reaches the window
  // meanwhile; and placed over it, not in the middle of the screen.
  HWND owner = progress_ ? progress_ : hwnd_;
  ++modalWindows_;
  gBoxOwner = owner;
  gBoxHook = ::SetWindowsHookExW(WH_CBT, &MessageBoxHook, nullptr, ::GetCurrentThreadId());
  const int answer = ::MessageBoxW(owner, Widen(text).c_str(), Widen(caption).c_str(), type);
  if (gBoxHook) ::UnhookWindowsHookEx(gBoxHook);
  gBoxHook = nullptr;
  --modalWindows_;
  return answer;
}

LRESULT CALLBACK Form1Window::MessageBoxHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE && gBoxOwner && gWindow) {
    HWND box = reinterpret_cast<HWND>(wParam);
    if (::GetWindow(box, GW_OWNER) == gBoxOwner) {
      const RECT frame = WindowRect(box);
      MoveTo(box, form::PlaceOver(frame.right - frame.left, frame.bottom - frame.top, ToForm(WindowRect(gBoxOwner)),
                                  ToForm(gWindow->WorkArea())));
      gBoxOwner = nullptr;  // placed once; the user may move it
    }
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

void Form1Window::ShowErrorBox(const std::string& caption, const std::string& text) {
  ShowBox(caption, text, MB_ICONERROR | MB_OK);
}

void Form1Window::ShowInfoBox(const std::string& caption, const std::string& text) {
  ShowBox(caption, text, MB_ICONINFORMATION | MB_OK);
}

bool Form1Window::AskYesNo(const std::string& caption, const std::string& text) {
  return ShowBox(caption, text, MB_ICONQUESTION | MB_YESNO) == IDYES;
}

void Form1Window::ShowProgress(const std::string& label) {
  progressCancelled_ = false;
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  const DWORD exStyle = WS_EX_DLGMODALFRAME;
  // Beside the window, so that its caption buttons (close cancels the decode,
  // minimize) stay in reach.
  const RECT size = OuterRect(0, 0, Scaled(kProgressWidth), Scaled(kProgressHeight), style, exStyle, dpi_);
  const form::Point corner = form::PlaceBeside(size.right - size.left, size.bottom - size.top,
                                               ToForm(WindowRect(hwnd_)), ToForm(WorkArea()));
  const RECT outer = OuterRect(corner.x, corner.y, Scaled(kProgressWidth), Scaled(kProgressHeight), style, exStyle,
                               dpi_);
  progress_ = ::CreateWindowExW(exStyle, kProgressClassName, form1_layout::kCaption, style, outer.left, outer.top,
                                outer.right - outer.left, outer.bottom - outer.top, hwnd_, nullptr, instance_, this);
  if (!progress_) return;  // the decode goes on without a progress window

  auto child = [&](const wchar_t* cls, const wchar_t* text, DWORD childStyle, int id, int x, int y, int w, int h) {
    HWND control = ::CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | childStyle, Scaled(x), Scaled(y),
                                     Scaled(w), Scaled(h), progress_,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    return control;
  };
  child(L"STATIC", Widen(label).c_str(), SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, kProgressLabelId, 12, 12, 296, 16);
  progressBar_ = child(PROGRESS_CLASSW, L"", 0, kProgressBarId, 12, 34, 296, 18);
  ::SendMessageW(progressBar_, PBM_SETRANGE32, 0, 100);
  HWND cancel = child(L"BUTTON", L"Cancel", WS_TABSTOP | BS_DEFPUSHBUTTON, IDCANCEL, 233, 62, 75, 25);

  // The main window takes no input until the decode has ended (DropInput);
  // it is not disabled, because a disabled window's close box does nothing.
  ++modalWindows_;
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
  const bool wasActive = ::GetActiveWindow() == progress_;
  ::DestroyWindow(progress_);
  if (wasActive && hwnd_) ::SetActiveWindow(hwnd_);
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

// SPDX-License-Identifier: MIT
#include "ui/win32/form1_window.h"

#include <commctrl.h>

#include <utility>
#include <vector>

#include "platform/win32_text.h"
#include "rules/messages.h"
#include "ui/form/form_rules.h"
#include "ui/win32/dropped_files.h"
#include "ui/win32/edit_text.h"
#include "ui/win32/last_folder.h"
#include "ui/win32/menus.h"
#include "ui/win32/open_dialog.h"
#include "ui/win32/save_dialog.h"
#include "ui/win32/window_placement.h"
#include "form1_layout.h"  // generated from Form1.ui

using decoding::win32::Narrow;
using decoding::win32::Widen;

void ShowEscapedError(TForm1& form, std::string_view message) noexcept {
  try {
    form.ShowRaisedError(message);
  } catch (...) {
    // Not even a box could be shown; the message loop goes on regardless.
  }
}

Form1Window::Form1Window(HINSTANCE instance, std::string applicationTitle)
    : instance_(instance), form_(*this, std::move(applicationTitle)), input_(form_, form1_layout::kButton1Id) {}

Form1Window::~Form1Window() {
  // The progress window, owned by this one, goes with it.
  if (hwnd_) ::DestroyWindow(hwnd_);
}

Form1Window* Form1Window::Of(HWND hwnd) {
  HWND root = hwnd ? ::GetAncestor(hwnd, GA_ROOTOWNER) : nullptr;
  wchar_t name[16] = {};
  if (!root || ::GetWindowThreadProcessId(root, nullptr) != ::GetCurrentThreadId() ||
      !::GetClassNameW(root, name, static_cast<int>(std::size(name))) || std::wstring_view(name) != kClassName)
    return nullptr;
  return reinterpret_cast<Form1Window*>(::GetWindowLongPtrW(root, GWLP_USERDATA));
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
  return ::RegisterClassExW(&main) != 0 && ProgressWindow::Register(main);
}

bool Form1Window::Create(int showCommand) {
  if (!RegisterClasses()) return false;
  const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  // The form fixes the client area (in pixels at 96 DPI, scaled to the
  // screen's); the frame around it is the system's. Its place is not scaled.
  layout_.SetDpi(DpiOf(nullptr));
  const RECT outer = DesignedFrame(form1_layout::kLeft, form1_layout::kTop, style, 0, layout_.Dpi());
  hwnd_ = ::CreateWindowExW(0, kClassName, form1_layout::kCaption, style, outer.left, outer.top,
                            outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr, instance_, this);
  if (!hwnd_) return false;

  layout_.CreateControls(hwnd_, instance_);
  note_.Create(hwnd_, Control(form1_layout::kButton1Id), instance_);
  note_.LayOut(layout_.Dpi());
  // On a monitor of another DPI than the system's, the window's own.
  if (const UINT dpi = DpiOf(hwnd_); dpi != layout_.Dpi()) {
    const RECT at = WindowRect(hwnd_);
    ApplyDpi(dpi, DesignedFrame(at.left, at.top, style, 0, dpi));
  }

  input_.Watch();
  tooltip_ = AddTooltips(hwnd_, instance_);
  AddAboutToSystemMenu(hwnd_);
  // Files dropped anywhere on the window, the boxes included, come here.
  ::DragAcceptFiles(hwnd_, TRUE);

  focus_ = Control(form1_layout::kEdit1Id);
  AttachKeyBoxMenu(focus_, form_);
  ::ShowWindow(hwnd_, showCommand);
  ::UpdateWindow(hwnd_);
  ::SetFocus(focus_);
  return true;
}

void Form1Window::ApplyDpi(UINT dpi, const RECT& outer) {
  const FontHandle old = layout_.Resize(hwnd_, dpi, outer);  // dropped once the note and the progress window let go
  note_.LayOut(layout_.Dpi());
  progress_.SetFont(layout_.Font());
}

bool Form1Window::PreTranslate(MSG& msg) {
  const bool decodeRunning = DecodeRunning();
  if (!decodeRunning) {
    if (const FormCommand command = ShortcutCommand(msg, hwnd_)) {
      form_.Click(command);
      return true;
    }
  }
  // Tab and Escape move through the controls as in a dialog: the progress
  // window's while a decode runs.
  if (decodeRunning && progress_.Navigate(msg)) return true;
  return hwnd_ && ::IsDialogMessageW(hwnd_, &msg);
}

form::DoubleClickLimits Form1Window::DoubleClickLimits() {
  // The system's rectangle is centred on the first press.
  return {static_cast<std::int64_t>(::GetDoubleClickTime()), ::GetSystemMetrics(SM_CXDOUBLECLK) / 2,
          ::GetSystemMetrics(SM_CYDOUBLECLK) / 2};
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
    ShowEscapedError(self->form_, decoding::CaughtExceptionText());
  }
  return 0;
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
    case WM_ENTERMENULOOP:
    case WM_EXITMENULOOP:
      QuietWhileModal(message == WM_ENTERMENULOOP);
      break;
    case WM_SIZE:
      note_.LayOut(layout_.Dpi());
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
      const RECT outer = DesignedFrame(0, 0, static_cast<DWORD>(::GetWindowLongPtrW(hwnd, GWL_STYLE)),
                                       static_cast<DWORD>(::GetWindowLongPtrW(hwnd, GWL_EXSTYLE)), layout_.Dpi());
      reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {outer.right - outer.left, outer.bottom - outer.top};
      return 0;
    }
    case WM_DROPFILES:
      // The form takes the first name, unless it is a folder or a decode or box is busy.
      if (form_.DropFiles(TakeDroppedFiles(reinterpret_cast<HDROP>(wParam)))) ::SetForegroundWindow(hwnd);
      return 0;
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

std::string Form1Window::DocumentsFolder() { return Narrow(UserDocumentsFolder()); }

void Form1Window::ShowNote(const std::string& text) { note_.Show(text); }

void Form1Window::SetCurrentFolder(const std::string& folder) {
  const std::wstring wide = Widen(folder);
  ::SetCurrentDirectoryW(wide.c_str());
  RememberFolder(wide);
}

void Form1Window::SetPathText(const std::string& text) {
  ShowTextToItsEnd(Control(form1_layout::kEdit2Id), Widen(text));
}

std::string Form1Window::KeyText() { return Narrow(WindowText(Control(form1_layout::kEdit1Id))); }

void Form1Window::SetKeyText(const std::string& text) { ReplaceEditText(Control(form1_layout::kEdit1Id), Widen(text)); }

void Form1Window::ShowProgress(const std::string& label) {
  // The main window takes no input until the decode has ended (DecodeRunning);
  // it is not disabled, because a disabled window's close box does nothing.
  if (progress_.Open(hwnd_, instance_, Widen(label), layout_)) ++modalWindows_;
}

bool Form1Window::UpdateProgress(int percent) {
  progress_.SetPercent(percent);
  // Keeps both windows painted and lets Cancel and a close request through.
  HandlePendingMessages([this](MSG& msg) { return PreTranslate(msg); });
  return !progress_.CancelRequested();
}

void Form1Window::HideProgress() {
  if (!progress_.IsOpen()) return;
  progress_.Close();
  --modalWindows_;
}

void Form1Window::CloseWindow() {
  if (hwnd_) ::DestroyWindow(hwnd_);
}

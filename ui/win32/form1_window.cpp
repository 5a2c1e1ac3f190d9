// SPDX-License-Identifier: MIT
#include "ui/win32/form1_window.h"

#include <commctrl.h>
#include <commdlg.h>

#include <string_view>
#include <utility>
#include <vector>

#include "platform/win32_text.h"
#include "rules/messages.h"
#include "ui/form/form_rules.h"
#include "ui/win32/dropped_files.h"
#include "ui/win32/edit_text.h"
#include "ui/win32/last_folder.h"
#include "ui/win32/menus.h"
#include "ui/win32/save_dialog.h"
#include "ui/win32/window_placement.h"
#include "form1_layout.h"  // generated from Form1.ui

using decoding::win32::Narrow;
using decoding::win32::Widen;

namespace {

// The progress window's client size and its controls.
constexpr int kProgressWidth = 320, kProgressHeight = 96;
constexpr int kProgressLabelId = 201, kProgressBarId = 202;

// The note's distance from "Create File" and the window's edge, at 96 DPI.
constexpr int kNoteGap = 6;
constexpr UINT_PTR kOpenDialogSubclassId = 2;

// One window per process: the thread's hooks find it here.
Form1Window* gWindow = nullptr;
// The owner a message box being opened goes over, for MessageBoxHook.
HWND gBoxOwner = nullptr;
HHOOK gBoxHook = nullptr;

// Room for any path Windows can name (the long-path limit), not MAX_PATH.
constexpr std::size_t kPathBufferChars = 32768;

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

}  // namespace

void ShowEscapedError(TForm1& form, std::string_view message) noexcept {
  try {
    form.ShowRaisedError(message);
  } catch (...) {
    // Not even a box could be shown; the message loop goes on regardless.
  }
}

Form1Window::Form1Window(HINSTANCE instance, std::string applicationTitle)
    : instance_(instance), form_(*this, std::move(applicationTitle)) {}

Form1Window::~Form1Window() {
  if (messageHook_) ::UnhookWindowsHookEx(messageHook_);
  if (gWindow == this) gWindow = nullptr;
  if (progress_) ::DestroyWindow(progress_);
  if (hwnd_) ::DestroyWindow(hwnd_);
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
  layout_.SetDpi(DpiOf(nullptr));
  const RECT outer = DesignedFrame(form1_layout::kLeft, form1_layout::kTop, style, 0, layout_.Dpi());
  hwnd_ = ::CreateWindowExW(0, kClassName, form1_layout::kCaption, style, outer.left, outer.top,
                            outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr, instance_, this);
  if (!hwnd_) return false;

  layout_.CreateControls(hwnd_, instance_);
  note_.Create(hwnd_, Control(form1_layout::kButton1Id), instance_);
  note_.LayOut(layout_.Font(), layout_.Scaled(kNoteGap));
  // On a monitor of another DPI than the system's, the window's own.
  if (const UINT dpi = DpiOf(hwnd_); dpi != layout_.Dpi()) {
    const RECT at = WindowRect(hwnd_);
    ApplyDpi(dpi, DesignedFrame(at.left, at.top, style, 0, dpi));
  }

  gWindow = this;
  messageHook_ = ::SetWindowsHookExW(WH_GETMESSAGE, &GetMessageHook, nullptr, ::GetCurrentThreadId());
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
  note_.LayOut(layout_.Font(), layout_.Scaled(kNoteGap));
  if (progress_) {
    for (HWND child = ::GetWindow(progress_, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
      ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(layout_.Font()), TRUE);
  }
}

bool Form1Window::PreTranslate(MSG& msg) {
  if (!progress_) {
    if (const FormCommand command = ShortcutCommand(msg, hwnd_)) {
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
    case WM_SIZE:
      note_.LayOut(layout_.Font(), layout_.Scaled(kNoteGap));
      break;
    case WM_CTLCOLORSTATIC:
      if (HBRUSH note = note_.Colours(reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam))) {
        return reinterpret_cast<LRESULT>(note);
      }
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
      MoveBeside(dialog, self->hwnd_);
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

void Form1Window::ShowNote(const std::string& text) { note_.Show(Widen(text)); }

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
      MoveOver(box, gBoxOwner, gWindow->hwnd_);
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
  const int width = layout_.Scaled(kProgressWidth), height = layout_.Scaled(kProgressHeight);
  const RECT size = OuterRect(0, 0, width, height, style, exStyle, layout_.Dpi());
  const form::Point corner = CornerBeside(size.right - size.left, size.bottom - size.top, hwnd_);
  const RECT outer = OuterRect(corner.x, corner.y, width, height, style, exStyle, layout_.Dpi());
  progress_ = ::CreateWindowExW(exStyle, kProgressClassName, form1_layout::kCaption, style, outer.left, outer.top,
                                outer.right - outer.left, outer.bottom - outer.top, hwnd_, nullptr, instance_, this);
  if (!progress_) return;  // the decode goes on without a progress window

  auto child = [&](const wchar_t* cls, const wchar_t* text, DWORD childStyle, int id, int x, int y, int w, int h) {
    HWND control = ::CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | childStyle, layout_.Scaled(x),
                                     layout_.Scaled(y), layout_.Scaled(w), layout_.Scaled(h), progress_,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(layout_.Font()), FALSE);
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

// SPDX-License-Identifier: MIT
// Drives xordecode.exe as a person would, from another process, and checks
// what the window shows and does. Runs under Wine in the test run; every
// wait is bounded polling.
// Usage: form1_driver XORDECODE_EXE WORK_FOLDER LARGE_FILE_FOLDER
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h, which it builds on.
#include <shlobj.h>  // DROPFILES

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <functional>
#include <string>
#include <vector>

#include "form1_layout.h"  // control ids only; the expected layout is written out below

namespace {

int gPassed = 0;
int gFailed = 0;

std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), s.data(), n, nullptr, nullptr);
  return s;
}

bool Check(bool ok, const char* what, const std::wstring& detail = {}) {
  if (ok) {
    ++gPassed;
    std::printf("ok      %s\n", what);
  } else {
    ++gFailed;
    std::printf("FAILED  %s%s%s\n", what, detail.empty() ? "" : ": ", Utf8(detail).c_str());
  }
  std::fflush(stdout);
  return ok;
}

// Polls pred every 10 ms for up to timeoutMs.
bool WaitFor(const std::function<bool()>& pred, DWORD timeoutMs = 30000) {
  const ULONGLONG end = ::GetTickCount64() + timeoutMs;
  for (;;) {
    if (pred()) return true;
    if (::GetTickCount64() > end) return false;
    ::Sleep(10);
  }
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[256] = {};
  ::GetClassNameW(hwnd, name, 256);
  return name;
}

// A control's text, asked of its own process.
std::wstring TextOf(HWND hwnd) {
  DWORD_PTR length = 0;
  if (!::SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 10000, &length)) return L"<no answer>";
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  ::SendMessageTimeoutW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_NORMAL, 10000,
                        &copied);
  text.resize(copied);
  return text;
}

void SetText(HWND hwnd, const std::wstring& text) {
  DWORD_PTR result = 0;
  ::SendMessageTimeoutW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_NORMAL, 10000, &result);
}

// Posted, not sent: a sent click would block while the command's modal window is open.
void Click(HWND button) { ::PostMessageW(button, BM_CLICK, 0, 0); }

// Returns once the window's thread is back in a message loop.
void Sync(HWND hwnd) {
  DWORD_PTR result = 0;
  ::SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &result);
}

struct WindowSearch {
  DWORD pid;
  std::vector<HWND> found;
};

// A named CALLBACK: a lambda has the wrong calling convention on 32-bit Windows.
BOOL CALLBACK CollectVisibleWindow(HWND hwnd, LPARAM param) {
  auto* search = reinterpret_cast<WindowSearch*>(param);
  DWORD owner = 0;
  ::GetWindowThreadProcessId(hwnd, &owner);
  if (owner == search->pid && ::IsWindowVisible(hwnd)) search->found.push_back(hwnd);
  return TRUE;
}

std::vector<HWND> VisibleTopWindows(DWORD pid) {
  WindowSearch search{pid, {}};
  ::EnumWindows(&CollectVisibleWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND FindTop(DWORD pid, const std::function<bool(HWND)>& pred) {
  for (HWND hwnd : VisibleTopWindows(pid))
    if (pred(hwnd)) return hwnd;
  return nullptr;
}

// The file-name box of an open-file dialog, or nullptr for another window.
HWND FileNameBox(HWND dialog) {
  if (ClassOf(dialog) != L"#32770") return nullptr;
  if (HWND combo = ::GetDlgItem(dialog, 0x47C)) {  // cmb13
    HWND edit = ::FindWindowExW(combo, nullptr, L"Edit", nullptr);
    return edit ? edit : combo;
  }
  return ::GetDlgItem(dialog, 0x480);  // edt1
}

// True for the system's modern file dialog (the Common Item Dialog): its
// folder view is an explorer browser ("ExplorerBrowserControl" under Wine,
// "DUIViewWndClassName" under Windows), and it has none of the common
// dialog's template, whose "Look in" list is cmb2.
bool IsModernFileDialog(HWND dialog) {
  const bool browser = ::FindWindowExW(dialog, nullptr, L"ExplorerBrowserControl", nullptr) ||
                       ::FindWindowExW(dialog, nullptr, L"DUIViewWndClassName", nullptr);
  return browser && !::GetDlgItem(dialog, 0x471);
}

// The class and id of each child of dialog: what a failed dialog check saw.
std::wstring ChildrenOf(HWND dialog) {
  std::wstring text;
  for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
    text += ClassOf(child) + L"#" + std::to_wstring(::GetDlgCtrlID(child)) + L" ";
  return text;
}

// Stops at the first visible edit control that takes typing, kept in *param.
// A named CALLBACK, as CollectVisibleWindow.
BOOL CALLBACK FindTypingEdit(HWND child, LPARAM param) {
  if (ClassOf(child) != L"Edit" || !::IsWindowVisible(child) || (::GetWindowLongPtrW(child, GWL_STYLE) & ES_READONLY))
    return TRUE;
  *reinterpret_cast<HWND*>(param) = child;
  return FALSE;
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

// The user's Documents folder, as the program finds it.
std::wstring DocumentsFolder() {
  wchar_t path[MAX_PATH] = {};
  return SUCCEEDED(::SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, 0, path)) ? path : L"";
}

std::wstring SystemText(DWORD code) {
  wchar_t buffer[256];
  DWORD n = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buffer,
                             256, nullptr);
  std::wstring text(buffer, n);
  while (!text.empty() && (text.back() <= L' ' || text.back() == L'.')) text.pop_back();
  return text;
}

bool WriteBytes(const std::wstring& path, const std::string& bytes) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  BOOL ok = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(file);
  return ok && written == bytes.size();
}

std::string ReadBytes(const std::wstring& path) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes;
  char buffer[65536];
  DWORD n = 0;
  // A decode that ran to its end may have written gigabytes: never all into memory.
  while (::ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0) {
    if (bytes.size() > (std::size_t{64} << 20)) {
      bytes = "<more than 64 MiB>";
      break;
    }
    bytes.append(buffer, n);
  }
  ::CloseHandle(file);
  return bytes;
}

// The last write time of path, 0 when missing; asked without opening it.
ULONGLONG WriteTime(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (ULONGLONG{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime;
}

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Names in folder, "." and ".." left out.
std::vector<std::wstring> Entries(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    std::wstring name = data.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (::FindNextFileW(find, &data));
  ::FindClose(find);
  return names;
}

bool HasTemporaryFile(const std::wstring& folder) {
  for (const auto& name : Entries(folder))
    if (name.rfind(L".xordecode-", 0) == 0) return true;
  return false;
}

// Waits until a decode has put a new output in place, then reads it. The
// output is not opened before: an open handle would make its replacement fail.
std::string NewOutput(const std::wstring& path, ULONGLONG previousWriteTime) {
  const std::wstring folder = path.substr(0, path.find_last_of(L'\\'));
  WaitFor([&] { return WriteTime(path) != previousWriteTime && !HasTemporaryFile(folder); });
  return ReadBytes(path);
}

std::wstring Join(const std::vector<std::wstring>& names) {
  std::wstring all;
  for (const auto& name : names) all += (all.empty() ? L"" : L", ") + name;
  return all.empty() ? L"(none)" : all;
}

std::string Sample(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 8)) & 0xFF);
  return bytes;
}

std::string Xored(std::string bytes, unsigned char key) {
  for (char& c : bytes) c = static_cast<char>(static_cast<unsigned char>(c) ^ key);
  return bytes;
}

RECT WindowRectOf(HWND hwnd) {
  RECT r{};
  ::GetWindowRect(hwnd, &r);
  return r;
}

bool Overlap(const RECT& a, const RECT& b) {
  RECT both{};
  return ::IntersectRect(&both, &a, &b) != FALSE;
}

RECT WorkAreaOf(HWND hwnd) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ::GetMonitorInfoW(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &monitor);
  return monitor.rcWork;
}

bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// A mouse button pressed and let go on a window as the system would deliver
// it, posted: the pointer stays where it is, so the message's position is
// the pointer's. double_ makes the press the second of a double-click.
void PostClick(HWND hwnd, bool double_ = false) {
  const LPARAM at = MAKELPARAM(4, 4);
  ::PostMessageW(hwnd, double_ ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, MK_LBUTTON, at);
  ::PostMessageW(hwnd, WM_LBUTTONUP, 0, at);
}

// The centre of a window on the screen.
POINT CentreOf(HWND hwnd) {
  const RECT r = WindowRectOf(hwnd);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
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

// A point of hwnd's frame where it answers hit (HTCLOSE, HTMINBUTTON), or {-1, -1}.
POINT FramePoint(HWND hwnd, LRESULT hit) {
  const RECT r = WindowRectOf(hwnd);
  for (int y = r.top; y < r.top + 40 && y < r.bottom; y += 2) {
    for (int x = r.right - 1; x > r.left; x -= 2) {
      DWORD_PTR answer = 0;
      ::SendMessageTimeoutW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(x, y), SMTO_NORMAL, 5000, &answer);
      if (static_cast<LRESULT>(answer) == hit) return {x, y};
    }
  }
  return {-1, -1};
}

// Sets the double-click time (ms) that programs started from now on read
// from the Wine session's registry; 0 takes the setting away again.
void SetDoubleClickTimeForNewPrograms(int ms) {
  HKEY key = nullptr;
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Mouse", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
    return;
  if (ms == 0) {
    ::RegDeleteValueW(key, L"DoubleClickSpeed");
  } else {
    const std::wstring value = std::to_wstring(ms);
    ::RegSetValueExW(key, L"DoubleClickSpeed", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  }
  ::RegCloseKey(key);
}

// Sets (or with value 0 takes away) a DWORD or string value that programs
// started from now on read from the Wine session's registry.
void SetForNewPrograms(HKEY root, const wchar_t* subkey, const wchar_t* name, DWORD number,
                       const std::wstring& text = {}) {
  HKEY key = nullptr;
  if (::RegCreateKeyExW(root, subkey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) return;
  if (number == 0 && text.empty()) {
    ::RegDeleteValueW(key, name);
  } else if (!text.empty()) {
    ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  } else {
    ::RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
  }
  ::RegCloseKey(key);
}

// The extent of text in face at the form's 8 points on a screen of dpi, as
// GetTextExtentPoint32 gives it.
SIZE TextExtentIn(const wchar_t* face, int dpi, const std::wstring& text) {
  HFONT font = ::CreateFontW(-::MulDiv(8, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face);
  HDC dc = ::CreateCompatibleDC(nullptr);
  const HGDIOBJ old = ::SelectObject(dc, font);
  SIZE size{};
  ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  ::DeleteObject(font);
  return size;
}

// Takes the prefix's "MS Sans Serif" files (Wine's own, which the session
// installs) out of the font folder while it lives, so that programs started
// meanwhile get the face that stands in where it is missing. A run that
// ended in between is undone first (Restore).
class DesignedFaceHidden {
 public:
  DesignedFaceHidden() {
    Restore();
    ::CreateDirectoryW(Hidden().c_str(), nullptr);
    for (const std::wstring& name : Entries(Fonts())) {
      std::wstring lower = name;
      for (wchar_t& c : lower) c = static_cast<wchar_t>(::towlower(c));
      if ((lower.rfind(L"ss", 0) == 0 && lower.size() > 4 && lower.substr(lower.size() - 4) == L".fon") ||
          lower == L"ms_sans_serif.ttf")
        ::MoveFileW((Fonts() + L"\\" + name).c_str(), (Hidden() + L"\\" + name).c_str());
    }
  }
  ~DesignedFaceHidden() { Restore(); }
  DesignedFaceHidden(const DesignedFaceHidden&) = delete;
  DesignedFaceHidden& operator=(const DesignedFaceHidden&) = delete;

  static void Restore() {
    for (const std::wstring& name : Entries(Hidden()))
      ::MoveFileW((Hidden() + L"\\" + name).c_str(), (Fonts() + L"\\" + name).c_str());
    ::RemoveDirectoryW(Hidden().c_str());
  }

 private:
  static std::wstring Windows() {
    wchar_t folder[MAX_PATH] = {};
    ::GetWindowsDirectoryW(folder, MAX_PATH);
    return folder;
  }
  static std::wstring Fonts() { return Windows() + L"\\Fonts"; }
  static std::wstring Hidden() { return Windows() + L"\\xordecode-hidden-fonts"; }
};

// The extent of text in "MS Sans Serif" at 8 points, 96 DPI, as a program
// started now gets it: measured by this driver run anew (--caption-extent).
SIZE ExtentInANewProgram(const std::wstring& text) {
  std::vector<wchar_t> self(MAX_PATH);
  self.resize(::GetModuleFileNameW(nullptr, self.data(), MAX_PATH));
  std::wstring commandLine = L"\"" + std::wstring(self.begin(), self.end()) + L"\" --caption-extent \"" + text + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  SIZE size{};
  if (::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    DWORD code = 0;
    if (::WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0 && ::GetExitCodeProcess(process.hProcess, &code))
      size = {static_cast<LONG>(code >> 16), static_cast<LONG>(code & 0xFFFF)};
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
  }
  return size;
}

// The "\\?\" form of a full path, which the system takes beyond MAX_PATH.
std::wstring Long(const std::wstring& path) { return L"\\\\?\\" + path; }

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

class App {
 public:
  // arguments: the rest of the command line, as a shell would write it.
  bool Start(const std::wstring& exe, const std::wstring& folder, const std::wstring& arguments = {}) {
    if (!Launch(exe, folder, arguments)) return false;
    return WaitFor([&] {
      main_ = FindTop(process_.dwProcessId, [](HWND h) { return ClassOf(h) == L"TForm1"; });
      return main_ != nullptr;
    });
  }
  // Starts the program and waits until it is idle, whatever it shows.
  bool Launch(const std::wstring& exe, const std::wstring& folder, const std::wstring& arguments = {}) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    std::wstring commandLine = L"\"" + exe + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
    if (!::CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                          &startup, &process_))
      return false;
    ::WaitForInputIdle(process_.hProcess, 30000);
    return true;
  }
  ~App() {
    if (process_.hProcess) {
      if (::WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) ::TerminateProcess(process_.hProcess, 99);
      ::CloseHandle(process_.hProcess);
      ::CloseHandle(process_.hThread);
    }
  }

  HWND Main() const { return main_; }
  HWND Control(int id) const { return ::GetDlgItem(main_, id); }
  DWORD Pid() const { return process_.dwProcessId; }
  HANDLE Process() const { return process_.hProcess; }
  DWORD Thread() const { return process_.dwThreadId; }

  // Waits for a top-level window of the app that pred accepts.
  HWND WaitForWindow(const std::function<bool(HWND)>& pred) {
    HWND found = nullptr;
    WaitFor([&] { return (found = FindTop(Pid(), pred)) != nullptr; });
    return found;
  }
  // Waits until the window is active again after a dialog: the activation
  // moves the focus, and a posted press whose release comes after that
  // would lose its button's capture and click nothing.
  bool WaitActive() {
    return WaitFor([&] {
      GUITHREADINFO info{};
      info.cbSize = sizeof info;
      return ::GetForegroundWindow() == main_ && ::GetGUIThreadInfo(Thread(), &info) && info.hwndActive == main_ &&
             info.hwndFocus && ::IsChild(main_, info.hwndFocus);
    }, 10000);
  }
  HWND WaitForFileDialog() { return WaitForWindow([](HWND h) { return FileNameBox(h) != nullptr; }); }
  HWND WaitForMessageBox() { return WaitForWindow(IsMessageBox); }
  bool WaitGone(HWND hwnd) { return WaitFor([&] { return !::IsWindow(hwnd) || !::IsWindowVisible(hwnd); }); }
  // True when no dialog or box of the app is open once its thread is idle.
  bool NoModalWindow() {
    Sync(main_);
    return FindTop(Pid(), [](HWND h) { return ClassOf(h) == L"#32770"; }) == nullptr;
  }

  // Confirms (path) or cancels (empty) an open dialog.
  bool AnswerFileDialog(HWND dialog, const std::wstring& path) {
    if (!path.empty()) SetText(FileNameBox(dialog), path);
    Click(::GetDlgItem(dialog, path.empty() ? IDCANCEL : IDOK));
    return WaitGone(dialog);
  }
  // Clicks "..." and confirms path in the dialog.
  bool Choose(const std::wstring& path) {
    Click(Control(form1_layout::kButton2Id));
    HWND dialog = WaitForFileDialog();
    return dialog && AnswerFileDialog(dialog, path) &&
           WaitFor([&] { return TextOf(Control(form1_layout::kEdit2Id)) == path; });
  }
  // Closes a message box with OK; returns caption and text.
  bool CloseMessageBox(HWND box) {
    Click(::GetDlgItem(box, IDOK));
    return WaitGone(box);
  }

  // Exit code once the process has ended, or STILL_ACTIVE.
  DWORD WaitExit(DWORD timeoutMs = 30000) {
    DWORD code = STILL_ACTIVE;
    if (::WaitForSingleObject(process_.hProcess, timeoutMs) == WAIT_OBJECT_0)
      ::GetExitCodeProcess(process_.hProcess, &code);
    return code;
  }
  void Terminate() {
    ::TerminateProcess(process_.hProcess, 99);
    ::WaitForSingleObject(process_.hProcess, 30000);
  }

 private:
  PROCESS_INFORMATION process_{};
  HWND main_ = nullptr;
};

// Drops files onto the app's window as the shell does: a WM_DROPFILES whose
// HDROP holds the names (wide, each ended by a NUL, the list by another).
// An HDROP is memory of the window's own process (the system's drop makes it
// there; Wine copies no block posted from another process), so it is written
// into that process. It is a fixed block, as GlobalLock and the DragFinish
// that frees it take one; the zeroed bytes before it are a header no heap
// owns, so that free fails harmlessly. Freed here once handled (Drain).
class Drop {
 public:
  Drop(HANDLE process, HWND hwnd, const std::vector<std::wstring>& files) : process_(process) {
    std::vector<char> block(kOffset + sizeof(DROPFILES));
    DROPFILES drop{};
    drop.pFiles = sizeof(DROPFILES);
    drop.pt = {20, 40};
    drop.fWide = TRUE;
    std::memcpy(block.data() + kOffset, &drop, sizeof drop);
    for (const std::wstring& f : files) {
      const auto* bytes = reinterpret_cast<const char*>(f.c_str());
      block.insert(block.end(), bytes, bytes + (f.size() + 1) * sizeof(wchar_t));
    }
    block.insert(block.end(), sizeof(wchar_t), '\0');
    remote_ = ::VirtualAllocEx(process, nullptr, block.size(), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    posted_ = remote_ && ::WriteProcessMemory(process, remote_, block.data(), block.size(), nullptr) &&
              ::PostMessageW(hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(static_cast<char*>(remote_) + kOffset), 0);
  }
  ~Drop() {
    if (remote_) ::VirtualFreeEx(process_, remote_, 0, MEM_RELEASE);
  }
  Drop(const Drop&) = delete;
  Drop& operator=(const Drop&) = delete;
  bool Posted() const { return posted_; }

 private:
  static constexpr std::size_t kOffset = 64;
  HANDLE process_;
  void* remote_ = nullptr;
  bool posted_ = false;
};

struct ExpectedControl {
  int id;
  const wchar_t* windowClass;
  const wchar_t* text;
  RECT rect;  // left, top, right, bottom in the client area
};

std::wstring RectText(const RECT& r) {
  return std::to_wstring(r.left) + L"," + std::to_wstring(r.top) + L" " + std::to_wstring(r.right - r.left) + L"x" +
         std::to_wstring(r.bottom - r.top);
}

RECT ClientRectOf(HWND parent, HWND child) {
  RECT r{};
  ::GetWindowRect(child, &r);
  ::MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

void CheckStartUpAndLayout(App& app) {
  HWND main = app.Main();
  Check(TextOf(main) == L"\x0414\x044E\x043D\x043E\x0440\x0435\x0442 v2.0", "caption", TextOf(main));
  RECT client{};
  ::GetClientRect(main, &client);
  Check(client.right == 361 && client.bottom == 94, "client area 361x94", RectText(client));
  RECT outer{};
  ::GetWindowRect(main, &outer);
  Check(outer.left == 192 && outer.top == 114, "placed at 192,114", RectText(outer));

  // The form's table: left, top, width, height.
  const ExpectedControl expected[] = {
      {form1_layout::kLabel1Id, L"Static", L"<-- key (HEX value)", {37, 37, 37 + 92, 37 + 13}},
      {form1_layout::kEdit1Id, L"Edit", L"5A", {8, 32, 8 + 25, 32 + 21}},
      {form1_layout::kButton1Id, L"Button", L"Create File", {8, 56, 8 + 75, 56 + 25}},
      {form1_layout::kEdit2Id, L"Edit", L"", {8, 8, 8 + 321, 8 + 21}},
      {form1_layout::kButton2Id, L"Button", L"...", {336, 8, 336 + 20, 8 + 20}},
  };
  for (const auto& e : expected) {
    HWND control = app.Control(e.id);
    const RECT r = ClientRectOf(main, control);
    const std::wstring name = ClassOf(control) + L" \"" + TextOf(control) + L"\" " + RectText(r);
    Check(control && ::EqualRect(&r, &e.rect) && ClassOf(control) == e.windowClass && TextOf(control) == e.text,
          "control at its place with its text", name);
  }
  const LONG_PTR edit2Style = ::GetWindowLongPtrW(app.Control(form1_layout::kEdit2Id), GWL_STYLE);
  const LONG_PTR edit1Style = ::GetWindowLongPtrW(app.Control(form1_layout::kEdit1Id), GWL_STYLE);
  Check((edit2Style & ES_READONLY) && !(edit1Style & ES_READONLY), "path box read-only, key box editable");

  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  WaitFor([&] { return ::GetGUIThreadInfo(app.Thread(), &info) && info.hwndFocus == app.Control(form1_layout::kEdit1Id); },
          5000);
  Check(info.hwndFocus == app.Control(form1_layout::kEdit1Id), "focus in the key box");

  const int order[] = {form1_layout::kEdit1Id, form1_layout::kButton1Id, form1_layout::kEdit2Id,
                       form1_layout::kButton2Id, form1_layout::kEdit1Id};
  bool tabOrder = true;
  for (int i = 0; i + 1 < 5; ++i)
    tabOrder = tabOrder && ::GetNextDlgTabItem(main, app.Control(order[i]), FALSE) == app.Control(order[i + 1]);
  Check(tabOrder, "tab order: key box, Create File, path box, ...");
}

// The executable's resources: the icon, the manifest and the version information.
void CheckResources(const std::wstring& exe) {
  HMODULE module = ::LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!Check(module != nullptr, "executable loads as resources")) return;
  Check(::FindResourceW(module, L"MAINICON", MAKEINTRESOURCEW(14)) != nullptr, "MAINICON group icon");
  std::string manifest;
  if (HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
    const char* bytes = static_cast<const char*>(::LockResource(::LoadResource(module, found)));
    manifest.assign(bytes, ::SizeofResource(module, found));
  }
  Check(manifest.find("Microsoft.Windows.Common-Controls") != std::string::npos &&
            manifest.find("version=\"6.0.0.0\"") != std::string::npos,
        "manifest (type 24, id 1) asks for Common Controls 6");
  // Wine draws an unaware program at the screen's DPI too; Windows would stretch it.
  Check(manifest.find(">PerMonitorV2, PerMonitor</") != std::string::npos &&
            manifest.find(">true/pm</") != std::string::npos,
        "manifest declares per-monitor DPI awareness (v2, with v1 and Windows 8.1's form as fallbacks)");
  Check(::FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16)) != nullptr, "version information");
  ::FreeLibrary(module);
}

}  // namespace

// Help, version and unknown options on the command line: a box instead of
// the window, closed with OK, then the exit status. A file whose name starts
// with "-" is opened.
void CheckCommandLineAnswers(const std::wstring& exe, const std::wstring& folder, const std::wstring& title) {
  struct Case {
    std::wstring argument;
    std::wstring textStart;
    DWORD exitCode;
  };
  const std::wstring usage = L"Usage: xordecode.exe [FILE]\n";
  const std::vector<Case> cases = {
      {L"/?", usage, 0},
      {L"-?", usage, 0},
      {L"--help", usage, 0},
      {L"--version", L"xordecode " XORDECODE_PROJECT_VERSION L"\nCopyright ", 0},
      {L"--verbose", L"Unknown option '--verbose'.\n\n" + usage, 2},
  };
  for (const Case& c : cases) {
    App app;
    const std::wstring what = L"command line " + c.argument;
    if (!Check(app.Launch(exe, folder, c.argument), "the program starts", what)) continue;
    HWND box = app.WaitForMessageBox();
    const std::wstring text = box ? MessageBoxText(box) : L"";
    Check(box && TextOf(box) == title && text.rfind(c.textStart, 0) == 0, "a box answers the command line",
          what + L": " + text);
    Check(FindTop(app.Pid(), [](HWND h) { return ClassOf(h) == L"TForm1"; }) == nullptr, "no window beside the box",
          what);
    if (box) app.CloseMessageBox(box);
    const DWORD code = app.WaitExit();
    Check(code == c.exitCode, "its exit status", what + L": " + std::to_wstring(code));
  }
  const std::wstring dashed = folder + L"\\-dashed.bin";
  WriteBytes(dashed, "x");
  App app;
  Check(app.Start(exe, folder, L"-dashed.bin") && WaitFor([&] { return TextOf(app.Control(form1_layout::kEdit2Id)) == dashed; }),
        "an existing file named like an option is opened", TextOf(app.Control(form1_layout::kEdit2Id)));
  ::PostMessageW(app.Main(), WM_CLOSE, 0, 0);
  app.WaitExit();
  ::DeleteFileW(dashed.c_str());
}

// Where the output goes, as the window says and lets the user choose: the
// note after a decode, "Decode to…" (Ctrl+Shift+S and the key box's menu),
// another place after an output that could not be made, a folder as the
// source, and the open dialog's first folder.
void CheckWhereOutputGoes(const std::wstring& exe, const std::wstring& work) {
  const std::wstring src = work + L"\\where", saved = work + L"\\saved", blocked = work + L"\\blocked";
  for (const std::wstring& folder : {src, saved, blocked}) ::CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring dump = src + L"\\dump.bin";
  const std::string data = Sample(3000, 21);
  WriteBytes(dump, data);

  // With no folder kept from an earlier run, the first open dialog starts in
  // Documents: a bare name typed there names a file in it.
  ::RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\xordecode");
  App app;
  if (!Check(app.Start(exe, work), "window appears for the output checks")) return;
  HWND button1 = app.Control(form1_layout::kButton1Id), edit2 = app.Control(form1_layout::kEdit2Id);
  HWND note = app.Control(110);
  Click(app.Control(form1_layout::kButton2Id));
  HWND dialog = app.WaitForFileDialog();
  Check(dialog && app.AnswerFileDialog(dialog, L"probe.bin"), "a bare name confirmed in the first dialog");
  WaitFor([&] { return !TextOf(edit2).empty(); }, 10000);
  const std::wstring probe = TextOf(edit2);
  Check(probe == DocumentsFolder() + L"\\probe.bin" && DocumentsFolder().find(L"Documents") != std::wstring::npos,
        "the first dialog starts in Documents", probe);

  // The note: inside the window, right of Create File, not focused; gone by itself.
  Check(note && !::IsWindowVisible(note), "no note before a decode");
  Check(app.Choose(dump), "file chosen for the note");
  Click(button1);
  Check(NewOutput(src + L"\\decode.bin", 0) == Xored(data, 0x5A), "Create File decodes");
  Check(WaitFor([&] { return note && ::IsWindowVisible(note); }, 10000), "a note shows after the decode");
  const std::wstring said = L"Wrote decode.bin (2.9 KiB) in " + src;
  Check(TextOf(note).find(said) != std::wstring::npos, "the note says what was written where", TextOf(note));
  const RECT noteRect = ClientRectOf(app.Main(), note), create = ClientRectOf(app.Main(), button1);
  RECT client{};
  ::GetClientRect(app.Main(), &client);
  Check(noteRect.left > create.right && noteRect.top == create.top && noteRect.right <= client.right,
        "the note lies beside Create File inside the window", RectText(noteRect));
  Check(app.NoModalWindow(), "the note is no box");
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  Check(::GetGUIThreadInfo(app.Thread(), &info) && info.hwndFocus != note && info.hwndActive == app.Main(),
        "the note takes no focus");
  Check(WaitFor([&] { return !::IsWindowVisible(note); }, 12000), "the note goes by itself");

  // Decode to… from the keyboard: the save dialog in Documents with the decode… name.
  Check(app.WaitActive(), "the window is active before Ctrl+Shift+S");
  RealKeys({VK_CONTROL, VK_SHIFT, 'S'});
  HWND save = app.WaitForWindow([](HWND h) { return SaveNameBox(h) != nullptr; });
  Check(save != nullptr, "Ctrl+Shift+S opens the save dialog");
  if (save) {
    Check(TextOf(SaveNameBox(save)) == L"decode.bin", "it suggests the decode name", TextOf(SaveNameBox(save)));
    SetText(SaveNameBox(save), saved + L"\\chosen.bin");
    Click(::GetDlgItem(save, IDOK));
    Check(app.WaitGone(save), "the save dialog closes");
  }
  Check(WaitFor([&] { return ReadBytes(saved + L"\\chosen.bin") == Xored(data, 0x5A); }, 10000),
        "Decode to… writes where chosen");
  Check(WaitFor([&] { return TextOf(note).find(L"Wrote chosen.bin (2.9 KiB) in " + saved) != std::wstring::npos; },
                10000),
        "the note names the chosen place", TextOf(note));
  // The dialog moved no current directory: Create File still writes beside the source.
  ::DeleteFileW((src + L"\\decode.bin").c_str());
  Check(app.WaitActive(), "the window is active after the save dialog");
  Click(button1);
  const std::string again = NewOutput(src + L"\\decode.bin", 0);
  Check(again == Xored(data, 0x5A) && !Exists(saved + L"\\decode.bin"),
        "Create File after Decode to… writes beside the source",
        L"beside: " + std::to_wstring(again.size()) + L" bytes; saved: " +
            (Exists(saved + L"\\decode.bin") ? L"yes" : L"no") + L"; box: " + (app.NoModalWindow() ? L"no" : L"yes"));

  // An output that cannot be made (a folder holds its name): the error box,
  // then the question; Yes leads to the save dialog and the decode goes there.
  const std::wstring blockedSource = blocked + L"\\dump.bin";
  WriteBytes(blockedSource, data);
  ::CreateDirectoryW((blocked + L"\\decode.bin").c_str(), nullptr);
  Check(app.Choose(blockedSource), "a file chosen whose output name a folder holds");
  Click(button1);
  HWND box = app.WaitForMessageBox();
  Check(box && MessageBoxText(box).rfind(L"CreateFile error: ", 0) == 0, "the error box comes first",
        box ? MessageBoxText(box) : L"(no box)");
  if (box) app.CloseMessageBox(box);
  box = app.WaitForMessageBox();
  Check(box && MessageBoxText(box) == L"Save the decoded file somewhere else?", "then the question",
        box ? MessageBoxText(box) : L"(no box)");
  if (box) {
    Click(::GetDlgItem(box, IDYES));
    app.WaitGone(box);
  }
  save = app.WaitForWindow([](HWND h) { return SaveNameBox(h) != nullptr; });
  Check(save != nullptr, "Yes opens the save dialog");
  if (save) {
    SetText(SaveNameBox(save), saved + L"\\rescued.bin");
    Click(::GetDlgItem(save, IDOK));
    app.WaitGone(save);
  }
  Check(WaitFor([&] { return ReadBytes(saved + L"\\rescued.bin") == Xored(data, 0x5A); }, 10000),
        "the decode goes to the place chosen");
  Check(WaitFor([&] { return ::IsWindowVisible(note); }, 10000) && TextOf(note).find(L"rescued.bin") != std::wstring::npos,
        "with its note", TextOf(note));

  ::PostMessageW(app.Main(), WM_CLOSE, 0, 0);
  Check(app.WaitExit() == 0, "closed after the output checks");

  // A folder as the source says what it is, not "Access is denied": in the
  // system's words where it has them (Wine has none for this code).
  App folderApp;
  if (!Check(folderApp.Start(exe, work, L"\"" + src + L"\""), "window appears with a folder on its command line")) return;
  Click(folderApp.Control(form1_layout::kButton1Id));
  box = folderApp.WaitForMessageBox();
  const std::wstring folderError = box ? MessageBoxText(box) : L"(no box)";
  std::wstring directory = SystemText(336 /* ERROR_DIRECTORY_NOT_SUPPORTED */);
  if (directory.empty()) directory = L"An operation is not supported on a directory";
  Check(folderError == L"CreateFile error: " + directory + L"\n" + src, "a folder as the source is said to be one",
        folderError);
  if (box) folderApp.CloseMessageBox(box);
  ::PostMessageW(folderApp.Main(), WM_CLOSE, 0, 0);
  Check(folderApp.WaitExit() == 0, "closed after the folder check");
}

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wstring(argv[1]) == L"--caption-extent") {
    const SIZE size = TextExtentIn(L"MS Sans Serif", 96, argv[2]);
    return static_cast<int>((size.cx << 16) | size.cy);
  }
  DesignedFaceHidden::Restore();  // after a run that ended while they were hidden
  if (argc != 4) {
    std::fprintf(stderr, "usage: form1_driver XORDECODE_EXE WORK_FOLDER LARGE_FILE_FOLDER\n");
    return 2;
  }
  const std::wstring exe = argv[1], work = argv[2], large = argv[3];
  const std::wstring start = work + L"\\start", src = work + L"\\src";
  // The title rule on the executable's name: "xordecode.exe" gives "xordecode".
  std::wstring title = exe.substr(exe.find_last_of(L"\\/:") + 1);
  title = title.substr(0, title.find(L'.'));
  for (std::size_t i = 1; i < title.size(); ++i) title[i] = static_cast<wchar_t>(::towlower(title[i]));
  ::CreateDirectoryW(start.c_str(), nullptr);
  ::CreateDirectoryW(src.c_str(), nullptr);
  const std::wstring dump = src + L"\\dump.bin", output = src + L"\\decode.bin";
  const std::string data = Sample(300000, 1);
  WriteBytes(dump, data);

  CheckCommandLineAnswers(exe, start, title);
  {
    App app;
    if (!Check(app.Start(exe, start), "window appears")) return 1;
    CheckStartUpAndLayout(app);
    CheckResources(exe);
    HWND button1 = app.Control(form1_layout::kButton1Id), edit1 = app.Control(form1_layout::kEdit1Id),
         edit2 = app.Control(form1_layout::kEdit2Id);

    // Nothing chosen: "Create File" opens the dialog; a cancel changes nothing.
    Click(button1);
    HWND dialog = app.WaitForFileDialog();
    Check(dialog && TextOf(FileNameBox(dialog)).empty(), "first Create File opens the dialog, no name filled in");
    Check(dialog && IsModernFileDialog(dialog), "the open dialog is the system's modern one",
          dialog ? ChildrenOf(dialog) : L"");
    Check(dialog && app.AnswerFileDialog(dialog, L""), "dialog cancelled");
    Check(TextOf(edit2).empty() && Entries(start).empty(), "cancel leaves the path box empty, nothing written");

    Click(button1);
    dialog = app.WaitForFileDialog();
    Check(dialog && app.AnswerFileDialog(dialog, dump), "a file confirmed in the dialog");
    WaitFor([&] { return TextOf(edit2) == dump; });
    Check(TextOf(edit2) == dump, "path box shows the chosen file", TextOf(edit2));
    Check(!Exists(output) && Entries(start).empty(), "the choosing click decodes nothing");

    Click(button1);
    Check(NewOutput(output, 0) == Xored(data, 0x5A), "second Create File decodes beside the chosen file");
    Check(app.NoModalWindow() && Entries(start).empty(), "no dialog the second time, nothing in the start folder");

    // "..." cancelled: the dialog opens with the last name; the choice stays.
    Click(app.Control(form1_layout::kButton2Id));
    dialog = app.WaitForFileDialog();
    const std::wstring shown = dialog ? TextOf(FileNameBox(dialog)) : L"";
    Check(shown.find(L"dump.bin") != std::wstring::npos, "dialog opens with the last confirmed name", shown);
    if (dialog) SetText(FileNameBox(dialog), src + L"\\other.bin");
    Check(dialog && app.AnswerFileDialog(dialog, L""), "dialog cancelled");
    Check(WaitFor([&] { return TextOf(edit2) == dump; }), "cancel keeps the choice", TextOf(edit2));

    // A changed key takes effect at the next click.
    SetText(edit1, L"a7");
    ULONGLONG before = WriteTime(output);
    Click(button1);
    Check(NewOutput(output, before) == Xored(data, 0xA7), "changed key takes effect");

    // The key box's menu (opened from the keyboard): "Guess key". For bytes
    // of no known kind the guess is unsure: a question, over the window, and
    // the key changes only on Yes; Ctrl+Z brings the typed key back.
    auto guessQuestion = [&]() -> HWND {
      ::PostMessageW(edit1, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(edit1), -1);
      HWND menu = app.WaitForWindow([](HWND h) { return ClassOf(h) == L"#32768"; });
      if (!menu) return nullptr;
      ::PostMessageW(menu, WM_CHAR, L'g', 0);  // its "&Guess key"
      return app.WaitForMessageBox();
    };
    HWND guessBox = guessQuestion();
    Check(guessBox && TextOf(guessBox) == title, "unsure guess: a question under the application title",
          guessBox ? TextOf(guessBox) : L"no box");
    const std::wstring question = guessBox ? MessageBoxText(guessBox) : L"";
    Check(question.rfind(L"This key is not a sure guess.\n", 0) == 0 && question.find(L"\nRunner-up: ") != std::wstring::npos &&
              ::GetDlgItem(guessBox, IDYES) && ::GetDlgItem(guessBox, IDNO),
          "unsure guess: the question names the guess and the runner-up, with Yes and No", question);
    if (guessBox) {
      const POINT box = CentreOf(guessBox), main = CentreOf(app.Main());
      Check(::GetWindow(guessBox, GW_OWNER) == app.Main() && std::abs(box.x - main.x) <= 1 &&
                std::abs(box.y - main.y) <= 1,
            "a box is owned by the window and centred over it",
            RectText(WindowRectOf(guessBox)) + L" over " + RectText(WindowRectOf(app.Main())));
      Click(::GetDlgItem(guessBox, IDNO));
      app.WaitGone(guessBox);
    }
    Sync(app.Main());
    Check(TextOf(edit1) == L"a7", "No keeps the typed key", TextOf(edit1));
    guessBox = guessQuestion();
    if (guessBox) {
      Click(::GetDlgItem(guessBox, IDYES));
      app.WaitGone(guessBox);
    }
    Sync(app.Main());
    const std::wstring guessed = TextOf(edit1);
    Check(guessed.size() == 2 && std::iswxdigit(guessed[0]) && std::iswxdigit(guessed[1]) && guessed != L"a7",
          "Yes fills the key box with the guess, two hexadecimal digits", guessed);
    ::PostMessageW(edit1, WM_CHAR, 0x1A, 0);  // Ctrl+Z
    Check(WaitFor([&] { return TextOf(edit1) == L"a7"; }, 5000), "Ctrl+Z brings the typed key back", TextOf(edit1));

    // "About xordecode…", in the key box's menu and in the system menu
    // (Alt+Space), B in both: a box over the window with the version, copyright and licence.
    const std::string version = XORDECODE_PROJECT_VERSION;  // ASCII digits and dots
    const std::wstring versionLine = L"xordecode " + std::wstring(version.begin(), version.end()) + L"\n";
    auto checkAbout = [&](HWND about, const char* where) {
      const std::wstring text = about ? MessageBoxText(about) : L"(no box)";
      Check(about && TextOf(about) == L"About xordecode" &&
                text.rfind(versionLine, 0) == 0 &&
                text.find(L"\nCopyright (c) 2026 The xordecode authors\nLicence: MIT License") != std::wstring::npos,
            where, about ? TextOf(about) + L": " + text : text);
      if (about) {
        const POINT at = CentreOf(about), main = CentreOf(app.Main());
        Check(::GetWindow(about, GW_OWNER) == app.Main() && std::abs(at.x - main.x) <= 1 && std::abs(at.y - main.y) <= 1,
              "the About box is owned by the window and centred over it", RectText(WindowRectOf(about)));
        app.CloseMessageBox(about);
      }
    };
    ::PostMessageW(edit1, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(edit1), -1);
    if (HWND menu = app.WaitForWindow([](HWND h) { return ClassOf(h) == L"#32768"; }))
      ::PostMessageW(menu, WM_CHAR, L'b', 0);
    checkAbout(app.WaitForMessageBox(), "About from the key box's menu");
    Check(app.WaitActive(), "the window is active again");
    // What Alt+Space becomes. Now and then on a busy display the menu does
    // not open (the real keys miss it too); a person asks again. Each try is
    // counted and shown.
    HWND systemMenu = nullptr;
    int asked = 0;
    while (!systemMenu && asked < 3) {
      ::PostMessageW(app.Main(), WM_SYSCOMMAND, SC_KEYMENU, VK_SPACE);
      ++asked;
      WaitFor([&] { return (systemMenu = FindTop(app.Pid(), [](HWND h) { return ClassOf(h) == L"#32768"; })); },
              5000);
    }
    Check(systemMenu != nullptr, "the system menu opens", std::to_wstring(asked) + L" tries");
    if (asked > 1) std::printf("note    the system menu took %d tries\n", asked);
    if (systemMenu) ::PostMessageW(systemMenu, WM_CHAR, L'b', 0);
    checkAbout(app.WaitForMessageBox(), "About from the system menu");
    Check(app.WaitActive() && TextOf(edit1) == L"a7" && TextOf(edit2) == dump, "About changes nothing");

    // Invalid key: one box under the application title, the output untouched.
    SetText(edit1, L"zz");
    Click(button1);
    HWND box = app.WaitForMessageBox();
    Check(box && TextOf(box) == title, "invalid key box captioned with the application title",
          box ? TextOf(box) : L"no box");
    Check(box && MessageBoxText(box) == L"'$zz' is not a valid integer value.\nThe key is a hexadecimal number, for example 5A.",
          "invalid key text with the final \".\" and what a key is",
          box ? MessageBoxText(box) : L"");
    Check(box && app.CloseMessageBox(box) && app.NoModalWindow(), "no second box after the invalid key");
    Check(ReadBytes(output) == Xored(data, 0xA7), "invalid key leaves the output alone");
    SetText(edit1, L"5A");

    // Deleted source: one system-error box, no dialog.
    ::DeleteFileW(dump.c_str());
    Click(button1);
    box = app.WaitForMessageBox();
    const std::wstring missing = L"CreateFile error: " + SystemText(ERROR_FILE_NOT_FOUND);
    Check(box && TextOf(box) == L"\x041E\x0448\x0438\x0431\x043A\x0430", "deleted source: box captioned \"Error\" (Russian)",
          box ? TextOf(box) : L"no box");
    Check(box && MessageBoxText(box) == missing + L"\n" + dump, "deleted source: CreateFile error text and the file",
          box ? MessageBoxText(box) : L"");
    if (box) {
      const POINT at = CentreOf(box), main = CentreOf(app.Main());
      Check(::GetWindow(box, GW_OWNER) == app.Main() && std::abs(at.x - main.x) <= 1 && std::abs(at.y - main.y) <= 1,
            "an error box is owned by the window and centred over it", RectText(WindowRectOf(box)));
    }
    Check(box && app.CloseMessageBox(box) && app.NoModalWindow(), "deleted source: no second box, no dialog");

    // A source held open without sharing by another process.
    WriteBytes(dump, data);
    HANDLE held = ::CreateFileW(dump.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    Click(button1);
    box = app.WaitForMessageBox();
    const std::wstring sharing = L"CreateFile error: Another program is decoding this file";
    Check(box && MessageBoxText(box) == sharing + L"\n" + dump, "held source: the other decode's text and the file",
          box ? MessageBoxText(box) : L"");
    if (box) app.CloseMessageBox(box);
    ::CloseHandle(held);
    Check(app.NoModalWindow() && ReadBytes(output) == Xored(data, 0xA7), "held source: one box, output untouched");

    // A typed name of a file that does not exist is accepted as the choice.
    const std::wstring notThere = src + L"\\not-there.bin";
    Check(app.Choose(notThere) && app.NoModalWindow() && !Exists(notThere), "a missing file's name is accepted",
          TextOf(edit2));

    // A Cyrillic file name.
    const std::wstring cyrillic = src + L"\\\x0414\x0430\x043C\x043F \x0434\x0430\x043D\x043D\x044B\x0445.dat";
    const std::string other = Sample(5000, 2);
    WriteBytes(cyrillic, other);
    Check(app.Choose(cyrillic), "Cyrillic name chosen and shown", TextOf(edit2));
    Click(button1);
    Check(NewOutput(src + L"\\decode.dat", 0) == Xored(other, 0x5A), "Cyrillic name decoded beside it");

    // A long decode: progress after half a second, Cancel keeps the old output.
    const std::wstring big = large + L"\\large.bin", bigOutput = large + L"\\decode.bin";
    HANDLE file = ::CreateFileW(big.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    LARGE_INTEGER size;
    size.QuadPart = LONGLONG{16} << 30;  // sparse: costs nothing until read
    ::SetFilePointerEx(file, size, nullptr, FILE_BEGIN);
    ::SetEndOfFile(file);
    ::CloseHandle(file);
    WriteBytes(bigOutput, "previous output");
    Check(app.Choose(big), "large file chosen");
    auto isProgress = [](HWND h) { return ClassOf(h) == L"TProgressForm"; };
    Click(button1);
    HWND progress = app.WaitForWindow(isProgress);
    Check(progress != nullptr, "progress window for a long decode");
    if (progress) {
      HWND cancel = ::GetDlgItem(progress, IDCANCEL);
      Check(TextOf(cancel) == L"Cancel", "progress has Cancel");
      Check(!Overlap(WindowRectOf(progress), WindowRectOf(app.Main())) &&
                Inside(WindowRectOf(progress), WorkAreaOf(app.Main())),
            "progress window beside the window, inside the screen",
            RectText(WindowRectOf(progress)) + L" beside " + RectText(WindowRectOf(app.Main())));
      PostClick(app.Control(form1_layout::kButton2Id));
      Sync(app.Main());
      Check(!FindTop(app.Pid(), [](HWND h) { return FileNameBox(h) != nullptr; }), "the window takes no click during a decode");
      DWORD_PTR length = 0;
      Check(::SendMessageTimeoutW(app.Main(), WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 2000, &length) != 0,
            "window answers during the decode");
      Click(cancel);
      Check(app.WaitGone(progress), "Cancel closes the progress window");
      Sync(app.Main());
      Check(ReadBytes(bigOutput) == "previous output", "Cancel keeps the old output");
      Check(Entries(large) == std::vector<std::wstring>({L"decode.bin", L"large.bin"}) ||
                Entries(large) == std::vector<std::wstring>({L"large.bin", L"decode.bin"}),
            "Cancel leaves no temporary file", Join(Entries(large)));
      Check(::IsWindowEnabled(app.Main()) != FALSE, "window usable after Cancel");
    }

    // During a decode the caption buttons work: minimize, and the close box
    // cancels the decode and ends the program. Clicked for real, where the
    // idle window said its buttons are (a decoding one answers slowly).
    const RECT restored = WindowRectOf(app.Main());
    const POINT minimize = FramePoint(app.Main(), HTMINBUTTON), closeBox = FramePoint(app.Main(), HTCLOSE);
    Click(button1);
    progress = app.WaitForWindow(isProgress);
    Check(progress != nullptr, "progress window again");
    RealClick(minimize);
    Check(WaitFor([&] { return ::IsIconic(app.Main()) != FALSE; }, 10000), "minimize works during a decode",
          std::to_wstring(minimize.x) + L"," + std::to_wstring(minimize.y));
    ::PostMessageW(app.Main(), WM_SYSCOMMAND, SC_RESTORE, 0);
    WaitFor([&] {
      const RECT now = WindowRectOf(app.Main());
      return !::IsIconic(app.Main()) && ::EqualRect(&now, &restored) && ::IsWindowVisible(progress);
    }, 10000);
    // A click can go astray on a busy display (a late pointer motion); a
    // person clicks again. Each try is counted and shown.
    DWORD code = STILL_ACTIVE;
    int clicks = 0;
    while (code == STILL_ACTIVE && clicks < 3) {
      RealClick(closeBox);
      ++clicks;
      code = app.WaitExit(3000);
    }
    if (code == STILL_ACTIVE) app.Terminate();  // before its 16 GiB output fills the memory
    Check(code == 0, "the close box during a decode ends the program with exit code 0",
          std::to_wstring(code) + L" after " + std::to_wstring(clicks) + L" click(s)");
    if (clicks > 1) std::printf("note    the close box took %d clicks\n", clicks);
    Check(ReadBytes(bigOutput) == "previous output" && Entries(large).size() == 2,
          "closing during a decode keeps the old output, no temporary file", Join(Entries(large)));
    ::DeleteFileW(big.c_str());
  }


  {
    // Multi-clicks, posted as the system would deliver them. The rest of a
    // multi-click can only be sent once the dialog is there; a long
    // double-click time keeps a dialog that opens slowly on a busy machine
    // within it. The window reads the setting at its first press.
    SetDoubleClickTimeForNewPrograms(3000);
    App app;
    if (!Check(app.Start(exe, start), "window appears for the multi-clicks")) return 1;
    HWND button1 = app.Control(form1_layout::kButton1Id), button2 = app.Control(form1_layout::kButton2Id),
         edit2 = app.Control(form1_layout::kEdit2Id);

    // The first press opens the dialog; the rest of the multi-click lands
    // in it (here on its Cancel, as if that lay under the pointer) and is
    // dropped. A press apart from the multi-click counts.
    struct StrayCase {
      HWND button;
      int pressesInDialog;
      const char* what;
    };
    const StrayCase strays[] = {{button1, 3, "quadruple-click on Create File with nothing chosen"},
                                {button2, 1, "double-click on ..."},
                                {button2, 2, "triple-click on ..."}};
    // The first dialog of a process opens slowly (its libraries load): once before.
    Click(button2);
    HWND warmUp = app.WaitForFileDialog();
    Check(warmUp && app.AnswerFileDialog(warmUp, L""), "dialog opened and cancelled once");
    for (const StrayCase& stray : strays) {
      const POINT at = CentreOf(stray.button);
      // The rest of the clicks is sent once the dialog is there; that must be
      // within the double-click time, or they make no multi-click: retried.
      const ULONGLONG limit = ::GetDoubleClickTime() - 50;
      HWND dialog = nullptr;
      ULONGLONG took = 0, pressed = 0;
      for (int attempt = 0; attempt < 10; ++attempt) {
        Check(app.WaitActive(), "the window is active again after the dialog");
        // A retry must not carry on the multi-click of the attempt before.
        if (pressed) ::Sleep(static_cast<DWORD>(::GetDoubleClickTime()));
        ::SetCursorPos(at.x, at.y);
        pressed = ::GetTickCount64();
        PostClick(stray.button);
        dialog = app.WaitForFileDialog();
        took = ::GetTickCount64() - pressed;
        if (!dialog || took < limit) break;
        app.AnswerFileDialog(dialog, L"");
        dialog = nullptr;
      }
      if (!Check(dialog != nullptr, stray.what, L"the dialog took " + std::to_wstring(took) + L" ms")) continue;
      Check(!Overlap(WindowRectOf(dialog), WindowRectOf(app.Main())) &&
                Inside(WindowRectOf(dialog), WorkAreaOf(app.Main())),
            "the open dialog opens beside the window, inside the screen",
            RectText(WindowRectOf(dialog)) + L" beside " + RectText(WindowRectOf(app.Main())));
      HWND cancel = ::GetDlgItem(dialog, IDCANCEL);
      for (int i = 0; i < stray.pressesInDialog; ++i) PostClick(cancel, i % 2 == 0);
      Drain(edit2);
      Check(::IsWindowVisible(dialog) != FALSE, "the rest of the multi-click is dropped, the dialog stays");
      ::SetCursorPos(at.x + 40, at.y + 40);
      PostClick(cancel);
      Check(app.WaitGone(dialog), "a click apart from it reaches the dialog");
    }
    Check(TextOf(edit2).empty(), "no file chosen by stray clicks", TextOf(edit2));

    // A double-click on Create File decodes once, also in place; a later click decodes again.
    const std::wstring inPlaceFolder = work + L"\\in-place", inPlace = inPlaceFolder + L"\\decode.bin";
    ::CreateDirectoryW(inPlaceFolder.c_str(), nullptr);
    const std::string original = Sample(4000, 3);
    WriteBytes(inPlace, original);
    Check(app.Choose(inPlace), "in-place file chosen");
    const POINT atCreate = CentreOf(button1);
    Check(app.WaitActive(), "the window is active again after the dialog");
    ::SetCursorPos(atCreate.x, atCreate.y);
    ULONGLONG before = WriteTime(inPlace);
    PostClick(button1);
    PostClick(button1, true);
    Check(NewOutput(inPlace, before) == Xored(original, 0x5A), "first press of the double-click decodes");
    Drain(edit2);
    Check(ReadBytes(inPlace) == Xored(original, 0x5A), "the second press of a double-click on Create File is dropped");
    ::SetCursorPos(atCreate.x + 40, atCreate.y);
    before = WriteTime(inPlace);
    PostClick(button1);
    Check(NewOutput(inPlace, before) == original, "a click apart decodes again");

    // A file whose full path is 300 characters: chosen in the dialog, shown
    // by its end (the file name), decoded beside it.
    std::wstring longFolder = src;
    while (300 - longFolder.size() - 1 > 100) {
      longFolder += L"\\" + std::wstring(60, L'd');
      ::CreateDirectoryW(Long(longFolder).c_str(), nullptr);
    }
    const std::wstring longFile = longFolder + L"\\" + std::wstring(300 - longFolder.size() - 1 - 4, L'n') + L".bin";
    const std::string longData = Sample(7000, 4);
    WriteBytes(Long(longFile), longData);
    Check(longFile.size() == 300 && ReadBytes(Long(longFile)) == longData, "a file at a 300-character path");
    Check(app.Choose(longFile), "the 300-character path chosen in the dialog", TextOf(edit2));
    DWORD_PTR firstVisible = 0, lastAt = 0;
    ::SendMessageTimeoutW(edit2, EM_GETFIRSTVISIBLELINE, 0, 0, SMTO_NORMAL, 5000, &firstVisible);
    ::SendMessageTimeoutW(edit2, EM_POSFROMCHAR, longFile.size() - 1, 0, SMTO_NORMAL, 5000, &lastAt);
    RECT box{};
    ::GetClientRect(edit2, &box);
    const int lastX = static_cast<short>(LOWORD(lastAt));
    Check(firstVisible > 0 && lastX >= 0 && lastX < box.right, "the path box shows the end of a long path",
          L"first visible " + std::to_wstring(firstVisible) + L", last character at x=" + std::to_wstring(lastX));
    Click(button1);
    Check(NewOutput(Long(longFolder + L"\\decode.bin"), 0) == Xored(longData, 0x5A),
          "the 300-character path decoded beside it");
    Check(app.NoModalWindow(), "no box after the long-path decode");

    // The designed size is the smallest: the key box and both buttons stay in sight.
    const RECT placed = WindowRectOf(app.Main());
    ::SetWindowPos(app.Main(), nullptr, 0, 0, 119, 51, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client{};
    ::GetClientRect(app.Main(), &client);
    Check(client.right >= 361 && client.bottom >= 94, "the window cannot be made smaller than its design",
          RectText(client));
    ::SetWindowPos(app.Main(), nullptr, 0, 0, placed.right - placed.left, placed.bottom - placed.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::PostMessageW(app.Main(), WM_CLOSE, 0, 0);
    Check(app.WaitExit() == 0, "closed: exit code 0");
    SetDoubleClickTimeForNewPrograms(0);
  }

  {
    App app;
    Check(app.Start(exe, start), "window appears again");
    ::PostMessageW(app.Main(), WM_CLOSE, 0, 0);
    const DWORD code = app.WaitExit();
    Check(code == 0, "closing the window: exit code 0", std::to_wstring(code));
  }

  {
    // Under another face than the designed one (where "MS Sans Serif" is
    // missing, a wider one stands in) Label1 grows to its caption from its
    // designed corner; nothing else moves.
    const std::wstring caption = L"<-- key (HEX value)";
    App app;
    bool started = false;
    SIZE needed{};
    {
      const DesignedFaceHidden hidden;
      needed = ExtentInANewProgram(caption);
      started = app.Start(exe, start);
    }
    Check(needed.cx > 92, "the face standing in is wider than the designed one",
          std::to_wstring(needed.cx) + L"x" + std::to_wstring(needed.cy));
    if (Check(started, "window appears under the stand-in face")) {
      const RECT label = ClientRectOf(app.Main(), app.Control(form1_layout::kLabel1Id));
      Check(label.left == 37 && label.top == 37 && label.right - label.left == needed.cx &&
                label.bottom - label.top == needed.cy,
            "Label1 is as large as its caption in the face in use, from its designed corner",
            RectText(label) + L", caption " + std::to_wstring(needed.cx) + L"x" + std::to_wstring(needed.cy));
      const RECT edit1 = ClientRectOf(app.Main(), app.Control(form1_layout::kEdit1Id));
      RECT client{};
      ::GetClientRect(app.Main(), &client);
      Check(client.right == 361 && client.bottom == 94 && edit1.left == 8 && edit1.top == 32 &&
                edit1.right == 33 && edit1.bottom == 53,
            "the rest of the form stays as designed", RectText(client) + L", key box " + RectText(edit1));
      ::PostMessageW(app.Main(), WM_CLOSE, 0, 0);
      Check(app.WaitExit() == 0, "closed: exit code 0");
    }
  }

  {
    // At 144 DPI (a 150 % screen) the window is per-monitor aware and draws
    // itself at that DPI: the form's pixels and font scaled by 1.5, every
    // text whole within its control.
    SetForNewPrograms(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LogPixels", 144);
    App app;
    const bool started = app.Start(exe, start);
    SetForNewPrograms(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LogPixels", 0);
    if (Check(started, "window appears at 144 DPI")) {
      using GetContext = HANDLE(WINAPI*)(HWND);
      using GetAwareness = int(WINAPI*)(HANDLE);
      HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
      const auto getContext = reinterpret_cast<GetContext>(
          reinterpret_cast<void (*)()>(::GetProcAddress(user32, "GetWindowDpiAwarenessContext")));
      const auto getAwareness = reinterpret_cast<GetAwareness>(
          reinterpret_cast<void (*)()>(::GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
      const int awareness = getContext && getAwareness ? getAwareness(getContext(app.Main())) : -1;
      Check(awareness == 2, "the window is per-monitor DPI aware", std::to_wstring(awareness));
      RECT client{};
      ::GetClientRect(app.Main(), &client);
      Check(client.right == 542 && client.bottom == 141, "client area 361x94 scaled to 542x141", RectText(client));
      struct Scaled {
        int id;
        RECT rect;  // the form's rectangle times 1.5 (Label1: its corner)
      };
      const Scaled scaled[] = {{form1_layout::kEdit1Id, {12, 48, 50, 80}},
                               {form1_layout::kButton1Id, {12, 84, 125, 122}},
                               {form1_layout::kEdit2Id, {12, 12, 494, 44}},
                               {form1_layout::kButton2Id, {504, 12, 534, 42}},
                               {form1_layout::kLabel1Id, {56, 56, 0, 0}}};
      for (const Scaled& c : scaled) {
        HWND control = app.Control(c.id);
        const RECT r = ClientRectOf(app.Main(), control);
        // The path box is empty; a line of its height must fit its text.
        const std::wstring text = c.id == form1_layout::kEdit2Id ? L"C:\\Dump" : TextOf(control);
        const SIZE extent = TextExtentIn(L"MS Sans Serif", 144, text);
        RECT inside{};
        ::GetClientRect(control, &inside);
        const bool placed = c.id == form1_layout::kLabel1Id
                                ? r.left == c.rect.left && r.top == c.rect.top && r.right - r.left == extent.cx &&
                                      r.bottom - r.top == extent.cy
                                : ::EqualRect(&r, &c.rect) != FALSE;
        // Whole: the text's extent in the form's font at 144 DPI within the
        // control's inside (a button's or box's frame and margins left out).
        const int margin = c.id == form1_layout::kLabel1Id ? 0 : 4;
        Check(placed && extent.cx > 0 && extent.cx + 2 * margin <= inside.right &&
                  extent.cy + (c.id == form1_layout::kLabel1Id ? 0 : 2) <= inside.bottom,
              "control scaled, its text whole",
              L"\"" + text + L"\" " + RectText(r) + L", text " + std::to_wstring(extent.cx) + L"x" +
                  std::to_wstring(extent.cy));
      }
      ::PostMessageW(app.Main(), WM_CLOSE, 0, 0);
      Check(app.WaitExit() == 0, "closed: exit code 0");
    }
  }

  {
    // The open dialog of a new run starts in the folder of the file chosen
    // last: a bare name typed there is found in it. Once that folder is
    // gone, it starts in Documents.
    const std::wstring remembered = work + L"\\remembered", elsewhere = work + L"\\elsewhere";
    ::CreateDirectoryW(remembered.c_str(), nullptr);
    ::CreateDirectoryW(elsewhere.c_str(), nullptr);
    for (const std::wstring& name : {remembered + L"\\first.bin", remembered + L"\\second.bin",
                                     elsewhere + L"\\third.bin"})
      WriteBytes(name, "sample");
    {
      App app;
      Check(app.Start(exe, elsewhere), "window appears to choose a file");
      Check(app.Choose(remembered + L"\\first.bin"), "a file chosen in another folder");
      ::PostMessageW(app.Main(), WM_CLOSE, 0, 0);
      Check(app.WaitExit() == 0, "closed: exit code 0");
    }
    const std::pair<const wchar_t*, std::wstring> runs[] = {{L"second.bin", remembered + L"\\second.bin"},
                                                            {L"third.bin", DocumentsFolder() + L"\\third.bin"}};
    for (const auto& [bare, expected] : runs) {
      App app;
      Check(app.Start(exe, elsewhere), "window appears again");
      Click(app.Control(form1_layout::kButton2Id));
      HWND dialog = app.WaitForFileDialog();
      Check(dialog && app.AnswerFileDialog(dialog, bare), "a bare name typed in the dialog");
      HWND edit2 = app.Control(form1_layout::kEdit2Id);
      Check(WaitFor([&] { return TextOf(edit2) == expected; }, 10000),
            "the dialog starts in the folder of the last run's file, or once it is gone in Documents",
            TextOf(edit2));
      ::PostMessageW(app.Main(), WM_CLOSE, 0, 0);
      Check(app.WaitExit() == 0, "closed: exit code 0");
      for (const wchar_t* name : {L"\\first.bin", L"\\second.bin"}) ::DeleteFileW((remembered + name).c_str());
      ::RemoveDirectoryW(remembered.c_str());
    }
  }

  {
    // A file named on the command line (a drop on the .exe, "Open with"):
    // a relative Cyrillic name, taken as a confirmed one; extra arguments
    // are ignored. The first "Create File" decodes it beside it.
    const std::wstring folder = work + L"\\args";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring name = L"\x041F\x0440\x043E\x0431\x0430 \x0444\x0430\x0439\x043B.dat";  // "Проба файл.dat"
    const std::string named = Sample(5000, 7);
    WriteBytes(folder + L"\\" + name, named);
    App app;
    Check(app.Start(exe, folder, L"\"" + name + L"\" ignored.bin"), "window appears with a file on its command line");
    HWND edit2 = app.Control(form1_layout::kEdit2Id);
    Check(WaitFor([&] { return TextOf(edit2) == folder + L"\\" + name; }, 10000),
          "the command-line file is shown in full in the path box", TextOf(edit2));
    Check(app.WaitActive(), "the window is active");
    Click(app.Control(form1_layout::kButton1Id));
    const bool decoded = NewOutput(folder + L"\\decode.dat", 0) == Xored(named, 0x5A);
    HWND box = FindTop(app.Pid(), [](HWND h) { return ClassOf(h) == L"#32770"; });
    Check(decoded, "Create File decodes the command-line file",
          box ? TextOf(box) + L": " + MessageBoxText(box) + L" / " + Join(Entries(folder)) : Join(Entries(folder)));
    Check(app.NoModalWindow(), "no dialog for a file from the command line");

    // Where "Guess key" is and the shortcuts no caption shows: tooltips;
    // Ctrl+O runs "...", Ctrl+G "Guess key" (for these bytes an unsure
    // guess: the question comes, No keeps the key).
    const std::wstring keyTip = TooltipOver(app.Pid(), app.Control(form1_layout::kEdit1Id));
    Check(keyTip == L"Hexadecimal key, for example 5A. Right-click: Guess key (Ctrl+G), Decode to\x2026 (Ctrl+Shift+S)", "tooltip of the key box", keyTip);
    const std::wstring chooseTip = TooltipOver(app.Pid(), app.Control(form1_layout::kButton2Id));
    Check(chooseTip.find(L"Ctrl+O") != std::wstring::npos, "tooltip of \"...\" names Ctrl+O", chooseTip);
    const std::wstring createTip = TooltipOver(app.Pid(), app.Control(form1_layout::kButton1Id));
    Check(!createTip.empty() && createTip != chooseTip, "tooltip of Create File", createTip);
    Check(TextOf(app.Control(form1_layout::kButton2Id)) == L"..." &&
              TextOf(app.Control(form1_layout::kButton1Id)) == L"Create File",
          "captions as designed");
    Check(app.WaitActive(), "the window is active for the shortcuts");
    RealCtrlKey('O');
    HWND dialog = app.WaitForFileDialog();
    Check(dialog != nullptr, "Ctrl+O opens the file dialog");
    if (dialog) app.AnswerFileDialog(dialog, L"");
    Check(app.WaitActive(), "the window is active again");
    RealCtrlKey('G');
    HWND question = app.WaitForMessageBox();
    Check(question && MessageBoxText(question).find(L"Runner-up") != std::wstring::npos, "Ctrl+G guesses the key",
          question ? MessageBoxText(question) : L"(no box)");
    if (question) {
      Click(::GetDlgItem(question, IDNO));
      app.WaitGone(question);
    }
    Check(TextOf(app.Control(form1_layout::kEdit1Id)) == L"5A", "No keeps the key");

    // Files dropped onto the window: of several the first is taken, as one
    // chosen in the dialog; a folder is refused; so is a drop while a box is open.
    const std::wstring firstDropped = src + L"\\dropped first.bin", secondDropped = src + L"\\dropped second.bin";
    const std::string dropped = Sample(6000, 8);
    WriteBytes(firstDropped, dropped);
    WriteBytes(secondDropped, "second");
    {
      const Drop drop(app.Process(), app.Main(), {firstDropped, secondDropped});
      Check(drop.Posted(), "files dropped");
      Check(WaitFor([&] { return TextOf(edit2) == firstDropped; }, 10000), "a drop of two files takes the first",
            TextOf(edit2));
    }
    const ULONGLONG beforeDrop = WriteTime(src + L"\\decode.bin");
    Click(app.Control(form1_layout::kButton1Id));
    Check(NewOutput(src + L"\\decode.bin", beforeDrop) == Xored(dropped, 0x5A), "Create File decodes the dropped file");
    Check(app.NoModalWindow(), "no dialog or box for a dropped file");
    {
      const Drop drop(app.Process(), app.Main(), {src, secondDropped});
      Check(drop.Posted(), "a folder dropped");
      Drain(edit2);
      Check(TextOf(edit2) == firstDropped && app.NoModalWindow(), "a dropped folder is refused without a box",
            TextOf(edit2));
    }
    Check(app.WaitActive(), "the window is active again");
    RealCtrlKey('G');
    question = app.WaitForMessageBox();
    Check(question != nullptr, "a box is open");
    {
      const Drop drop(app.Process(), app.Main(), {secondDropped});
      Check(drop.Posted(), "a file dropped while the box is open");
      Drain(edit2);
    }
    if (question) {
      Click(::GetDlgItem(question, IDNO));
      app.WaitGone(question);
    }
    Drain(edit2);
    Check(TextOf(edit2) == firstDropped, "a drop while a box is open is ignored", TextOf(edit2));
    ::PostMessageW(app.Main(), WM_CLOSE, 0, 0);
    Check(app.WaitExit() == 0, "closed: exit code 0");
  }

  CheckWhereOutputGoes(exe, work);

  std::printf("form1_driver: %d passed, %d failed\n", gPassed, gFailed);
  return gFailed == 0 ? 0 : 1;
}

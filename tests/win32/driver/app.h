// SPDX-License-Identifier: MIT
// xordecode.exe started, waited for and ended by the driver; its window,
// controls and the dialogs and boxes it opens.
#pragma once
#include <functional>
#include <string>

#include "driver/check.h"
#include "driver/dialogs.h"
#include "driver/system.h"
#include "driver/windows.h"
#include "form1_layout.h"

namespace form1_driver {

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
  // Waits until the window's thread has emptied its queue and waits for
  // more, as it does before a person's next step. Only then has it taken in
  // what the display told it meanwhile: under Wine, that the focus left the
  // window when a dialog opened. Taken in later, inside a menu's loop, that
  // old news ends the menu at once, as the focus leaving it would.
  bool WaitIdle() {
    Sync(main_);
    return ::WaitForInputIdle(process_.hProcess, 10000) == 0;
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
}  // namespace form1_driver

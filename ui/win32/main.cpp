// SPDX-License-Identifier: MIT
// Start-up and shutdown of the Win32 window: one window, the message loop,
// exit code 0 once the window is closed. A file named on the command line (a
// drop on the .exe, "Open with", "Send to") is taken as one chosen in the
// dialog; further arguments are ignored. "/?", "--help" and "--version" are
// answered in a message box, as a Windows program without a console does.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/path_delimiters.h"
#include "platform/win32_text.h"
#include "rules/path_text.h"
#include "ui/form/form_rules.h"
#include "ui/form/start_arguments.h"
#include "ui/win32/form1_window.h"

namespace {

// The command line as UTF-8, from the wide one: any name, whatever the ANSI code page.
std::vector<std::string> Arguments() {
  std::vector<std::string> arguments;
  int count = 0;
  if (wchar_t** args = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
    for (int i = 0; i < count; ++i) arguments.push_back(decoding::win32::Narrow(args[i]));
    ::LocalFree(args);
  }
  return arguments;
}

// Help, version or a refused option in a box; the program's exit status.
int AnswerInABox(const form::StartRequest& request, const std::string& exePath) {
  const std::string program(decoding::FileNameOf(exePath, decoding::platform::kNativePathDelimiters));
  const std::string usage = form::WindowUsageText(program);
  std::string text = usage;
  UINT type = MB_ICONINFORMATION | MB_OK;
  int status = 0;
  if (request.action == form::StartAction::kShowVersion) text = form::WindowVersionText();
  if (request.action == form::StartAction::kRefuseOption) {
    text = form::UnknownOptionText(request.option) + "\n\n" + usage;
    type = MB_ICONERROR | MB_OK;
    status = form::kUsageExitCode;
  }
  const std::string title = form::ApplicationTitle(exePath);
  ::MessageBoxW(nullptr, decoding::win32::Widen(text).c_str(), decoding::win32::Widen(title).c_str(), type);
  return status;
}

// The window's title for the error display: this program's own file name
// (see form::ApplicationTitle), lower-cased by the system's case mapping.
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
    std::wstring wide = decoding::win32::Widen(text);
    if (!wide.empty()) ::CharLowerBuffW(wide.data(), static_cast<DWORD>(wide.size()));
    return decoding::win32::Narrow(wide);
  };
  return form::ApplicationTitle(decoding::win32::Narrow(std::wstring_view(path.data(), path.size())), lower);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  // The progress bar; the other controls are the system's standard ones.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);

  const std::vector<std::string> arguments = Arguments();
  const form::StartRequest request = form::ReadStartArguments(
      arguments, [](const std::string& name) {
        return ::GetFileAttributesW(decoding::win32::Widen(name).c_str()) != INVALID_FILE_ATTRIBUTES;
      });
  if (request.action != form::StartAction::kOpenWindow)
    return AnswerInABox(request, arguments.empty() ? std::string("xordecode.exe") : arguments.front());
  // The system's modern dialogs are COM objects of this thread, and leave
  // threads of their own behind: one apartment for the life of the window,
  // not one per dialog, whose end would unload them under those threads.
  const struct ComApartment {
    HRESULT result = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    ~ComApartment() {
      if (SUCCEEDED(result)) ::CoUninitialize();
    }
  } com;
  Form1Window Form1(instance, ApplicationTitleOfThisProgram());
  if (!Form1.Create(showCommand)) return 1;
  if (!request.file.empty()) Form1.Form().OpenFile(request.file);
  MSG msg;
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (Form1.PreTranslate(msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}

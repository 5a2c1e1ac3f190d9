// SPDX-License-Identifier: MIT
// Start-up and shutdown of the Win32 window: one window, the message loop,
// exit code 0 once the window is closed. A file named on the command line (a
// drop on the .exe, "Open with", "Send to") is taken as one chosen in the
// dialog; further arguments are ignored.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include "platform/win32_text.h"
#include "ui/win32/form1_window.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  // The progress bar; the other controls are the system's standard ones.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);

  Form1Window Form1(instance);
  if (!Form1.Create(showCommand)) return 1;
  // From the wide command line: any name, whatever the ANSI code page.
  int count = 0;
  if (wchar_t** args = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
    if (count > 1) Form1.Form().OpenFile(decoding::win32::Narrow(args[1]));
    ::LocalFree(args);
  }
  MSG msg;
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (Form1.PreTranslate(msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}

// SPDX-License-Identifier: MIT
// Scenarios of files given to the window: on its command line, dropped onto it.
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <string>
#include <vector>

#include "driver/app.h"
#include "driver/check.h"
#include "driver/dialogs.h"
#include "driver/files.h"
#include "driver/input.h"
#include "driver/prefix.h"
#include "driver/windows.h"
#include "form1_layout.h"
#include "scenarios/scenario.h"

namespace form1_driver {
namespace scenarios {

void command_line_file(const Context& context) {
  const std::wstring &exe = context.exe, &work = context.work;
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
  CloseWindow(app);
}

void drop(const Context& context) {
  const std::wstring& src = context.src;
  App app;
  if (!Check(app.Start(context.exe, context.start), "window appears")) return;
  HWND edit2 = app.Control(form1_layout::kEdit2Id);
  HWND question = nullptr;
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

}  // namespace scenarios
}  // namespace form1_driver

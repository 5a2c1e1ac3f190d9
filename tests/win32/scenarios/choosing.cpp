// SPDX-License-Identifier: MIT
// Scenarios of choosing a file: the open dialog, the names it takes, the folder it starts in.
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

// Takes one window through cancel, confirm, decode and a cancelled "...". The order matters: the
// same Create File click opens the dialog while edit2 is empty and decodes once it holds a path,
// so each step relies on the state the one before left.
void open_dialog_choice(const Context& context) {
  const std::wstring &start = context.start, &src = context.src;
  SampleWindow window;
  if (!window.Start(context)) return;
  [[maybe_unused]] auto& [app, source, button1, edit1, edit2] = window;
  [[maybe_unused]] const auto& [dump, output, data] = source;
  // Nothing chosen: "Create File" opens the dialog; a cancel changes nothing.
  Click(button1);
  HWND dialog = app.WaitForFileDialog();
  // The dialog is tested first in each of these checks, so one that never opened counts as a
  // failure and its null handle goes no further.
  Check(dialog && TextOf(FileNameBox(dialog)).empty(), "first Create File opens the dialog, no name filled in");
  Check(dialog && IsModernFileDialog(dialog), "the open dialog is the system's modern one",
        dialog ? ChildrenOf(dialog) : L"");
  Check(dialog && app.AnswerFileDialog(dialog, L""), "dialog cancelled");
  Check(TextOf(edit2).empty() && Entries(start).empty(), "cancel leaves the path box empty, nothing written");

  Click(button1);
  dialog = app.WaitForFileDialog();
  Check(dialog && app.AnswerFileDialog(dialog, dump), "a file confirmed in the dialog");
  // The path reaches the box in the other process some time after the dialog is answered. The
  // wait's result is dropped because the check below reads the box again and reports what it held.
  WaitFor([&] { return TextOf(edit2) == dump; });
  Check(TextOf(edit2) == dump, "path box shows the chosen file", TextOf(edit2));
  Check(!Exists(output) && Entries(start).empty(), "the choosing click decodes nothing");

  Click(button1);
  // The 0 stands where key_change passes the output's earlier write time: the check above has just
  // shown that there is no output yet.
  Check(NewOutput(output, 0) == Xored(data, 0x5A), "second Create File decodes beside the chosen file");
  Check(app.NoModalWindow() && Entries(start).empty(), "no dialog the second time, nothing in the start folder");

  // "..." cancelled: the dialog opens with the last name; the choice stays.
  Click(app.Control(form1_layout::kButton2Id));
  dialog = app.WaitForFileDialog();
  const std::wstring shown = dialog ? TextOf(FileNameBox(dialog)) : L"";
  Check(shown.find(L"dump.bin") != std::wstring::npos, "dialog opens with the last confirmed name", shown);
  // Another name is left in the box before the cancel, so a program that took the box's text
  // anyway would show other.bin in edit2.
  if (dialog) SetText(FileNameBox(dialog), src + L"\\other.bin");
  Check(dialog && app.AnswerFileDialog(dialog, L""), "dialog cancelled");
  Check(WaitFor([&] { return TextOf(edit2) == dump; }), "cancel keeps the choice", TextOf(edit2));
  CloseWindow(app);
}

void open_dialog_names(const Context& context) {
  const std::wstring& src = context.src;
  App app;
  if (!Check(app.Start(context.exe, context.start), "window appears")) return;
  [[maybe_unused]] HWND button1 = app.Control(form1_layout::kButton1Id), edit1 = app.Control(form1_layout::kEdit1Id),
       edit2 = app.Control(form1_layout::kEdit2Id);
  // A typed name of a file that does not exist is accepted as the choice.
  const std::wstring notThere = src + L"\\not-there.bin";
  // Accepting the name must neither raise a message box nor create the file.
  Check(app.Choose(notThere) && app.NoModalWindow() && !Exists(notThere), "a missing file's name is accepted",
        TextOf(edit2));

  // A Cyrillic file name.
  const std::wstring cyrillic = src + L"\\\x0414\x0430\x043C\x043F \x0434\x0430\x043D\x043D\x044B\x0445.dat";
  const std::string other = Sample(5000, 2);
  WriteBytes(cyrillic, other);
  Check(app.Choose(cyrillic), "Cyrillic name chosen and shown", TextOf(edit2));
  Click(button1);
  // The output is named decode plus the chosen file's extension, here .dat. This scenario sets no
  // key, so 0x5A is the one the window starts with.
  Check(NewOutput(src + L"\\decode.dat", 0) == Xored(other, 0x5A), "Cyrillic name decoded beside it");
  CloseWindow(app);
}

void open_dialog_long_path(const Context& context) {
  const std::wstring& src = context.src;
  App app;
  if (!Check(app.Start(context.exe, context.start), "window appears")) return;
  [[maybe_unused]] HWND button1 = app.Control(form1_layout::kButton1Id), edit1 = app.Control(form1_layout::kEdit1Id),
       edit2 = app.Control(form1_layout::kEdit2Id);
  // A file whose full path is 300 characters: chosen in the dialog, shown
  // by its end (the file name), decoded beside it.
  std::wstring longFolder = src;
  // Adds 61 characters a pass until 40 to 100 are left for the file name. With a src of 40
  // characters the folder grows to 101, 162 and 223, leaving 76. The sizes are unsigned, so src
  // must itself be well short of 300.
  while (300 - longFolder.size() - 1 > 100) {
    // One level a pass, since CreateDirectoryW does not create missing parents.
    longFolder += L"\\" + std::wstring(60, L'd');
    ::CreateDirectoryW(Long(longFolder).c_str(), nullptr);
  }
  // Fills up to exactly 300: after a folder of 223 come the backslash, 72 letters and the 4 of
  // ".bin".
  const std::wstring longFile = longFolder + L"\\" + std::wstring(300 - longFolder.size() - 1 - 4, L'n') + L".bin";
  const std::string longData = Sample(7000, 4);
  WriteBytes(Long(longFile), longData);
  Check(longFile.size() == 300 && ReadBytes(Long(longFile)) == longData, "a file at a 300-character path");
  // The program gets the plain path, as a person would enter it; only the driver's own file calls
  // go through Long.
  Check(app.Choose(longFile), "the 300-character path chosen in the dialog", TextOf(edit2));
  // For a single-line edit control the first message gives the index of the first visible
  // character, not a line. Neither message carries a pointer, so both work across processes.
  // Without an answer the values stay 0 and the check below fails.
  DWORD_PTR firstVisible = 0, lastAt = 0;
  ::SendMessageTimeoutW(edit2, EM_GETFIRSTVISIBLELINE, 0, 0, SMTO_NORMAL, 5000, &firstVisible);
  ::SendMessageTimeoutW(edit2, EM_POSFROMCHAR, longFile.size() - 1, 0, SMTO_NORMAL, 5000, &lastAt);
  RECT box{};
  ::GetClientRect(edit2, &box);
  // The low word is a signed x: a character scrolled out to the left at -5 would otherwise read as
  // 65531.
  const int lastX = static_cast<short>(LOWORD(lastAt));
  Check(firstVisible > 0 && lastX >= 0 && lastX < box.right, "the path box shows the end of a long path",
        L"first visible " + std::to_wstring(firstVisible) + L", last character at x=" + std::to_wstring(lastX));
  Click(button1);
  Check(NewOutput(Long(longFolder + L"\\decode.bin"), 0) == Xored(longData, 0x5A),
        "the 300-character path decoded beside it");
  Check(app.NoModalWindow(), "no box after the long-path decode");
  CloseWindow(app);
}

void open_dialog_documents(const Context& context) {
  // With no folder kept from an earlier run, the first open dialog starts in
  // Documents: a bare name typed there names a file in it.
  ::RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\xordecode");
  App app;
  // Started with work as its folder, so a dialog that opened there instead of in Documents would
  // give a different path below.
  if (!Check(app.Start(context.exe, context.work), "window appears")) return;
  HWND edit2 = app.Control(form1_layout::kEdit2Id);
  Click(app.Control(form1_layout::kButton2Id));
  HWND dialog = app.WaitForFileDialog();
  Check(dialog && app.AnswerFileDialog(dialog, L"probe.bin"), "a bare name confirmed in the first dialog");
  WaitFor([&] { return !TextOf(edit2).empty(); }, 10000);
  const std::wstring probe = TextOf(edit2);
  // The second condition makes sure that DocumentsFolder itself returned a Documents path, not
  // something both sides merely agree on.
  Check(probe == DocumentsFolder() + L"\\probe.bin" && DocumentsFolder().find(L"Documents") != std::wstring::npos,
        "the first dialog starts in Documents", probe);
  CloseWindow(app);
}

void open_dialog_remembered(const Context& context) {
  const std::wstring &exe = context.exe, &work = context.work;
  // The open dialog of a new run starts in the folder of the file chosen
  // last: a bare name typed there is found in it. Once that folder is
  // gone, it starts in Documents.
  const std::wstring remembered = work + L"\\remembered", elsewhere = work + L"\\elsewhere";
  ::CreateDirectoryW(remembered.c_str(), nullptr);
  ::CreateDirectoryW(elsewhere.c_str(), nullptr);
  // third.bin exists only in elsewhere, the folder the later runs are started with, to tell that
  // folder from Documents.
  for (const std::wstring& name : {remembered + L"\\first.bin", remembered + L"\\second.bin",
                                   elsewhere + L"\\third.bin"})
    WriteBytes(name, "sample");
  {
    App app;
    Check(app.Start(exe, elsewhere), "window appears to choose a file");
    Check(app.Choose(remembered + L"\\first.bin"), "a file chosen in another folder");
    ::PostMessageW(app.Main(), WM_CLOSE, 0, 0);
    // The first run must have ended before the next starts, as the folder has to carry over from
    // one process to another.
    Check(app.WaitExit() == 0, "closed: exit code 0");
  }
  // The order counts: the first run needs the remembered folder, and the end of its pass deletes
  // it for the second.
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
    // RemoveDirectoryW takes only an empty folder, so the files go first, and only after the
    // program has exited. On the second pass there is nothing left to delete and the failed calls
    // are ignored.
    for (const wchar_t* name : {L"\\first.bin", L"\\second.bin"}) ::DeleteFileW((remembered + name).c_str());
    ::RemoveDirectoryW(remembered.c_str());
  }
}

}  // namespace scenarios
}  // namespace form1_driver

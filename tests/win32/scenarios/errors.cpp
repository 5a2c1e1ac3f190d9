// SPDX-License-Identifier: MIT
// Scenarios of what goes wrong: an invalid key, a source gone or held, an output that cannot be made.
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

// The output is expected to hold the data XORed with 0xA7 before the click. It serves as the
// witness: a decode that went ahead in spite of the bad key would replace it, so comparing the
// bytes at the end shows that nothing was written.
void error_invalid_key(const Context& context) {
  const std::wstring& title = context.title;
  SampleWindow window;
  if (!window.Start(context, L"a7")) return;
  [[maybe_unused]] auto& [app, source, button1, edit1, edit2] = window;
  [[maybe_unused]] const auto& [dump, output, data] = source;
  // Invalid key: one box under the application title, the output untouched.
  SetText(edit1, L"zz");
  Click(button1);
  HWND box = app.WaitForMessageBox();
  // The && keeps TextOf off a null handle when no box came. The third argument is evaluated
  // whatever the condition gives, so it needs its own test of box.
  Check(box && TextOf(box) == title, "invalid key box captioned with the application title",
        box ? TextOf(box) : L"no box");
  Check(box && MessageBoxText(box) == L"'$zz' is not a valid integer value.\nThe key is a hexadecimal number, for example 5A.",
        "invalid key text with the final \".\" and what a key is",
        box ? MessageBoxText(box) : L"");
  Check(box && app.CloseMessageBox(box) && app.NoModalWindow(), "no second box after the invalid key");
  Check(ReadBytes(output) == Xored(data, 0xA7), "invalid key leaves the output alone");
  CloseWindow(app);
}

void error_deleted_source(const Context& context) {
  SampleWindow window;
  if (!window.Start(context)) return;
  [[maybe_unused]] auto& [app, source, button1, edit1, edit2] = window;
  [[maybe_unused]] const auto& [dump, output, data] = source;
  // The file is deleted only after it has been chosen, so the failure comes when Create File opens
  // the source, not when the name is picked.
  Check(app.Choose(dump), "the sample chosen", TextOf(edit2));
  // Deleted source: one system-error box, no dialog.
  ::DeleteFileW(dump.c_str());
  Click(button1);
  HWND box = app.WaitForMessageBox();
  const std::wstring missing = L"CreateFile error: " + SystemText(ERROR_FILE_NOT_FOUND);
  Check(box && TextOf(box) == L"\x041E\x0448\x0438\x0431\x043A\x0430", "deleted source: box captioned \"Error\" (Russian)",
        box ? TextOf(box) : L"no box");
  Check(box && MessageBoxText(box) == missing + L"\n" + dump, "deleted source: CreateFile error text and the file",
        box ? MessageBoxText(box) : L"");
  if (box) {
    const POINT at = CentreOf(box), main = CentreOf(app.Main());
    // One pixel of slack on each axis allows for sizes that differ by an odd number: a box 201
    // wide over a window 300 wide leaves 99 to share, 49 on one side and 50 on the other, so the
    // centres cannot coincide exactly.
    Check(::GetWindow(box, GW_OWNER) == app.Main() && std::abs(at.x - main.x) <= 1 && std::abs(at.y - main.y) <= 1,
          "an error box is owned by the window and centred over it", RectText(WindowRectOf(box)));
  }
  Check(box && app.CloseMessageBox(box) && app.NoModalWindow(), "deleted source: no second box, no dialog");
  CloseWindow(app);
}

void error_held_source(const Context& context) {
  SampleWindow window;
  if (!window.Start(context, L"a7")) return;
  [[maybe_unused]] auto& [app, source, button1, edit1, edit2] = window;
  [[maybe_unused]] const auto& [dump, output, data] = source;
  // This key differs from the a7 behind the existing output, so a decode that slipped through
  // would show: a source byte 0x00 stands as 0xA7 in the untouched output and would become 0x5A.
  SetText(edit1, L"5A");
  // A source held open without sharing by another process.
  HANDLE held = ::CreateFileW(dump.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // Share mode 0 makes another open for reading fail while this handle lives. It must stay open
  // until the box has come; closed before the click, it would no longer keep the source from being
  // decoded.
  Click(button1);
  HWND box = app.WaitForMessageBox();
  const std::wstring sharing = L"CreateFile error: Another program is decoding this file";
  Check(box && MessageBoxText(box) == sharing + L"\n" + dump, "held source: the other decode's text and the file",
        box ? MessageBoxText(box) : L"");
  if (box) app.CloseMessageBox(box);
  ::CloseHandle(held);
  Check(app.NoModalWindow() && ReadBytes(output) == Xored(data, 0xA7), "held source: one box, output untouched");
  CloseWindow(app);
}

void error_folder_source(const Context& context) {
  const std::wstring &exe = context.exe, &work = context.work;
  const OutputPlaces places = MakeOutputPlaces(context);
  [[maybe_unused]] const auto& [src, saved, blocked, dump, data] = places;
  HWND box = nullptr;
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

void save_elsewhere(const Context& context) {
  const std::wstring &exe = context.exe, &work = context.work;
  const OutputPlaces places = MakeOutputPlaces(context);
  [[maybe_unused]] const auto& [src, saved, blocked, dump, data] = places;
  App app;
  if (!Check(app.Start(exe, work), "window appears for the output checks")) return;
  HWND button1 = app.Control(form1_layout::kButton1Id);
  HWND note = app.Control(110);
  HWND save = nullptr;
  // An output that cannot be made (a folder holds its name): the error box,
  // then the question; Yes leads to the save dialog and the decode goes there.
  const std::wstring blockedSource = blocked + L"\\dump.bin";
  // The output goes beside the source, dump.bin giving decode.bin, so the folder created next
  // takes exactly the name the decode needs. Both must exist before the click.
  WriteBytes(blockedSource, data);
  ::CreateDirectoryW((blocked + L"\\decode.bin").c_str(), nullptr);
  Check(app.Choose(blockedSource), "a file chosen whose output name a folder holds");
  Click(button1);
  HWND box = app.WaitForMessageBox();
  // Searching with rfind from position 0 can match only at the very start, so this tests the
  // prefix alone and leaves the reason after it open.
  Check(box && MessageBoxText(box).rfind(L"CreateFile error: ", 0) == 0, "the error box comes first",
        box ? MessageBoxText(box) : L"(no box)");
  if (box) app.CloseMessageBox(box);
  // The same variable now takes the second box. The first had to be closed beforehand, or this
  // wait could return it again.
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
  // The dialog may be gone before the decode has finished, so the file is read again until its
  // bytes match or the limit runs out.
  Check(WaitFor([&] { return ReadBytes(saved + L"\\rescued.bin") == Xored(data, 0x5A); }, 10000),
        "the decode goes to the place chosen");
  Check(WaitFor([&] { return ::IsWindowVisible(note); }, 10000) && TextOf(note).find(L"rescued.bin") != std::wstring::npos,
        "with its note", TextOf(note));

  ::PostMessageW(app.Main(), WM_CLOSE, 0, 0);
  Check(app.WaitExit() == 0, "closed after the output checks");
}

}  // namespace scenarios
}  // namespace form1_driver

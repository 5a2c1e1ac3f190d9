// SPDX-License-Identifier: MIT
// Scenarios of clicks on the window: a changed key, multi-clicks on its buttons.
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

void key_change(const Context& context) {
  SampleWindow window;
  if (!window.Start(context, L"5A")) return;
  [[maybe_unused]] auto& [app, source, button1, edit1, edit2] = window;
  [[maybe_unused]] const auto& [dump, output, data] = source;
  // A changed key takes effect at the next click.
  SetText(edit1, L"a7");
  ULONGLONG before = WriteTime(output);
  Click(button1);
  Check(NewOutput(output, before) == Xored(data, 0xA7), "changed key takes effect");
  CloseWindow(app);
}

void multi_click_dialog(const Context& context) {
  // Multi-clicks, posted as the system would deliver them. The rest of a
  // multi-click can only be sent once the dialog is there; a long
  // double-click time keeps a dialog that opens slowly on a busy machine
  // within it. The window reads the setting at its first press.
  SetDoubleClickTimeForNewPrograms(3000);
  App app;
  if (!Check(app.Start(context.exe, context.start), "window appears for the multi-clicks")) return;
  [[maybe_unused]] HWND button1 = app.Control(form1_layout::kButton1Id), button2 = app.Control(form1_layout::kButton2Id),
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
  CloseWindow(app);
}

void multi_click_create(const Context& context) {
  const std::wstring& work = context.work;
  // Multi-clicks, posted as the system would deliver them. The rest of a
  // multi-click can only be sent once the dialog is there; a long
  // double-click time keeps a dialog that opens slowly on a busy machine
  // within it. The window reads the setting at its first press.
  SetDoubleClickTimeForNewPrograms(3000);
  App app;
  if (!Check(app.Start(context.exe, context.start), "window appears for the multi-clicks")) return;
  [[maybe_unused]] HWND button1 = app.Control(form1_layout::kButton1Id), button2 = app.Control(form1_layout::kButton2Id),
       edit2 = app.Control(form1_layout::kEdit2Id);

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
  CloseWindow(app);
}

}  // namespace scenarios
}  // namespace form1_driver

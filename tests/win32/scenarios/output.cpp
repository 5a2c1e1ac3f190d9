// SPDX-License-Identifier: MIT
// Scenarios of where the output goes: the note after a decode and Decode to… .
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

void note(const Context& context) {
  OutputWindow window;
  if (!window.Start(context)) return;
  [[maybe_unused]] auto& [places, app, button1, edit2, note] = window;
  [[maybe_unused]] const auto& [src, saved, blocked, dump, data] = places;
  // The note: inside the window, right of Create File, not focused; gone by itself.
  Check(note && !::IsWindowVisible(note), "no note before a decode");
  Check(app.Choose(dump), "file chosen for the note");
  Click(button1);
  Check(NewOutput(src + L"\\decode.bin", 0) == Xored(data, 0x5A), "Create File decodes");
  Check(WaitFor([&] { return note && ::IsWindowVisible(note); }, 10000), "a note shows after the decode");
  // The size is written out, so it depends on the length of the data: 3000 bytes, for instance,
  // are 3000 / 1024 = 2.93 KiB, shown as 2.9. A sample of another length may need another text
  // here.
  const std::wstring said = L"Wrote decode.bin (2.9 KiB) in " + src;
  Check(TextOf(note).find(said) != std::wstring::npos, "the note says what was written where", TextOf(note));
  // Both rectangles are relative to the main window's client area, so they can be compared with
  // each other and with the result of GetClientRect, whose left and top are zero.
  const RECT noteRect = ClientRectOf(app.Main(), note), create = ClientRectOf(app.Main(), button1);
  RECT client{};
  ::GetClientRect(app.Main(), &client);
  Check(noteRect.left > create.right && noteRect.top == create.top && noteRect.right <= client.right,
        "the note lies beside Create File inside the window", RectText(noteRect));
  Check(app.NoModalWindow(), "the note is no box");
  GUITHREADINFO info{};
  // GetGUIThreadInfo fails unless cbSize is set first. It is asked about the app's thread because
  // focus belongs to a thread's input state, and GetFocus here would tell only of the driver's
  // own.
  info.cbSize = sizeof info;
  Check(::GetGUIThreadInfo(app.Thread(), &info) && info.hwndFocus != note && info.hwndActive == app.Main(),
        "the note takes no focus");
  Check(WaitFor([&] { return !::IsWindowVisible(note); }, 12000), "the note goes by itself");
  CloseWindow(app);
}

void decode_to(const Context& context) {
  OutputWindow window;
  if (!window.Start(context)) return;
  [[maybe_unused]] auto& [places, app, button1, edit2, note] = window;
  [[maybe_unused]] const auto& [src, saved, blocked, dump, data] = places;
  Check(app.Choose(dump), "file chosen for the note", TextOf(edit2));
  Click(button1);
  Check(NewOutput(src + L"\\decode.bin", 0) == Xored(data, 0x5A), "Create File decodes");
  // Decode to… from the keyboard: the save dialog in Documents with the decode… name.
  Check(app.WaitActive(), "the window is active before Ctrl+Shift+S");
  // Real keys go to whichever window is active, not to a given handle, which is why the wait for
  // activation comes just before.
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
  // The first decode's note may still be showing, so its visibility would prove nothing; the wait
  // is for the text that names chosen.bin and its folder.
  Check(WaitFor([&] { return TextOf(note).find(L"Wrote chosen.bin (2.9 KiB) in " + saved) != std::wstring::npos; },
                10000),
        "the note names the chosen place", TextOf(note));
  // The dialog moved no current directory: Create File still writes beside the source.
  ::DeleteFileW((src + L"\\decode.bin").c_str());
  Check(app.WaitActive(), "the window is active after the save dialog");
  Click(button1);
  // The earlier decode.bin was deleted before the click because it held the same bytes; left in
  // place, it could pass for the result of this decode.
  const std::string again = NewOutput(src + L"\\decode.bin", 0);
  // A decode.bin in the saved folder would mean that the output followed the current directory,
  // which a save dialog can change, instead of the source's folder.
  Check(again == Xored(data, 0x5A) && !Exists(saved + L"\\decode.bin"),
        "Create File after Decode to… writes beside the source",
        L"beside: " + std::to_wstring(again.size()) + L" bytes; saved: " +
            (Exists(saved + L"\\decode.bin") ? L"yes" : L"no") + L"; box: " + (app.NoModalWindow() ? L"no" : L"yes"));
  CloseWindow(app);
}

}  // namespace scenarios
}  // namespace form1_driver

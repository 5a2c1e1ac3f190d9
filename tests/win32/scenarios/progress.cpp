// SPDX-License-Identifier: MIT
// Scenarios of a long decode: its progress window, Cancel, the caption buttons meanwhile.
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
namespace {

// A 16 GiB sparse file in the large folder, and its decode's "previous output".
std::wstring WriteLarge(const Context& context) {
  const std::wstring& large = context.large;
  const std::wstring big = large + L"\\large.bin", bigOutput = large + L"\\decode.bin";
  HANDLE file = ::CreateFileW(big.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  LARGE_INTEGER size;
  size.QuadPart = LONGLONG{16} << 30;  // sparse: costs nothing until read
  ::SetFilePointerEx(file, size, nullptr, FILE_BEGIN);
  ::SetEndOfFile(file);
  ::CloseHandle(file);
  Check(WriteBytes(bigOutput, "previous output"), "a large file and an earlier output");
  return big;
}

}  // namespace

namespace scenarios {

void progress_cancel(const Context& context) {
  const std::wstring& large = context.large;
  const std::wstring big = WriteLarge(context), bigOutput = large + L"\\decode.bin";
  App app;
  if (!Check(app.Start(context.exe, context.start), "window appears")) return;
  [[maybe_unused]] HWND button1 = app.Control(form1_layout::kButton1Id), edit2 = app.Control(form1_layout::kEdit2Id);
  // A long decode: progress after half a second, Cancel keeps the old output.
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
  CloseWindow(app);
  ::DeleteFileW(big.c_str());
}

void progress_caption_buttons(const Context& context) {
  const std::wstring& large = context.large;
  const std::wstring big = WriteLarge(context), bigOutput = large + L"\\decode.bin";
  App app;
  if (!Check(app.Start(context.exe, context.start), "window appears")) return;
  [[maybe_unused]] HWND button1 = app.Control(form1_layout::kButton1Id), edit1 = app.Control(form1_layout::kEdit1Id),
       edit2 = app.Control(form1_layout::kEdit2Id);
  Check(app.Choose(big), "large file chosen");
  auto isProgress = [](HWND h) { return ClassOf(h) == L"TProgressForm"; };
  // During a decode the caption buttons work: minimize, and the close box
  // cancels the decode and ends the program. Clicked for real, where the
  // idle window said its buttons are (a decoding one answers slowly).
  const RECT restored = WindowRectOf(app.Main());
  const POINT minimize = FramePoint(app.Main(), HTMINBUTTON), closeBox = FramePoint(app.Main(), HTCLOSE);
  Click(button1);
  HWND progress = app.WaitForWindow(isProgress);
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

}  // namespace scenarios
}  // namespace form1_driver

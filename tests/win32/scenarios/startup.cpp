// SPDX-License-Identifier: MIT
// Scenarios of the window as it starts: its command line, layout, resources, size and DPI.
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

struct ExpectedControl {
  int id;
  const wchar_t* windowClass;
  const wchar_t* text;
  RECT rect;  // left, top, right, bottom in the client area
};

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

namespace scenarios {

// Help, version and unknown options on the command line: a box instead of
// the window, closed with OK, then the exit status. A file whose name starts
// with "-" is opened.
void command_line_answers(const Context& context) {
  const std::wstring &exe = context.exe, &folder = context.start, &title = context.title;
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

void startup_layout(const Context& context) {
  App app;
  if (!Check(app.Start(context.exe, context.start), "window appears")) return;
  CheckStartUpAndLayout(app);
  CheckResources(context.exe);
  CloseWindow(app);
}

void close_exit_code(const Context& context) {
  const std::wstring &exe = context.exe, &start = context.start;
  App app;
  Check(app.Start(exe, start), "window appears again");
  ::PostMessageW(app.Main(), WM_CLOSE, 0, 0);
  const DWORD code = app.WaitExit();
  Check(code == 0, "closing the window: exit code 0", std::to_wstring(code));
}

void stand_in_face(const Context& context) {
  const std::wstring &exe = context.exe, &start = context.start;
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

void dpi_144(const Context& context) {
  const std::wstring &exe = context.exe, &start = context.start;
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

void minimum_size(const Context& context) {
  App app;
  if (!Check(app.Start(context.exe, context.start), "window appears")) return;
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
}

}  // namespace scenarios

}  // namespace form1_driver

// SPDX-License-Identifier: MIT
// Scenarios of the key box's menu, the shortcuts, the tooltips and the About box.
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <functional>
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

namespace {

// Opens a menu (open posts the request, as the keyboard would) and picks
// the entry of letter; returns the box that entry opens. Under Wine the
// window may take in only inside the menu's loop that the focus left it for
// a dialog closed since: that ends the menu without a choice, as the focus
// leaving would. Waiting until the window is idle makes it rare; a person
// opens the menu again, and so does this, up to three times, each retry
// shown. A menu or choice the window loses every time still fails.
HWND BoxFromMenu(App& app, const char* which, const std::function<void()>& open, wchar_t letter) {
  auto isMenu = [](HWND h) { return ClassOf(h) == L"#32768"; };
  for (int tries = 1; tries <= 3; ++tries) {
    app.WaitIdle();
    open();
    // Ended at once, the menu may never be seen; once the window is idle
    // again (in the menu's loop, if it runs), it either shows or is gone.
    HWND menu = nullptr;
    if (!WaitFor([&] { return (menu = FindTop(app.Pid(), isMenu)) != nullptr; }, 5000)) {
      app.WaitIdle();
      if (!(menu = FindTop(app.Pid(), isMenu))) continue;
    }
    ::PostMessageW(menu, WM_CHAR, letter, 0);
    // A choice taken opens its box at once; the system menu's comes back
    // posted, after anything this could send to ask.
    HWND box = nullptr;
    if (WaitFor([&] { return (box = FindTop(app.Pid(), IsMessageBox)) != nullptr; }, 10000)) {
      if (tries > 1) std::printf("note    %s took %d tries\n", which, tries);
      return box;
    }
  }
  return nullptr;
}

HWND BoxFromKeyMenu(App& app, HWND edit1, wchar_t letter) {
  return BoxFromMenu(
      app, "the key box's menu",
      [&] { ::PostMessageW(edit1, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(edit1), -1); }, letter);
}

}  // namespace

void key_menu_guess(const Context& context) {
  const std::wstring& title = context.title;
  SampleWindow window;
  if (!window.Start(context, L"a7")) return;
  [[maybe_unused]] auto& [app, source, button1, edit1, edit2] = window;
  [[maybe_unused]] const auto& [dump, output, data] = source;
  // The key box's menu (opened from the keyboard): "Guess key". For bytes
  // of no known kind the guess is unsure: a question, over the window, and
  // the key changes only on Yes; Ctrl+Z brings the typed key back.
  auto guessQuestion = [&] { return BoxFromKeyMenu(app, edit1, L'g'); };  // its "&Guess key"
  HWND guessBox = guessQuestion();
  Check(guessBox && TextOf(guessBox) == title, "unsure guess: a question under the application title",
        guessBox ? TextOf(guessBox) : L"no box");
  const std::wstring question = guessBox ? MessageBoxText(guessBox) : L"";
  Check(question.rfind(L"This key is not a sure guess.\n", 0) == 0 && question.find(L"\nRunner-up: ") != std::wstring::npos &&
            ::GetDlgItem(guessBox, IDYES) && ::GetDlgItem(guessBox, IDNO),
        "unsure guess: the question names the guess and the runner-up, with Yes and No", question);
  if (guessBox) {
    const POINT box = CentreOf(guessBox), main = CentreOf(app.Main());
    Check(::GetWindow(guessBox, GW_OWNER) == app.Main() && std::abs(box.x - main.x) <= 1 &&
              std::abs(box.y - main.y) <= 1,
          "a box is owned by the window and centred over it",
          RectText(WindowRectOf(guessBox)) + L" over " + RectText(WindowRectOf(app.Main())));
    Click(::GetDlgItem(guessBox, IDNO));
    app.WaitGone(guessBox);
  }
  Sync(app.Main());
  Check(TextOf(edit1) == L"a7", "No keeps the typed key", TextOf(edit1));
  guessBox = guessQuestion();
  if (guessBox) {
    Click(::GetDlgItem(guessBox, IDYES));
    app.WaitGone(guessBox);
  }
  Sync(app.Main());
  const std::wstring guessed = TextOf(edit1);
  Check(guessed.size() == 2 && std::iswxdigit(guessed[0]) && std::iswxdigit(guessed[1]) && guessed != L"a7",
        "Yes fills the key box with the guess, two hexadecimal digits", guessed);
  ::PostMessageW(edit1, WM_CHAR, 0x1A, 0);  // Ctrl+Z
  Check(WaitFor([&] { return TextOf(edit1) == L"a7"; }, 5000), "Ctrl+Z brings the typed key back", TextOf(edit1));
  CloseWindow(app);
}

void about(const Context& context) {
  SampleWindow window;
  if (!window.Start(context, L"a7")) return;
  [[maybe_unused]] auto& [app, source, button1, edit1, edit2] = window;
  [[maybe_unused]] const auto& [dump, output, data] = source;
  // "About xordecode…", in the key box's menu and in the system menu
  // (Alt+Space), B in both: a box over the window with the version, copyright and licence.
  const std::string version = XORDECODE_PROJECT_VERSION;  // ASCII digits and dots
  const std::wstring versionLine = L"xordecode " + std::wstring(version.begin(), version.end()) + L"\n";
  auto checkAbout = [&](HWND about, const char* where) {
    const std::wstring text = about ? MessageBoxText(about) : L"(no box)";
    Check(about && TextOf(about) == L"About xordecode" &&
              text.rfind(versionLine, 0) == 0 &&
              text.find(L"\nCopyright (c) 2026 The xordecode authors\nLicence: MIT License") != std::wstring::npos,
          where, about ? TextOf(about) + L": " + text : text);
    if (about) {
      const POINT at = CentreOf(about), main = CentreOf(app.Main());
      Check(::GetWindow(about, GW_OWNER) == app.Main() && std::abs(at.x - main.x) <= 1 && std::abs(at.y - main.y) <= 1,
            "the About box is owned by the window and centred over it", RectText(WindowRectOf(about)));
      app.CloseMessageBox(about);
    }
  };
  checkAbout(BoxFromKeyMenu(app, edit1, L'b'), "About from the key box's menu");
  Check(app.WaitActive(), "the window is active again");
  // What Alt+Space becomes.
  checkAbout(BoxFromMenu(
                 app, "the system menu", [&] { ::PostMessageW(app.Main(), WM_SYSCOMMAND, SC_KEYMENU, VK_SPACE); }, L'b'),
             "About from the system menu");
  Check(app.WaitActive() && TextOf(edit1) == L"a7" && TextOf(edit2) == dump, "About changes nothing");
  CloseWindow(app);
}

void tooltips(const Context& context) {
  App app;
  StartWithNamedFile(app, context);
  // Where "Guess key" is and the shortcuts no caption shows: tooltips;
  const std::wstring keyTip = TooltipOver(app.Pid(), app.Control(form1_layout::kEdit1Id));
  Check(keyTip == L"Hexadecimal key, for example 5A. Right-click: Guess key (Ctrl+G), Decode to\x2026 (Ctrl+Shift+S)", "tooltip of the key box", keyTip);
  const std::wstring chooseTip = TooltipOver(app.Pid(), app.Control(form1_layout::kButton2Id));
  Check(chooseTip.find(L"Ctrl+O") != std::wstring::npos, "tooltip of \"...\" names Ctrl+O", chooseTip);
  const std::wstring createTip = TooltipOver(app.Pid(), app.Control(form1_layout::kButton1Id));
  Check(!createTip.empty() && createTip != chooseTip, "tooltip of Create File", createTip);
  Check(TextOf(app.Control(form1_layout::kButton2Id)) == L"..." &&
            TextOf(app.Control(form1_layout::kButton1Id)) == L"Create File",
        "captions as designed");
  Check(app.WaitActive(), "the window is active for the shortcuts");
  CloseWindow(app);
}

void shortcuts(const Context& context) {
  App app;
  StartWithNamedFile(app, context);
  // Where "Guess key" is and the shortcuts no caption shows: tooltips;
  // Ctrl+O runs "...", Ctrl+G "Guess key" (for these bytes an unsure
  // guess: the question comes, No keeps the key).
  RealCtrlKey('O');
  HWND dialog = app.WaitForFileDialog();
  Check(dialog != nullptr, "Ctrl+O opens the file dialog");
  if (dialog) app.AnswerFileDialog(dialog, L"");
  Check(app.WaitActive(), "the window is active again");
  RealCtrlKey('G');
  HWND question = app.WaitForMessageBox();
  Check(question && MessageBoxText(question).find(L"Runner-up") != std::wstring::npos, "Ctrl+G guesses the key",
        question ? MessageBoxText(question) : L"(no box)");
  if (question) {
    Click(::GetDlgItem(question, IDNO));
    app.WaitGone(question);
  }
  Check(TextOf(app.Control(form1_layout::kEdit1Id)) == L"5A", "No keeps the key");
  CloseWindow(app);
}

}  // namespace scenarios
}  // namespace form1_driver

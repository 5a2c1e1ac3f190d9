// SPDX-License-Identifier: MIT
// The window's modal moments: the file dialogs and the message boxes, during
// which the window takes no click and shows no tooltip or note.
#include "ui/win32/form1_window.h"

#include <commctrl.h>

#include "platform/win32_text.h"
#include "ui/form/form_rules.h"
#include "ui/win32/open_dialog.h"
#include "ui/win32/save_dialog.h"

using decoding::win32::Narrow;
using decoding::win32::Widen;

struct Form1Window::Modal {
  Form1Window& window;
  bool fileDialog;
  Modal(Form1Window& w, bool file) : window(w), fileDialog(file) {
    window.QuietWhileModal(true);
    ++window.modalWindows_;
    if (fileDialog) window.input_.SetFileDialogShown(true);
  }
  ~Modal() {
    if (fileDialog) window.input_.SetFileDialogShown(false);
    --window.modalWindows_;
    window.QuietWhileModal(false);
  }
};

void Form1Window::QuietWhileModal(bool modal) {
  // A tooltip or the note appearing over the window while a menu or box runs
  // takes the focus from it under Wine, which ends the menu: a tooltip whose
  // pointer rested before the menu opened is cancelled, and the note goes.
  if (tooltip_) ::SendMessageW(tooltip_, TTM_ACTIVATE, modal ? FALSE : TRUE, 0);
  if (modal) note_.Show({});
}

std::optional<std::string> Form1Window::ExecuteOpenDialog(const std::string& initialName) {
  return RunFileDialog([&] { return RunOpenDialog(hwnd_, Widen(initialName)); });
}

std::optional<std::string> Form1Window::ExecuteSaveDialog(const std::string& folder, const std::string& name) {
  // The same rule for stray clicks as the open dialog's.
  return RunFileDialog(
      [&] { return RunSaveDialog(hwnd_, Widen(form::kSaveDialogCaption), Widen(folder), Widen(name)); });
}

template <typename Run>
std::optional<std::string> Form1Window::RunFileDialog(Run run) {
  const Modal modal(*this, true);
  const std::optional<std::wstring> chosen = run();
  if (!chosen) return std::nullopt;
  return Narrow(*chosen);
}

int Form1Window::ShowBox(const std::string& caption, const std::string& text, UINT type) {
  // Owned by the window, so it is modal to it: no click reaches the window
  // meanwhile; and placed over it, not in the middle of the screen.
  const Modal modal(*this, false);
  return boxes_.Show(DecodeRunning() ? progress_.Handle() : hwnd_, hwnd_, Widen(caption), Widen(text), type);
}

void Form1Window::ShowErrorBox(const std::string& caption, const std::string& text) {
  ShowBox(caption, text, MB_ICONERROR | MB_OK);
}

void Form1Window::ShowInfoBox(const std::string& caption, const std::string& text) {
  ShowBox(caption, text, MB_ICONINFORMATION | MB_OK);
}

bool Form1Window::AskYesNo(const std::string& caption, const std::string& text) {
  return ShowBox(caption, text, MB_ICONQUESTION | MB_YESNO) == IDYES;
}

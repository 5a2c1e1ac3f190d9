// SPDX-License-Identifier: MIT
#include "ui/win32/open_dialog.h"

#include <commctrl.h>

#include "ui/win32/edit_text.h"
#include "ui/win32/file_dialog.h"
#include "ui/win32/last_folder.h"
#include "ui/win32/save_dialog.h"
#include "ui/win32/window_placement.h"

namespace {

constexpr UINT_PTR kSubclassId = 2;

// What the dialog's hook and subclass share with RunOpenDialog.
struct DialogRun {
  HWND owner;
  std::wstring longChoice;  // a name past MAX_PATH confirmed in the dialog
};

// The dialog itself, subclassed to take names past MAX_PATH.
LRESULT CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR run) {
  if (message == WM_COMMAND && LOWORD(wParam) == IDOK && HIWORD(wParam) == BN_CLICKED) {
    // The dialog's own confirmation copies the full name into a MAX_PATH
    // buffer (Wine's overruns it and crashes; Windows refuses the name). A
    // full path that long is taken here instead, as the dialog would take it.
    HWND nameBox = ::GetDlgItem(dialog, 0x47C);  // cmb13, the name box
    if (!nameBox) nameBox = ::GetDlgItem(dialog, 0x480);  // edt1 in older dialogs
    const std::wstring name = nameBox ? WindowText(nameBox) : std::wstring();
    const bool absolute = (name.size() > 2 && name[1] == L':' && (name[2] == L'\\' || name[2] == L'/')) ||
                          name.rfind(L"\\\\", 0) == 0;
    if (absolute && name.size() >= MAX_PATH && name.find_first_of(L"*?\"<>|") == std::wstring::npos) {
      const DWORD attributes = ::GetFileAttributesW((L"\\\\?\\" + name).c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        reinterpret_cast<DialogRun*>(run)->longChoice = name;
        ::EndDialog(dialog, IDCANCEL);
        return 0;
      }
    }
  }
  if (message == WM_NCDESTROY) ::RemoveWindowSubclass(dialog, &DialogProc, kSubclassId);
  return ::DefSubclassProc(dialog, message, wParam, lParam);
}

UINT_PTR CALLBACK DialogHook(HWND hook, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    ::SetWindowLongPtrW(hook, DWLP_USER, reinterpret_cast<const OPENFILENAMEW*>(lParam)->lCustData);
    return 0;
  }
  if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == CDN_INITDONE) {
    auto* run = reinterpret_cast<DialogRun*>(::GetWindowLongPtrW(hook, DWLP_USER));
    // Beside the window rather than over it: centred, its "Create New
    // Folder" button and file list would lie under the buttons that opened it.
    HWND dialog = ::GetParent(hook);
    if (run && dialog) {
      ::SetWindowSubclass(dialog, &DialogProc, kSubclassId, reinterpret_cast<DWORD_PTR>(run));
      MoveBeside(dialog, run->owner);
    }
  }
  return 0;
}

}  // namespace

std::optional<std::wstring> RunOpenDialog(HWND owner, const std::wstring& initialName) {
  CommonDialogRequest request(owner, initialName);
  OPENFILENAMEW& dialog = request.dialog;
  // No filter or title; a typed name of a missing file is accepted; the
  // current directory follows the choice. The hook only places the dialog.
  // Before anything is chosen in this run it starts in the folder of the
  // last run's choice, or in Documents: not in the program's folder, where a
  // Start-menu entry starts it.
  std::wstring startFolder;
  if (initialName.empty()) {
    startFolder = RememberedFolder();
    if (startFolder.empty()) startFolder = UserDocumentsFolder();
  }
  if (!startFolder.empty()) dialog.lpstrInitialDir = startFolder.c_str();
  DialogRun run{owner, {}};
  dialog.Flags = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER | OFN_ENABLEHOOK;
  dialog.lpfnHook = &DialogHook;
  dialog.lCustData = reinterpret_cast<LPARAM>(&run);
  const BOOL confirmed = ::GetOpenFileNameW(&dialog);
  if (!run.longChoice.empty()) return run.longChoice;
  if (!confirmed) return std::nullopt;
  return request.Name();
}

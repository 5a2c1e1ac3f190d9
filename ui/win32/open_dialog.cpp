// SPDX-License-Identifier: MIT
#include "ui/win32/open_dialog.h"

#include <commctrl.h>
#include <objbase.h>
#include <oleidl.h>

#include <string_view>

#include "platform/path_delimiters.h"
#include "platform/win32_text.h"
#include "rules/path_text.h"
#include "ui/win32/file_dialog.h"
#include "ui/win32/last_folder.h"
#include "ui/win32/save_dialog.h"
#include "ui/win32/window_placement.h"

namespace {

constexpr UINT_PTR kSubclassId = 2;

// True for a full path: "C:\…" (or "C:/…") and "\\server\…".
bool IsFullPath(const std::wstring& name) {
  return (name.size() > 2 && name[1] == L':' && (name[2] == L'\\' || name[2] == L'/')) ||
         name.rfind(L"\\\\", 0) == 0;
}

// name in the form that reaches past MAX_PATH: "\\?\C:\…", "\\?\UNC\server\…".
std::wstring ExtendedForm(const std::wstring& name) {
  if (name.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + name.substr(2);
  return L"\\\\?\\" + name;
}

// Fills name in: in its folder, its last component in the name box; the
// whole name where the shell cannot show that folder.
void FillInName(IFileDialog& dialog, const std::wstring& name) {
  const std::string narrow = decoding::win32::Narrow(name);
  constexpr std::string_view kDelimiters = decoding::platform::kNativePathDelimiters;
  if (StartInFolder(dialog, decoding::win32::Widen(decoding::FolderOf(narrow, kDelimiters))))
    dialog.SetFileName(decoding::win32::Widen(decoding::FileNameOf(narrow, kDelimiters)).c_str());
  else
    dialog.SetFileName(name.c_str());
}

// The dialog's events: it goes beside the window the first time it shows a
// folder (its window exists by then, not yet shown); a full name too long for
// its own confirmation is taken from it here; a typed name is kept for when
// its result names no file-system item.
class OpenDialogEvents final : public IFileDialogEvents {
 public:
  explicit OpenDialogEvents(HWND owner) : owner_(owner) {}
  OpenDialogEvents(const OpenDialogEvents&) = delete;
  OpenDialogEvents& operator=(const OpenDialogEvents&) = delete;

  // The full name taken past the dialog's confirmation, or empty.
  const std::wstring& LongChoice() const { return longChoice_; }
  // The name typed when the dialog confirmed, joined to its folder, or empty.
  const std::wstring& TypedChoice() const { return typedChoice_; }

  // On the stack of RunOpenDialog, which outlives the dialog: no count kept.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    *object = IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IFileDialogEvents) ? this : nullptr;
    return *object ? S_OK : E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE OnFileOk(IFileDialog* dialog) override {
    const std::wstring name = FileNameIn(*dialog);
    typedChoice_ = IsFullPath(name) || name.empty() ? name : JoinedToFolder(*dialog, name);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnFolderChanging(IFileDialog*, IShellItem*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnFolderChange(IFileDialog* dialog) override {
    if (window_) return S_OK;
    ComRef<IOleWindow> ole;
    if (FAILED(dialog->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&ole.p))) || !ole.p ||
        FAILED(ole.p->GetWindow(&window_)) || !window_) {
      window_ = nullptr;
      return S_OK;
    }
    // Beside the window rather than over it: centred, its file list would
    // lie under the buttons that opened it.
    dialog_ = dialog;
    MoveBeside(window_, owner_);
    ::SetWindowSubclass(window_, &DialogProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnSelectionChange(IFileDialog*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnShareViolation(IFileDialog*, IShellItem*, FDE_SHAREVIOLATION_RESPONSE*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE OnTypeChange(IFileDialog*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnOverwrite(IFileDialog*, IShellItem*, FDE_OVERWRITE_RESPONSE*) override {
    return E_NOTIMPL;
  }

 private:
  // The name in dialog's name box, as typed.
  static std::wstring FileNameIn(IFileDialog& dialog) {
    wchar_t* text = nullptr;
    std::wstring name;
    if (SUCCEEDED(dialog.GetFileName(&text)) && text) name = text;
    ::CoTaskMemFree(text);
    return name;
  }

  // name in the folder dialog shows, or empty where that is no file-system folder.
  static std::wstring JoinedToFolder(IFileDialog& dialog, const std::wstring& name) {
    ComRef<IShellItem> folder;
    if (FAILED(dialog.GetFolder(&folder.p)) || !folder.p) return {};
    std::wstring path = FileSystemPathOf(*folder.p);
    if (path.empty()) return {};
    if (path.back() != L'\\' && path.back() != L'/') path += L'\\';
    return path + name;
  }

  // The dialog's own confirmation cannot take a full name past MAX_PATH
  // (Wine's copies it into a MAX_PATH buffer). Such a name, of no folder, is
  // taken here instead and the dialog closed; false for any other name.
  bool TakeLongName() {
    const std::wstring name = FileNameIn(*dialog_);
    if (!IsFullPath(name) || name.size() < MAX_PATH || name.find_first_of(L"*?\"<>|") != std::wstring::npos)
      return false;
    const DWORD attributes = ::GetFileAttributesW(ExtendedForm(name).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    longChoice_ = name;
    dialog_->Close(HRESULT_FROM_WIN32(ERROR_CANCELLED));
    return true;
  }

  // The dialog's window, subclassed: its OK goes through TakeLongName first.
  static LRESULT CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                     DWORD_PTR events) {
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK && HIWORD(wParam) == BN_CLICKED &&
        reinterpret_cast<OpenDialogEvents*>(events)->TakeLongName())
      return 0;
    if (message == WM_NCDESTROY) ::RemoveWindowSubclass(window, &DialogProc, kSubclassId);
    return ::DefSubclassProc(window, message, wParam, lParam);
  }

  HWND owner_;
  HWND window_ = nullptr;
  IFileDialog* dialog_ = nullptr;  // while window_ is shown
  std::wstring longChoice_;
  std::wstring typedChoice_;
};

}  // namespace

std::optional<std::wstring> RunOpenDialog(HWND owner, const std::wstring& initialName) {
  // No filter or title; a typed name of a missing file is accepted. Before
  // anything is chosen in this run it starts in the folder of the last run's
  // choice, or in Documents: not in the program's folder, where a Start-menu
  // entry starts it. Later, in the folder of the name it shows.
  std::wstring folder;
  if (initialName.empty()) {
    folder = RememberedFolder();
    if (folder.empty()) folder = UserDocumentsFolder();
  }
  OpenDialogEvents events(owner);  // outlives the dialog, which holds it
  ComRef<IFileDialog> dialog;
  if (!StartItemDialog(CLSID_FileOpenDialog, FOS_NOCHANGEDIR | FOS_FORCEFILESYSTEM,
                       FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST, dialog))
    return RunCommonDialog(&::GetOpenFileNameW, owner, OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER, {},
                           folder, initialName);
  if (initialName.empty()) {
    StartInFolder(*dialog.p, folder);
  } else {
    FillInName(*dialog.p, initialName);
  }
  DWORD cookie = 0;
  const bool advised = SUCCEEDED(dialog.p->Advise(&events, &cookie));
  std::wstring chosen;
  const ItemDialogEnd end = ShowItemDialog(*dialog.p, owner, chosen);
  if (advised) dialog.p->Unadvise(cookie);
  if (!events.LongChoice().empty()) return events.LongChoice();
  if (end != ItemDialogEnd::kChosen) return std::nullopt;
  if (chosen.empty()) chosen = events.TypedChoice();
  if (chosen.empty()) return std::nullopt;
  return chosen;
}

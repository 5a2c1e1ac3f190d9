// SPDX-License-Identifier: MIT
#include "ui/win32/save_dialog.h"

#include <commdlg.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "ui/win32/open_dialog.h"

namespace {

// Releases a COM interface on every way out.
template <typename Interface>
struct ComRef {
  Interface* p = nullptr;
  ~ComRef() {
    if (p) p->Release();
  }
};

// The modern dialog: nothing when the user cancelled; an empty result with
// failed set when the system has no such dialog (or it failed to start).
std::optional<std::wstring> RunModernDialog(HWND owner, const std::wstring& title, const std::wstring& folder,
                                            const std::wstring& name, bool& failed) {
  failed = true;
  ComRef<IFileSaveDialog> dialog;
  if (FAILED(::CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileSaveDialog,
                                reinterpret_cast<void**>(&dialog.p))))
    return std::nullopt;
  FILEOPENDIALOGOPTIONS options = 0;
  dialog.p->GetOptions(&options);
  dialog.p->SetOptions(options | FOS_OVERWRITEPROMPT | FOS_NOCHANGEDIR | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
  dialog.p->SetTitle(title.c_str());
  ComRef<IShellItem> start;
  if (SUCCEEDED(::SHCreateItemFromParsingName(folder.c_str(), nullptr, IID_IShellItem,
                                              reinterpret_cast<void**>(&start.p))))
    dialog.p->SetFolder(start.p);
  dialog.p->SetFileName(name.c_str());
  const HRESULT shown = dialog.p->Show(owner);
  if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED)) {
    failed = false;
    return std::nullopt;
  }
  if (FAILED(shown)) return std::nullopt;
  ComRef<IShellItem> result;
  if (FAILED(dialog.p->GetResult(&result.p))) return std::nullopt;
  wchar_t* path = nullptr;
  if (FAILED(result.p->GetDisplayName(SIGDN_FILESYSPATH, &path)) || !path) return std::nullopt;
  std::wstring chosen(path);
  ::CoTaskMemFree(path);
  failed = false;
  return chosen;
}

std::optional<std::wstring> RunCommonDialog(HWND owner, const std::wstring& title, const std::wstring& folder,
                                            const std::wstring& name) {
  CommonDialogRequest request(owner, name);
  OPENFILENAMEW& dialog = request.dialog;
  dialog.lpstrInitialDir = folder.c_str();
  dialog.lpstrTitle = title.c_str();
  dialog.Flags = OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_ENABLESIZING |
                 OFN_EXPLORER;
  if (!::GetSaveFileNameW(&dialog)) return std::nullopt;
  return request.Name();
}

}  // namespace

std::optional<std::wstring> RunSaveDialog(HWND owner, const std::wstring& title, const std::wstring& folder,
                                          const std::wstring& name) {
  bool failed = false;
  auto chosen = RunModernDialog(owner, title, folder, name, failed);
  if (!failed) return chosen;
  return RunCommonDialog(owner, title, folder, name);
}

std::wstring UserDocumentsFolder() {
  wchar_t* path = nullptr;
  std::wstring folder;
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &path)) && path) folder = path;
  ::CoTaskMemFree(path);
  if (!folder.empty()) return folder;
  const DWORD size = ::GetEnvironmentVariableW(L"USERPROFILE", nullptr, 0);
  if (size == 0) return folder;
  folder.resize(size);
  folder.resize(::GetEnvironmentVariableW(L"USERPROFILE", folder.data(), size));
  return folder;
}

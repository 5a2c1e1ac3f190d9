// SPDX-License-Identifier: MIT
#include "ui/win32/save_dialog.h"

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include "ui/win32/file_dialog.h"

namespace {

// The modern dialog: nothing when the user cancelled; an empty result with
// failed set when the system has no such dialog (or it failed to start).
std::optional<std::wstring> RunModernDialog(HWND owner, const std::wstring& title, const std::wstring& folder,
                                            const std::wstring& name, bool& failed) {
  // Set first, so that each early return below counts as a failure unless it clears the flag.
  failed = true;
  ComRef<IFileDialog> dialog;
  if (!StartItemDialog(CLSID_FileSaveDialog,
                       FOS_OVERWRITEPROMPT | FOS_NOCHANGEDIR | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST, 0, dialog))
    return std::nullopt;
  dialog.p->SetTitle(title.c_str());
  StartInFolder(*dialog.p, folder);
  dialog.p->SetFileName(name.c_str());
  std::wstring chosen;
  const ItemDialogEnd end = ShowItemDialog(*dialog.p, owner, chosen);
  if (end == ItemDialogEnd::kCancelled) {
    // A cancel is an answer, not a failure: with failed left true, RunSaveDialog would show the
    // user a second dialog.
    failed = false;
    return std::nullopt;
  }
  // A dialog that ends without a path is treated like one that failed, so the common dialog gets
  // its turn.
  if (end == ItemDialogEnd::kFailed || chosen.empty()) return std::nullopt;
  failed = false;
  return chosen;
}

}  // namespace

std::optional<std::wstring> RunSaveDialog(HWND owner, const std::wstring& title, const std::wstring& folder,
                                          const std::wstring& name) {
  bool failed = false;
  auto chosen = RunModernDialog(owner, title, folder, name, failed);
  if (!failed) return chosen;
  return RunCommonDialog(&::GetSaveFileNameW, owner,
                         OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST |
                             OFN_ENABLESIZING | OFN_EXPLORER,
                         title, folder, name);
}

std::wstring UserDocumentsFolder() {
  wchar_t* path = nullptr;
  std::wstring folder;
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &path)) && path) folder = path;
  ::CoTaskMemFree(path);
  if (!folder.empty()) return folder;
  // With no buffer the call returns the size including the terminating null, with one it returns
  // the length without it. For "C:\Users\me" that is 12, then 11, so the second resize cuts the
  // null off. An unset variable gives 0 and an empty result.
  const DWORD size = ::GetEnvironmentVariableW(L"USERPROFILE", nullptr, 0);
  if (size == 0) return folder;
  folder.resize(size);
  folder.resize(::GetEnvironmentVariableW(L"USERPROFILE", folder.data(), size));
  return folder;
}

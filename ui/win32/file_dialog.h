// SPDX-License-Identifier: MIT
// What the open and the save dialog share: the system's modern file dialog
// (the Common Item Dialog, a COM object of the window's thread) and the
// common one (GetOpenFileNameW, GetSaveFileNameW) where the system has no
// modern one.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <commdlg.h>
#include <shobjidl.h>

#include <optional>
#include <string>
#include <vector>

// Releases a COM interface on every way out.
template <typename Interface>
struct ComRef {
  ComRef() = default;
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ~ComRef() {
    if (p) p->Release();
  }
  Interface* p = nullptr;
};

// How a modern dialog ended.
enum class ItemDialogEnd { kChosen, kCancelled, kFailed };

// Makes dialog the modern dialog of class dialogClass (CLSID_FileOpenDialog,
// CLSID_FileSaveDialog) with its own options less drop plus add. False, with
// nothing held, where the system has no such dialog.
bool StartItemDialog(REFCLSID dialogClass, FILEOPENDIALOGOPTIONS add, FILEOPENDIALOGOPTIONS drop,
                     ComRef<IFileDialog>& dialog);

// Makes dialog start in folder; false when folder names no folder the shell knows.
bool StartInFolder(IFileDialog& dialog, const std::wstring& folder);

// Shows dialog owned by owner until it ends. Once it confirmed a choice,
// chosen is the file-system path of its result, or empty when it gave none.
ItemDialogEnd ShowItemDialog(IFileDialog& dialog, HWND owner, std::wstring& chosen);

// The file-system path of item, or empty when it has none.
std::wstring FileSystemPathOf(IShellItem& item);

// A request to a common file dialog owned by owner, with name filled in, and
// room for any path Windows can name, not MAX_PATH.
struct CommonDialogRequest {
  CommonDialogRequest(HWND owner, const std::wstring& name);
  CommonDialogRequest(const CommonDialogRequest&) = delete;  // dialog points into file
  CommonDialogRequest& operator=(const CommonDialogRequest&) = delete;
  // The name in the dialog's buffer: the choice once the dialog confirmed one.
  std::wstring Name() const { return file.data(); }

  std::vector<wchar_t> file;
  OPENFILENAMEW dialog{};
};

// Runs a common dialog (show: GetOpenFileNameW or GetSaveFileNameW) owned by
// owner with flags, captioned title and starting in folder (each when not
// empty), with name filled in. The chosen name, or nothing when cancelled.
std::optional<std::wstring> RunCommonDialog(BOOL(WINAPI* show)(LPOPENFILENAMEW), HWND owner, DWORD flags,
                                            const std::wstring& title, const std::wstring& folder,
                                            const std::wstring& name);

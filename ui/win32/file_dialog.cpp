// SPDX-License-Identifier: MIT
#include "ui/win32/file_dialog.h"

#include <objbase.h>
#include <shlobj.h>

namespace {

// Room for any path Windows can name (the long-path limit), not MAX_PATH.
constexpr std::size_t kPathBufferChars = 32768;

}  // namespace

// Creates the dialog and adjusts its default options; on false, dialog.p is null and must not be
// used.
bool StartItemDialog(REFCLSID dialogClass, FILEOPENDIALOGOPTIONS add, FILEOPENDIALOGOPTIONS drop,
                     ComRef<IFileDialog>& dialog) {
  if (FAILED(::CoCreateInstance(dialogClass, nullptr, CLSCTX_INPROC_SERVER, IID_IFileDialog,
                                reinterpret_cast<void**>(&dialog.p)))) {
    dialog.p = nullptr;
    return false;
  }
  FILEOPENDIALOGOPTIONS options = 0;
  dialog.p->GetOptions(&options);
  // The drop bits are cleared before the add bits are set, so an option named in both ends up on.
  dialog.p->SetOptions((options & ~drop) | add);
  return true;
}

// False when folder is empty, cannot be resolved to a shell item or is refused by the dialog.
bool StartInFolder(IFileDialog& dialog, const std::wstring& folder) {
  ComRef<IShellItem> start;
  if (folder.empty() || FAILED(::SHCreateItemFromParsingName(folder.c_str(), nullptr, IID_IShellItem,
                                                             reinterpret_cast<void**>(&start.p))))
    return false;
  return SUCCEEDED(dialog.SetFolder(start.p));
}

// Cancelling is told apart from other failures by its HRESULT. kChosen can come with chosen empty,
// when the result has no file system path, so callers must check both.
ItemDialogEnd ShowItemDialog(IFileDialog& dialog, HWND owner, std::wstring& chosen) {
  chosen.clear();
  const HRESULT shown = dialog.Show(owner);
  if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return ItemDialogEnd::kCancelled;
  if (FAILED(shown)) return ItemDialogEnd::kFailed;
  ComRef<IShellItem> result;
  if (SUCCEEDED(dialog.GetResult(&result.p)) && result.p) chosen = FileSystemPathOf(*result.p);
  return ItemDialogEnd::kChosen;
}

std::wstring FileSystemPathOf(IShellItem& item) {
  wchar_t* path = nullptr;
  std::wstring text;
  // The shell allocates path, so it is copied here and then released with CoTaskMemFree, which
  // accepts null.
  if (SUCCEEDED(item.GetDisplayName(SIGDN_FILESYSPATH, &path)) && path) text = path;
  ::CoTaskMemFree(path);
  return text;
}

CommonDialogRequest::CommonDialogRequest(HWND owner, const std::wstring& name) : file(kPathBufferChars, L'\0') {
  // A name needs room for its null: up to 32767 characters are copied, and a longer one is left
  // out whole rather than cut.
  if (name.size() < file.size()) name.copy(file.data(), name.size());
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  // The dialog writes its answer through this pointer, so file must not be resized or reallocated
  // while the request is in use.
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
}

std::optional<std::wstring> RunCommonDialog(BOOL(WINAPI* show)(LPOPENFILENAMEW), HWND owner, DWORD flags,
                                            const std::wstring& title, const std::wstring& folder,
                                            const std::wstring& name) {
  CommonDialogRequest request(owner, name);
  request.dialog.Flags = flags;
  if (!title.empty()) request.dialog.lpstrTitle = title.c_str();
  if (!folder.empty()) request.dialog.lpstrInitialDir = folder.c_str();
  // Zero from show means cancelled or failed; both become nullopt.
  if (!show(&request.dialog)) return std::nullopt;
  return request.Name();
}

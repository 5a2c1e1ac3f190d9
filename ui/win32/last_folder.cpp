// SPDX-License-Identifier: MIT
#include "ui/win32/last_folder.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {
constexpr const wchar_t* kKey = L"Software\\xordecode";
constexpr const wchar_t* kValue = L"OpenDialogLastFolder";
}  // namespace

std::wstring RememberedFolder() {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return {};
  // Room for 32767 characters and a null; a longer value makes the query fail, which counts as
  // nothing kept.
  std::wstring folder(32768, L'\0');
  DWORD type = 0;
  // In bytes, not characters: the buffer's size going in, the stored value's size coming out.
  DWORD bytes = static_cast<DWORD>(folder.size() * sizeof(wchar_t));
  const LSTATUS read =
      ::RegQueryValueExW(key, kValue, nullptr, &type, reinterpret_cast<BYTE*>(folder.data()), &bytes);
  ::RegCloseKey(key);
  if (read != ERROR_SUCCESS || type != REG_SZ) return {};
  // RememberFolder stores C:\Tmp as 14 bytes, so this leaves 7 characters, the last a null that
  // the loop strips.
  folder.resize(bytes / sizeof(wchar_t));
  while (!folder.empty() && folder.back() == L'\0') folder.pop_back();  // stored with or without its end
  // The folder may have been deleted or replaced by a file since it was stored; either yields an
  // empty result.
  const DWORD attributes = folder.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
  return folder;
}

void RememberFolder(const std::wstring& folder) {
  HKEY key = nullptr;
  // Opens the key, or creates it when absent.
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return;
  ::RegSetValueExW(key, kValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                   static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
  ::RegCloseKey(key);
}

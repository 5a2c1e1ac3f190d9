// SPDX-License-Identifier: MIT
#include "driver/prefix.h"

#include <vector>

#include "driver/files.h"

namespace form1_driver {

// Sets the double-click time (ms) that programs started from now on read
// from the Wine session's registry; 0 takes the setting away again.
void SetDoubleClickTimeForNewPrograms(int ms) {
  HKEY key = nullptr;
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Mouse", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
    return;
  if (ms == 0) {
    ::RegDeleteValueW(key, L"DoubleClickSpeed");
  } else {
    const std::wstring value = std::to_wstring(ms);
    ::RegSetValueExW(key, L"DoubleClickSpeed", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  }
  ::RegCloseKey(key);
}

// Sets (or with value 0 takes away) a DWORD or string value that programs
// started from now on read from the Wine session's registry.
void SetForNewPrograms(HKEY root, const wchar_t* subkey, const wchar_t* name, DWORD number,
                       const std::wstring& text) {
  HKEY key = nullptr;
  if (::RegCreateKeyExW(root, subkey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) return;
  if (number == 0 && text.empty()) {
    ::RegDeleteValueW(key, name);
  } else if (!text.empty()) {
    ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  } else {
    ::RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
  }
  ::RegCloseKey(key);
}

// The extent of text in face at the form's 8 points on a screen of dpi, as
// GetTextExtentPoint32 gives it.
SIZE TextExtentIn(const wchar_t* face, int dpi, const std::wstring& text) {
  HFONT font = ::CreateFontW(-::MulDiv(8, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face);
  HDC dc = ::CreateCompatibleDC(nullptr);
  const HGDIOBJ old = ::SelectObject(dc, font);
  SIZE size{};
  ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  ::DeleteObject(font);
  return size;
}

// The extent of text in "MS Sans Serif" at 8 points, 96 DPI, as a program
// started now gets it: measured by this driver run anew (--caption-extent).
SIZE ExtentInANewProgram(const std::wstring& text) {
  std::vector<wchar_t> self(MAX_PATH);
  self.resize(::GetModuleFileNameW(nullptr, self.data(), MAX_PATH));
  std::wstring commandLine = L"\"" + std::wstring(self.begin(), self.end()) + L"\" --caption-extent \"" + text + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  SIZE size{};
  if (::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    DWORD code = 0;
    if (::WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0 && ::GetExitCodeProcess(process.hProcess, &code))
      size = {static_cast<LONG>(code >> 16), static_cast<LONG>(code & 0xFFFF)};
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
  }
  return size;
}

void RestorePrefixSettings() {
  SetForNewPrograms(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LogPixels", 0);
  SetDoubleClickTimeForNewPrograms(0);
  DesignedFaceHidden::Restore();
  // The folder the open dialog starts in: each scenario chooses its own.
  ::RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\xordecode");
}

}  // namespace form1_driver

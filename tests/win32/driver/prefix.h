// SPDX-License-Identifier: MIT
// The Wine prefix's settings that programs started from now on read: the
// double-click time, the screen's DPI, the fonts; and putting them back.
#pragma once
#include <cwctype>
#include <string>

#include "driver/files.h"
#include "driver/system.h"

namespace form1_driver {

// Sets the double-click time (ms) for programs started from now on; 0 takes it away.
void SetDoubleClickTimeForNewPrograms(int ms);
// Sets (or with value 0 takes away) a DWORD or string value for programs started from now on.
void SetForNewPrograms(HKEY root, const wchar_t* subkey, const wchar_t* name, DWORD number,
                       const std::wstring& text = {});
// The extent of text in face at the form's 8 points on a screen of dpi.
SIZE TextExtentIn(const wchar_t* face, int dpi, const std::wstring& text);
// The extent of text in "MS Sans Serif" at 8 points, 96 DPI, as a program started now gets it.
SIZE ExtentInANewProgram(const std::wstring& text);
// Puts back what a scenario may change and a killed run may have left: the
// screen's DPI, the double-click time, the fonts, the window's kept folder.
void RestorePrefixSettings();

// Takes the prefix's "MS Sans Serif" files (Wine's own, which the session
// installs) out of the font folder while it lives, so that programs started
// meanwhile get the face that stands in where it is missing. A run that
// ended in between is undone first (Restore).
class DesignedFaceHidden {
 public:
  DesignedFaceHidden() {
    Restore();
    ::CreateDirectoryW(Hidden().c_str(), nullptr);
    for (const std::wstring& name : Entries(Fonts())) {
      std::wstring lower = name;
      for (wchar_t& c : lower) c = static_cast<wchar_t>(::towlower(c));
      if ((lower.rfind(L"ss", 0) == 0 && lower.size() > 4 && lower.substr(lower.size() - 4) == L".fon") ||
          lower == L"ms_sans_serif.ttf")
        ::MoveFileW((Fonts() + L"\\" + name).c_str(), (Hidden() + L"\\" + name).c_str());
    }
  }
  ~DesignedFaceHidden() { Restore(); }
  DesignedFaceHidden(const DesignedFaceHidden&) = delete;
  DesignedFaceHidden& operator=(const DesignedFaceHidden&) = delete;

  static void Restore() {
    for (const std::wstring& name : Entries(Hidden()))
      ::MoveFileW((Hidden() + L"\\" + name).c_str(), (Fonts() + L"\\" + name).c_str());
    ::RemoveDirectoryW(Hidden().c_str());
  }

 private:
  static std::wstring Windows() {
    wchar_t folder[MAX_PATH] = {};
    ::GetWindowsDirectoryW(folder, MAX_PATH);
    return folder;
  }
  static std::wstring Fonts() { return Windows() + L"\\Fonts"; }
  static std::wstring Hidden() { return Windows() + L"\\xordecode-hidden-fonts"; }
};
}  // namespace form1_driver

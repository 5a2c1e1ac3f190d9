// SPDX-License-Identifier: MIT
#include "ui/win32/dropped_files.h"

#include "platform/win32_text.h"

std::vector<std::string> TakeDroppedFiles(HDROP drop) {
  std::vector<std::string> files;
  const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    // The length query leaves out the terminating null, so one more character is reserved for it;
    // the second call returns the count copied, and resize cuts the null off.
    std::wstring name(::DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
    name.resize(::DragQueryFileW(drop, i, name.data(), static_cast<UINT>(name.size())));
    files.push_back(decoding::win32::Narrow(name));
  }
  ::DragFinish(drop);
  return files;
}
